// Owns one Win32 handle. Null and INVALID_HANDLE_VALUE both mean "no handle"; the handle is
// closed on destruction and when replaced. COM interfaces use Microsoft::WRL::ComPtr.
#pragma once

#include <windows.h>

#include <utility>

namespace vl {

class UniqueHandle {
 public:
  UniqueHandle() = default;
  explicit UniqueHandle(HANDLE handle) : handle_(handle) {}
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;
  UniqueHandle(UniqueHandle&& other) noexcept : handle_(other.release()) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    reset(other.release());
    return *this;
  }
  ~UniqueHandle() { reset(); }

  HANDLE get() const { return handle_; }
  bool valid() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }
  explicit operator bool() const { return valid(); }

  // Closes the current handle (if any) and takes `handle`.
  void reset(HANDLE handle = nullptr) {
    if (valid()) {
      CloseHandle(handle_);
    }
    handle_ = handle;
  }

  HANDLE release() { return std::exchange(handle_, nullptr); }

  // For out-parameters: closes the current handle and returns the slot to fill.
  HANDLE* put() {
    reset();
    return &handle_;
  }

 private:
  HANDLE handle_ = nullptr;
};

}  // namespace vl
