// A small program for the signature tests. When started with VL_SAMPLE_OUT set, it writes its
// command line (UTF-16) into that file, so a test can see that it was started and with what.
#include <windows.h>

int wmain() {
  wchar_t out[MAX_PATH] = {};
  if (GetEnvironmentVariableW(L"VL_SAMPLE_OUT", out, MAX_PATH) == 0) {
    return 0;
  }
  const wchar_t* line = GetCommandLineW();
  HANDLE file = CreateFileW(out, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return 1;
  }
  DWORD written = 0;
  WriteFile(file, line, static_cast<DWORD>(lstrlenW(line) * sizeof(wchar_t)), &written, nullptr);
  CloseHandle(file);
  return 0;
}
