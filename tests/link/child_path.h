// Where the link tests find the helper programs built beside them.
#pragma once

#include <windows.h>

#include <filesystem>
#include <string>

// Full path of a file in the test program's own folder.
inline std::wstring besideTest(const std::wstring& name) {
  wchar_t self[MAX_PATH];
  DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring path(self, n);
  return path.substr(0, path.find_last_of(L"\\/") + 1) + name;
}

inline std::filesystem::path besideTestPath(const std::wstring& name) { return besideTest(name); }

inline std::wstring linkChildPath() { return besideTest(L"link_child.exe"); }
