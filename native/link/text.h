// Text conversion and quoting used by every part of the application library.
// Inside the system text is UTF-8 in std::string; Windows calls take UTF-16.
#pragma once

#include <stdexcept>
#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

namespace vl {

#ifdef _WIN32
// What checkHr throws: its message, and the failed HRESULT for a caller that can say more.
class HresultError : public std::runtime_error {
 public:
  HresultError(const std::string& message, HRESULT code) : std::runtime_error(message), code_(code) {}
  HRESULT code() const { return code_; }

 private:
  HRESULT code_;
};

// Throws HresultError "<step> (0x8xxxxxxx)" for a failed HRESULT; success codes pass.
void checkHr(HRESULT hr, const char* step);

// Windows' own words for a Win32 error code or an HRESULT, in UTF-8, without the final period
// and line end; empty when Windows has none.
std::string windowsErrorText(DWORD code);

// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string toUtf8(const std::wstring& text);

// UTF-8 to UTF-16; input that is not strict UTF-8 yields L"Invalid text".
std::wstring fromUtf8(const std::string& text);
#endif

// One word for the headset's POSIX shell, always single-quoted.
std::string shellQuote(const std::string& word);

// One argument of a Windows command line, always double-quoted, as CommandLineToArgvW reads it.
std::wstring quoteWindowsArg(const std::wstring& arg);

// Replaces every occurrence of `find` from the left; text brought in by `replacement` is not
// searched again. An empty `find` leaves the text unchanged.
void replaceAll(std::string& text, const std::string& find, const std::string& replacement);

}  // namespace vl
