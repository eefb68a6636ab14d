// Stands in for Vistrel.Native.dll in the launcher tests. Its VistrelMain appends one line to
// the file VL_FAKE_LOG names: what the launcher passed and whether the single-instance mutex
// exists; it then returns VL_FAKE_EXIT (0 when unset).
#include <windows.h>

#include <cstdio>
#include <cwchar>

#include "common/updater_api.h"

extern "C" int VistrelMain(HINSTANCE instance, int showCommand, const vl::UpdaterApi* updater) {
  wchar_t log[MAX_PATH] = {};
  wchar_t exitText[32] = {};
  GetEnvironmentVariableW(L"VL_FAKE_LOG", log, MAX_PATH);
  GetEnvironmentVariableW(L"VL_FAKE_EXIT", exitText, 32);
  HANDLE mutex = OpenMutexW(SYNCHRONIZE, FALSE, L"Local\\Vistrel");
  const bool mutexExists = mutex != nullptr;
  if (mutex != nullptr) {
    CloseHandle(mutex);
  }
  const bool fullTable = updater != nullptr && updater->init != nullptr && updater->checkNow != nullptr &&
                         updater->setAutomatic != nullptr && updater->getAutomatic != nullptr &&
                         updater->shutdown != nullptr;
  if (log[0] != L'\0') {
    if (FILE* file = _wfopen(log, L"ab")) {
      std::fprintf(file, "show=%d instance=%d table=%d mutex=%d\n", showCommand,
                   instance == GetModuleHandleW(nullptr) ? 1 : 0, fullTable ? 1 : 0, mutexExists ? 1 : 0);
      std::fclose(file);
    }
  }
  return static_cast<int>(std::wcstol(exitText, nullptr, 10));
}
