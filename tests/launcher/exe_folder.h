// The folder of the running test program, with a trailing backslash.
#pragma once

#include <windows.h>

#include <string>

namespace vl::test {

inline std::wstring exeFolder() {
  std::wstring path(32768, L'\0');
  const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  path.resize(length);
  return path.substr(0, path.find_last_of(L"\\/") + 1);
}

}  // namespace vl::test
