/*
 * Converts text between UTF-8 and UTF-16 by measuring first and filling second, and turns failed
 * Windows results into exceptions.
 */
#include <cstdio>
#include <stdexcept>

#include "native/link/text.h"

namespace vl {

void checkHr(HRESULT hr, const char* step) {
  if (hr >= 0) {
    return;
  }
  char code[16];
  // A failed HRESULT has its top bit set, so this gives eight digits without padding.
  std::snprintf(code, sizeof code, "%lx", static_cast<unsigned long>(static_cast<uint32_t>(hr)));
  throw std::runtime_error(std::string(step) + " (0x" + code + ")");
}

std::string toUtf8(const std::wstring& text) {
  if (text.empty()) {
    return {};
  }
  const int length = static_cast<int>(text.size());
  // The explicit length means no terminating null is counted or written.
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) {
    return {};
  }
  std::string out(static_cast<size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), length, out.data(), bytes, nullptr, nullptr);
  return out;
}

std::wstring fromUtf8(const std::string& text) {
  if (text.empty()) {
    return {};
  }
  const int length = static_cast<int>(text.size());
  // Strict decoding happens in this measuring call, so the second call needs no flag.
  const int chars = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, nullptr, 0);
  if (chars == 0) {
    return L"Invalid text";
  }
  std::wstring out(static_cast<size_t>(chars), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), length, out.data(), chars);
  return out;
}

}  // namespace vl
