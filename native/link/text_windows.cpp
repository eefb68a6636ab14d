#include <cstdio>
#include <stdexcept>

#include "native/link/text.h"

namespace vl {

void checkHr(HRESULT hr, const char* step) {
  if (hr >= 0) {
    return;
  }
  char code[16];
  std::snprintf(code, sizeof code, "%lx", static_cast<unsigned long>(static_cast<uint32_t>(hr)));
  throw HresultError(std::string(step) + " (0x" + code + ")", hr);
}

std::string windowsErrorText(DWORD code) {
  // An HRESULT that wraps a Win32 code reads best as that code.
  if (HRESULT_FACILITY(code) == FACILITY_WIN32 && (code & 0x80000000u) != 0) code = HRESULT_CODE(code);
  wchar_t* raw = nullptr;
  const DWORD length =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, code, 0, reinterpret_cast<wchar_t*>(&raw), 0, nullptr);
  std::wstring text = length > 0 && raw != nullptr ? std::wstring(raw, length) : std::wstring();
  LocalFree(raw);
  while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ')) text.pop_back();
  if (!text.empty() && text.back() == L'.') text.pop_back();
  return toUtf8(text);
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
