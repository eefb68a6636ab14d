// Storage that the page cache no longer covers, as a long recording meets it on a headset's
// card: an ext4 file system on a loop device whose reads, by this process and everything it
// starts afterwards, are throttled by the block I/O cgroup controller. Writes are not.
// Needs root, a free loop device, mkfs.ext4 and the blkio (v1) or io (v2) controller.
#pragma once

#include <filesystem>
#include <string>

namespace vl {

class SlowDisk {
 public:
  // Makes the file system (its image in `scratch`) and mounts it at scratch/"slow".
  SlowDisk(const std::filesystem::path& scratch, long bytesPerSecond);
  // Moves this process back to its own group, unmounts and frees the loop device.
  ~SlowDisk();
  SlowDisk(const SlowDisk&) = delete;
  SlowDisk& operator=(const SlowDisk&) = delete;

  // Why the disk could not be made; empty when it stands.
  const std::string& unavailable() const { return unavailable_; }
  const std::filesystem::path& root() const { return root_; }

  // Writes a file's data out and drops it from the page cache, so its next reads go to the disk.
  static void evict(const std::filesystem::path& file);

 private:
  // Makes it all; returns why it could not, or nothing.
  std::string make(const std::filesystem::path& scratch, long bytesPerSecond);

  std::string unavailable_;
  std::filesystem::path image_, root_;
  std::string device_;
  bool mounted_ = false;
  std::filesystem::path group_, ownGroup_;
};

}  // namespace vl
