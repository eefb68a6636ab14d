// Test-only Vistrel.CameraSetup.exe beside the virtual-camera tests: notes each run in the file
// VL_TEST_CAMERA_SETUP_LOG names and exits with the code VL_TEST_CAMERA_SETUP_EXIT gives (0
// without it), so the tests choose what the setup program reports.
#include <windows.h>

#include <cstdio>
#include <cwchar>

int wmain() {
  wchar_t value[1024] = {};
  if (GetEnvironmentVariableW(L"VL_TEST_CAMERA_SETUP_LOG", value, 1024) > 0) {
    if (FILE* log = _wfopen(value, L"ab")) {
      std::fputs("setup\n", log);
      std::fclose(log);
    }
  }
  if (GetEnvironmentVariableW(L"VL_TEST_CAMERA_SETUP_EXIT", value, 1024) > 0) {
    return static_cast<int>(std::wcstol(value, nullptr, 10));
  }
  return 0;
}
