// Reading a camera mailbox from a test as the media source sees it: the bytes and their tick.
#pragma once

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "native/media/camera_mailbox_format.h"

namespace vl::test {

// Up to the mailbox's size from the start of the open file (one byte more shows a longer file).
inline std::vector<std::uint8_t> readMailbox(HANDLE file, std::size_t extra = 0) {
  std::vector<std::uint8_t> bytes(vl::mailbox::kFileSize + extra);
  DWORD read = 0;
  ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr);
  bytes.resize(read);
  return bytes;
}

// The frame tick in the first 8 bytes; 0 for a shorter read.
inline std::uint64_t mailboxTick(const std::vector<std::uint8_t>& bytes) {
  std::uint64_t tick = 0;
  if (bytes.size() >= 8) std::memcpy(&tick, bytes.data(), 8);
  return tick;
}

}  // namespace vl::test
