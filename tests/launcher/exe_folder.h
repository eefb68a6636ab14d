// The folder of the running test program, and the folder of the built programs under test
// (VL_PROGRAM_DIR), each with a trailing backslash.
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

inline std::wstring programDir() {
  wchar_t dir[MAX_PATH] = {};
  GetEnvironmentVariableW(L"VL_PROGRAM_DIR", dir, MAX_PATH);
  return std::wstring(dir) + L"\\";
}

}  // namespace vl::test
