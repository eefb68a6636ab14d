#include "camera/test_mailbox.h"

#include <objbase.h>

#include <atomic>
#include <cstring>
#include <stdexcept>

#include "native/media/camera_mailbox_format.h"

namespace vl::test {
namespace {

constexpr DWORD kLockLength = static_cast<DWORD>(mailbox::kFileSize);

}  // namespace

std::wstring mailboxName() {
  GUID guid{};
  CoCreateGuid(&guid);
  wchar_t text[40] = {};
  StringFromGUID2(guid, text, 40);
  return L"camera-" + std::wstring(text + 1, 36) + L".frames";
}

TestMailbox::TestMailbox(const std::wstring& folder) : path_(folder + mailboxName()) {
  file_ = CreateFileW(path_.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, CREATE_NEW, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (file_ == INVALID_HANDLE_VALUE) {
    throw std::runtime_error("test mailbox: CreateFileW failed " + std::to_string(GetLastError()));
  }
  mapping_ = CreateFileMappingW(file_, nullptr, PAGE_READWRITE, 0, kLockLength, nullptr);
  view_ = mapping_ == nullptr ? nullptr
                              : static_cast<std::uint8_t*>(MapViewOfFile(mapping_, FILE_MAP_WRITE, 0, 0, mailbox::kFileSize));
  if (view_ == nullptr) {
    throw std::runtime_error("test mailbox: mapping failed " + std::to_string(GetLastError()));
  }
  std::memset(view_, 0, mailbox::kFileSize);
}

bool TestMailbox::publish(const std::vector<std::uint8_t>& pixels, std::uint64_t tick) {
  OVERLAPPED range{};
  if (!LockFileEx(file_, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, kLockLength, 0, &range)) {
    return false;
  }
  write(pixels, tick);
  UnlockFileEx(file_, 0, kLockLength, 0, &range);
  return true;
}

void TestMailbox::write(const std::vector<std::uint8_t>& pixels, std::uint64_t tick) {
  std::memcpy(view_ + mailbox::kPixelsOffset, pixels.data(), mailbox::kPixelsSize);
  std::memcpy(view_ + mailbox::kFrameTickOffset, &tick, sizeof tick);
  std::atomic_thread_fence(std::memory_order_seq_cst);
}

TestMailbox::Hold::Hold(TestMailbox& mailbox) : file_(mailbox.file_) {
  OVERLAPPED range{};
  if (!LockFileEx(file_, LOCKFILE_EXCLUSIVE_LOCK, 0, kLockLength, 0, &range)) {
    throw std::runtime_error("test mailbox: lock failed " + std::to_string(GetLastError()));
  }
}

TestMailbox::Hold::~Hold() {
  OVERLAPPED range{};
  UnlockFileEx(file_, 0, kLockLength, 0, &range);
}

void TestMailbox::close() {
  if (view_ != nullptr) {
    UnmapViewOfFile(view_);
    view_ = nullptr;
  }
  if (mapping_ != nullptr) {
    CloseHandle(mapping_);
    mapping_ = nullptr;
  }
  if (file_ != INVALID_HANDLE_VALUE) {
    CloseHandle(file_);
    file_ = INVALID_HANDLE_VALUE;
  }
}

std::vector<std::uint8_t> patternPicture(int seed) {
  std::vector<std::uint8_t> pixels(mailbox::kPixelsSize);
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    pixels[i] = static_cast<std::uint8_t>((i * 7 + i / mailbox::kStride * 13 + static_cast<std::size_t>(seed) * 31) % 251 + 1);
  }
  return pixels;
}

std::vector<std::uint8_t> solidPicture(std::uint8_t blue, std::uint8_t green, std::uint8_t red) {
  std::vector<std::uint8_t> pixels(mailbox::kPixelsSize);
  for (std::size_t i = 0; i < pixels.size(); i += 4) {
    pixels[i] = blue;
    pixels[i + 1] = green;
    pixels[i + 2] = red;
    pixels[i + 3] = 255;
  }
  return pixels;
}

}  // namespace vl::test
