/*
 * Builds an ext4 file system in an image file on a loop device, then puts this process in a cgroup
 * that caps its reads from that device. The constructor runs make(), whose first failing step
 * returns a reason that ends up in unavailable_. Each resource make() gains is noted in a member
 * as it goes, and the destructor uses those members to undo only the steps that were reached.
 * evict() needs no object and works on a path alone.
 */
#include "tests/session/slow_disk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "native/link/text.h"

namespace vl {
namespace fs = std::filesystem;
namespace {

// A control file takes its whole text in one write and reports a refusal there.
bool writeControl(const fs::path& file, const std::string& text) {
  const int fd = open(file.c_str(), O_WRONLY);
  if (fd < 0) return false;
  const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  // close comes first in the condition, so the descriptor is released even after a failed write.
  return close(fd) == 0 && written;
}

bool run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// The exit status is dropped: a command that fails without output shows only as an empty string.
std::string firstLineOf(const std::string& command) {
  std::string line;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[256];
    if (fgets(buf, sizeof buf, p)) line = buf;
    pclose(p);
  }
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  return line;
}

// This process's group in the hierarchy whose /proc/self/cgroup lines end ":<key>:<path>".
std::string ownGroupPath(const std::string& key) {
  std::ifstream in("/proc/self/cgroup");
  for (std::string line; std::getline(in, line);) {
    // With key "blkio", "4:blkio:/a" matches at 1, and 1 + 5 + 2 = 8 is where "/a" begins. An
    // empty key finds the "::" of a v2 line such as "0::/a".
    const size_t at = line.find(":" + key + ":");
    if (at != std::string::npos) return line.substr(at + key.size() + 2);
  }
  return "/";
}

}  // namespace

SlowDisk::SlowDisk(const fs::path& scratch, long bytesPerSecond) {
  const std::string why = make(scratch, bytesPerSecond);
  if (!why.empty()) unavailable_ = "a throttled disk: " + why;
}

std::string SlowDisk::make(const fs::path& scratch, long bytesPerSecond) {
  if (geteuid() != 0) return "needs root";
  image_ = scratch / "slow.img";
  root_ = scratch / "slow";
  fs::create_directories(root_);
  { std::ofstream(image_, std::ios::binary); }
  fs::resize_file(image_, 512L << 20);
  device_ = firstLineOf("losetup --find --show " + shellQuote(image_.string()) + " 2>/dev/null");
  if (device_.empty()) return "no free loop device";
  if (!run("mkfs.ext4 -q -F " + shellQuote(device_))) return "mkfs.ext4 failed";
  if (!run("mount " + shellQuote(device_) + " " + shellQuote(root_.string()))) return "cannot mount";
  mounted_ = true;

  struct stat st {};
  if (stat(device_.c_str(), &st) != 0) return "cannot stat the loop device";
  // st_rdev is the device the node stands for; st_dev would be the file system holding the node.
  const std::string number = std::to_string(major(st.st_rdev)) + ":" + std::to_string(minor(st.st_rdev));
  const std::string name = "vistrel-slow-" + std::to_string(getpid());
  fs::path group, limitFile;
  std::string limit;
  if (fs::exists("/sys/fs/cgroup/blkio/blkio.throttle.read_bps_device")) {
    group = fs::path("/sys/fs/cgroup/blkio") / name;
    // The leading slash must go, since joining an absolute path would replace the left side.
    ownGroup_ = fs::path("/sys/fs/cgroup/blkio") / ownGroupPath("blkio").substr(1);
    limitFile = group / "blkio.throttle.read_bps_device";
    limit = number + " " + std::to_string(bytesPerSecond);
  } else if (fs::exists("/sys/fs/cgroup/cgroup.controllers")) {
    (void)writeControl("/sys/fs/cgroup/cgroup.subtree_control", "+io");
    group = fs::path("/sys/fs/cgroup") / name;
    ownGroup_ = fs::path("/sys/fs/cgroup") / ownGroupPath("").substr(1);
    limitFile = group / "io.max";
    limit = number + " rbps=" + std::to_string(bytesPerSecond);
  } else {
    return "no block I/O cgroup controller";
  }
  std::error_code e;
  fs::create_directory(group, e);
  if (e) return "cannot make the cgroup " + group.string();
  group_ = group;
  // The limit is set before joining, so the process is never in the group unthrottled.
  if (!writeControl(limitFile, limit)) return "the cgroup refuses the read limit " + limit;
  if (!writeControl(group_ / "cgroup.procs", std::to_string(getpid()))) return "cannot join the cgroup";
  return {};
}

SlowDisk::~SlowDisk() {
  // A cgroup that still holds a process cannot be removed, so this one leaves first.
  if (!group_.empty()) {
    (void)writeControl(ownGroup_ / "cgroup.procs", std::to_string(getpid()));
    std::error_code e;
    fs::remove(group_, e);
  }
  if (mounted_) (void)run("umount " + shellQuote(root_.string()));
  // Detached only after the unmount, which ends the file system's use of the device.
  if (!device_.empty()) (void)run("losetup -d " + shellQuote(device_));
  std::error_code e;
  fs::remove(image_, e);
}

void SlowDisk::evict(const fs::path& file) {
  // POSIX_FADV_DONTNEED skips dirty pages, hence the sync before it; length 0 means up to the end
  // of the file.
  const int fd = open(file.c_str(), O_RDONLY);
  if (fd < 0) return;
  (void)fdatasync(fd);
  (void)posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  close(fd);
}

}  // namespace vl
