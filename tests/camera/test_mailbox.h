// A camera mailbox made by a test the way the application makes it: a delete-on-close file of
// the mailbox layout, mapped for writing, every write done while holding the whole range.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vl::test {

class TestMailbox {
 public:
  // A new zeroed "camera-<GUID>.frames" in `folder` (with a trailing backslash).
  explicit TestMailbox(const std::wstring& folder);
  TestMailbox(const TestMailbox&) = delete;
  TestMailbox& operator=(const TestMailbox&) = delete;
  ~TestMailbox() { close(); }

  const std::wstring& path() const { return path_; }

  // Writes the picture, then the tick, under a lock tried once; false when a reader holds it.
  bool publish(const std::vector<std::uint8_t>& pixels, std::uint64_t tick);
  // The same writes without taking the lock (for a test that holds it already).
  void write(const std::vector<std::uint8_t>& pixels, std::uint64_t tick);

  // Holds the whole range exclusively while it lives.
  class Hold {
   public:
    explicit Hold(TestMailbox& mailbox);
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
    ~Hold();

   private:
    HANDLE file_;
  };

  // Our handles go; the file deletes itself once no one else holds it.
  void close();

 private:
  std::wstring path_;
  HANDLE file_ = INVALID_HANDLE_VALUE;
  HANDLE mapping_ = nullptr;
  std::uint8_t* view_ = nullptr;
};

// A new "camera-<GUID>.frames", the name the application gives its mailboxes.
std::wstring mailboxName();

// 1280 x 720 BGRA pictures: every byte varied, and one colour throughout.
std::vector<std::uint8_t> patternPicture(int seed);
std::vector<std::uint8_t> solidPicture(std::uint8_t blue, std::uint8_t green, std::uint8_t red);

}  // namespace vl::test
