// The camera mailbox side of VirtualCamera: creating the file, publishing into it, clearing it.
#include <windows.h>
// windows.h first.
#include <sddl.h>

#include <atomic>
#include <cstring>

#include "common/unique_handle.h"
#include "native/link/names.h"
#include "native/link/text.h"
#include "native/media/camera_mailbox_format.h"
#include "native/media/virtual_camera.h"

namespace vl {

namespace {

// Owner rights and Local System full access, Local Service (Frame Server) read only; nothing
// inherited from the data folder.
constexpr wchar_t kMailboxAccess[] = L"D:P(A;;GA;;;OW)(A;;GR;;;LS)(A;;GA;;;SY)";

constexpr DWORD kLockLength = static_cast<DWORD>(mailbox::kFileSize);

// A failed call whose last error is 0 must still fail: going on after the permissions step
// would create the file without its access list.
HRESULT lastErrorHr() {
  const DWORD error = GetLastError();
  return error == 0 ? E_FAIL : HRESULT_FROM_WIN32(error);
}

bool lockMailbox(HANDLE file, DWORD flags) {
  OVERLAPPED range = {};
  return LockFileEx(file, flags, 0, kLockLength, 0, &range) != FALSE;
}

void unlockMailbox(HANDLE file) {
  OVERLAPPED range = {};
  UnlockFileEx(file, 0, kLockLength, 0, &range);
}

void closeHandleField(HANDLE& handle) {
  if (handle != nullptr && handle != INVALID_HANDLE_VALUE) {
    CloseHandle(handle);
  }
  handle = nullptr;
}

}  // namespace

void VirtualCamera::createMailbox() {
  const std::wstring path =
      (appDataDir() / (L"camera-" + fromUtf8(newGuidString()) + L".frames")).wstring();
  {
    std::lock_guard<std::mutex> lock(mutex);
    mailboxPath = path;
  }

  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(kMailboxAccess, SDDL_REVISION_1,
                                                            &descriptor, nullptr)) {
    checkHr(lastErrorHr(), "Camera permissions");
  }
  SECURITY_ATTRIBUTES security = {};
  security.nLength = sizeof security;
  security.lpSecurityDescriptor = descriptor;
  security.bInheritHandle = FALSE;
  UniqueHandle file(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &security,
                                CREATE_NEW, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE,
                                nullptr));
  const HRESULT created = file ? S_OK : lastErrorHr();
  LocalFree(descriptor);
  checkHr(created, "Create camera mailbox");

  UniqueHandle mapping(
      CreateFileMappingW(file.get(), nullptr, PAGE_READWRITE, 0, kLockLength, nullptr));
  auto* view = static_cast<std::uint8_t*>(
      MapViewOfFile(mapping.get(), FILE_MAP_WRITE, 0, 0, mailbox::kFileSize));
  if (view == nullptr) {
    checkHr(lastErrorHr(), "Map camera mailbox");
  }
  std::memset(view, 0, mailbox::kFileSize);

  // A connection end may clear the mailbox while the start runs: the fields change under the
  // mutex only.
  std::lock_guard<std::mutex> lock(mutex);
  releaseMailbox();
  mailboxFile = file.release();
  mailboxMapping = mapping.release();
  mailboxView = view;
}

void VirtualCamera::releaseMailbox() {
  if (mailboxView != nullptr) {
    UnmapViewOfFile(mailboxView);
    mailboxView = nullptr;
  }
  closeHandleField(mailboxMapping);
  closeHandleField(mailboxFile);
}

void VirtualCamera::publish(const FrameSnapshot& frame) {
  std::lock_guard<std::mutex> lock(mutex);
  if (mailboxView == nullptr || !letterboxable(frame)) {
    return;
  }
  // The media source is copying: drop this frame rather than stall the caller.
  if (!lockMailbox(mailboxFile, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY)) {
    return;
  }
  letterbox.draw(frame, mailboxView + mailbox::kPixelsOffset);
  // One aligned 8-byte store (the view starts on a page), after every pixel.
  *reinterpret_cast<volatile std::uint64_t*>(mailboxView + mailbox::kFrameTickOffset) =
      GetTickCount64();
  std::atomic_thread_fence(std::memory_order_seq_cst);
  unlockMailbox(mailboxFile);
}

void VirtualCamera::clear() {
  std::lock_guard<std::mutex> lock(mutex);
  clearLocked();
}

void VirtualCamera::clearLocked() {
  if (mailboxView == nullptr || !lockMailbox(mailboxFile, LOCKFILE_EXCLUSIVE_LOCK)) {
    return;
  }
  std::memset(mailboxView, 0, mailbox::kFileSize);
  std::atomic_thread_fence(std::memory_order_seq_cst);
  unlockMailbox(mailboxFile);
}

}  // namespace vl
