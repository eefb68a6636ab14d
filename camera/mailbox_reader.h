// The camera source's side of the camera mailbox: opens the file the application publishes
// into, and copies its picture while holding the mailbox lock, never waiting for the writer.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/unique_handle.h"

namespace vl::camera {

class MailboxReader {
 public:
  MailboxReader();
  MailboxReader(const MailboxReader&) = delete;
  MailboxReader& operator=(const MailboxReader&) = delete;
  ~MailboxReader() { close(); }

  // Opens and maps the mailbox read-only; S_OK when it already is open. Refuses any path but
  // a mailbox: a name of another shape (ERROR_INVALID_NAME, nothing opened), something other
  // than a disk file, a link, a file with a second name or one reached under another name
  // (E_ACCESSDENIED), or a file of another size (ERROR_INVALID_DATA).
  HRESULT open(const std::wstring& path);
  // Unmaps and closes every handle, so the file can delete itself.
  void close();
  bool isOpen() const { return view_ != nullptr; }

  // The picture to deliver now (1280 x 720 BGRA, top row first): the mailbox's new picture,
  // the previous one again, or zeros while nothing has been published.
  const std::vector<std::uint8_t>& refresh();
  const std::vector<std::uint8_t>& picture() const { return picture_; }

 private:
  UniqueHandle file_;
  UniqueHandle mapping_;
  const std::uint8_t* view_ = nullptr;
  std::vector<std::uint8_t> picture_;
  std::uint64_t deliveredTick_ = 0;
};

}  // namespace vl::camera
