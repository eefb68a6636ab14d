#include "camera/mailbox_reader.h"

#include <algorithm>
#include <cstring>

#include "camera/frame_choice.h"
#include "native/media/camera_mailbox_format.h"

namespace vl::camera {
namespace {

HRESULT lastError() {
  const DWORD error = GetLastError();
  return error == 0 ? E_FAIL : HRESULT_FROM_WIN32(error);
}

}  // namespace

MailboxReader::MailboxReader() : picture_(mailbox::kPixelsSize, 0) {}

HRESULT MailboxReader::open(const std::wstring& path) {
  if (isOpen()) {
    return S_OK;
  }
  // The application holds the file for reading, writing and deleting; sharing all three is
  // the only way in.
  UniqueHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) {
    return lastError();
  }
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file.get(), &size)) {
    return lastError();
  }
  if (static_cast<unsigned long long>(size.QuadPart) < mailbox::kFileSize) {
    return HRESULT_FROM_WIN32(ERROR_INVALID_DATA);
  }
  UniqueHandle mapping(CreateFileMappingW(file.get(), nullptr, PAGE_READONLY, 0, 0, nullptr));
  if (!mapping) {
    return lastError();
  }
  const void* view = MapViewOfFile(mapping.get(), FILE_MAP_READ, 0, 0, mailbox::kFileSize);
  if (view == nullptr) {
    return lastError();
  }
  file_ = std::move(file);
  mapping_ = std::move(mapping);
  view_ = static_cast<const std::uint8_t*>(view);
  return S_OK;
}

void MailboxReader::close() {
  if (view_ != nullptr) {
    UnmapViewOfFile(view_);
    view_ = nullptr;
  }
  mapping_.reset();
  file_.reset();
}

const std::vector<std::uint8_t>& MailboxReader::refresh() {
  if (!isOpen()) {
    return picture_;
  }
  // A shared lock: the writer's exclusive attempt fails while we copy, and readers never block
  // each other.
  OVERLAPPED range{};
  const bool granted = LockFileEx(file_.get(), LOCKFILE_FAIL_IMMEDIATELY, 0,
                                  static_cast<DWORD>(mailbox::kFileSize), 0, &range) != 0;
  std::uint64_t tick = 0;
  if (granted) {
    std::memcpy(&tick, view_ + mailbox::kFrameTickOffset, sizeof tick);
  }
  switch (chooseFrame(granted, tick, deliveredTick_)) {
    case FrameChoice::Zeros:
      if (deliveredTick_ != 0) {  // otherwise the picture is all zeros already
        std::fill(picture_.begin(), picture_.end(), std::uint8_t{0});
        deliveredTick_ = 0;
      }
      break;
    case FrameChoice::Copy:
      std::memcpy(picture_.data(), view_ + mailbox::kPixelsOffset, mailbox::kPixelsSize);
      deliveredTick_ = tick;
      break;
    case FrameChoice::Repeat:
      break;
  }
  if (granted) {
    UnlockFileEx(file_.get(), 0, static_cast<DWORD>(mailbox::kFileSize), 0, &range);
  }
  return picture_;
}

}  // namespace vl::camera
