#include "camera/mailbox_reader.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "camera/frame_choice.h"
#include "camera/mailbox_name.h"
#include "native/media/camera_mailbox_format.h"

namespace vl::camera {
namespace {

HRESULT lastError() {
  const DWORD error = GetLastError();
  return error == 0 ? E_FAIL : HRESULT_FROM_WIN32(error);
}

std::wstring_view lastPart(std::wstring_view path) {
  const std::size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring_view::npos ? path : path.substr(slash + 1);
}

// The opened file is the mailbox itself, not another file that a link leads to: the application
// makes it as a plain file with one name. A link at the mailbox's name is opened as itself (and
// carries the reparse attribute); a hard link counts a second name; a link or junction on the
// way that ends at a file of another name shows in the file's own final name. A data folder
// moved elsewhere behind a junction keeps the mailbox's name, and is read.
HRESULT checkIsTheMailbox(HANDLE file, const std::wstring& path) {
  BY_HANDLE_FILE_INFORMATION information{};
  if (!GetFileInformationByHandle(file, &information)) {
    return lastError();
  }
  if ((information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 || information.nNumberOfLinks != 1) {
    return E_ACCESSDENIED;
  }
  // The name as opened, after every link on the way: nothing more to look up, and a volume
  // without a drive letter is named too.
  const DWORD flags = FILE_NAME_OPENED | VOLUME_NAME_NT;
  const DWORD size = GetFinalPathNameByHandleW(file, nullptr, 0, flags);
  if (size == 0) {
    return lastError();
  }
  std::wstring finalPath(size, L'\0');
  const DWORD length = GetFinalPathNameByHandleW(file, finalPath.data(), size, flags);
  if (length == 0 || length >= size) {
    return length == 0 ? lastError() : E_FAIL;
  }
  finalPath.resize(length);
  return lastPart(finalPath) == lastPart(path) ? S_OK : E_ACCESSDENIED;
}

}  // namespace

MailboxReader::MailboxReader() : picture_(mailbox::kPixelsSize, 0) {}

HRESULT MailboxReader::open(const std::wstring& path) {
  if (isOpen()) {
    return S_OK;
  }
  // Before anything is opened: a path of another shape may name a pipe or a device, and
  // connecting to one already hands its server our identity.
  if (!isMailboxPath(path)) {
    return HRESULT_FROM_WIN32(ERROR_INVALID_NAME);
  }
  // The application holds the file for reading, writing and deleting; sharing all three is
  // the only way in. Should a mailbox name still lead to a pipe, its server may learn who we
  // are (Local Service, in Frame Server) but never act as us.
  UniqueHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT | SECURITY_SQOS_PRESENT |
                                    SECURITY_IDENTIFICATION,
                                nullptr));
  if (!file) {
    return lastError();
  }
  // A refusal, not a fault: a pipe or a device answering to a mailbox name is no file the
  // application made, and its bytes are no one's pictures.
  if (GetFileType(file.get()) != FILE_TYPE_DISK) {
    return E_ACCESSDENIED;
  }
  if (const HRESULT identity = checkIsTheMailbox(file.get(), path); FAILED(identity)) {
    return identity;
  }
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file.get(), &size)) {
    return lastError();
  }
  // The application makes its mailbox at exactly this size; any other file is not one.
  if (static_cast<unsigned long long>(size.QuadPart) != mailbox::kFileSize) {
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
