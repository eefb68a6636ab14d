// Test stand-in for the program that opens .html pages in the test prefix: appends the page it
// was asked to open to the file named by VL_HTML_RECORD, one line (UTF-8) per start, and
// otherwise does nothing, so no test ever starts a browser.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <string>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  wchar_t record[4096];
  const DWORD n = GetEnvironmentVariableW(L"VL_HTML_RECORD", record, 4096);
  if (n == 0 || n >= 4096) {
    return 0;
  }
  int count = 0;
  wchar_t** args = CommandLineToArgvW(GetCommandLineW(), &count);
  std::wstring page = args != nullptr && count >= 2 ? args[1] : L"";
  LocalFree(args);
  const int size = WideCharToMultiByte(CP_UTF8, 0, page.c_str(), static_cast<int>(page.size()), nullptr, 0, nullptr, nullptr);
  std::string line(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, page.c_str(), static_cast<int>(page.size()), line.data(), size, nullptr, nullptr);
  line += '\n';
  if (FILE* file = _wfopen(record, L"ab")) {
    fwrite(line.data(), 1, line.size(), file);
    fclose(file);
  }
  return 0;
}
