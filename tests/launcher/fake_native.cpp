// Stands in for Vistrel.Native.dll in the launcher tests. Its VistrelMain appends one line to
// the file VL_FAKE_LOG names: what the launcher passed and whether the single-instance mutex
// exists; it then returns VL_FAKE_EXIT (0 when unset). With VL_FAKE_WINDOW=1 it first runs a
// main window ("VistrelWindow") that logs every WM_COPYDATA and ends on the verb "stop-fake"
// (or after 30 seconds).
#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cwchar>
#include <string>

#include "common/updater_api.h"

namespace {

// Writes down how the launcher called the library and, on request, acts as the running
// application's window, in a log that the launcher tests compare word for word. VistrelMain fills
// logPath first, because logLine writes nothing while it is empty, and logs its own line before
// any window opens. runFakeWindow then dispatches messages to fakeWindow, which logs through the
// same function.
wchar_t logPath[MAX_PATH] = {};

void logLine(const char* format, ...) {
  if (logPath[0] == L'\0') {
    return;
  }
  // Opened for appending and closed on each call, so a line is complete in the file before the
  // sender's message is answered.
  if (FILE* file = _wfopen(logPath, L"ab")) {
    va_list args;
    va_start(args, format);
    std::vfprintf(file, format, args);
    va_end(args);
    std::fclose(file);
  }
}

LRESULT CALLBACK fakeWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COPYDATA) {
    const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    std::wstring verb;
    // The size counts bytes including the final null: 32 bytes are 16 characters, so a verb of 15.
    // Below 2 the subtraction would wrap around.
    if (data->cbData >= 2) {
      verb.assign(static_cast<const wchar_t*>(data->lpData), data->cbData / 2 - 1);
    }
    logLine("copydata tag=%llx bytes=%lu verb=%ls\n", static_cast<unsigned long long>(data->dwData),
            static_cast<unsigned long>(data->cbData), verb.c_str());
    if (verb == L"stop-fake") {
      PostQuitMessage(0);
    }
    return TRUE;
  }
  if (message == WM_TIMER) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

void runFakeWindow(HINSTANCE instance) {
  WNDCLASSW windowClass = {};
  windowClass.lpfnWndProc = fakeWindow;
  windowClass.hInstance = instance;
  windowClass.lpszClassName = L"VistrelWindow";
  RegisterClassW(&windowClass);
  HWND window = CreateWindowExW(0, L"VistrelWindow", L"Vistrel", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr,
                                nullptr, instance, nullptr);
  SetTimer(window, 1, 30000, nullptr);
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    DispatchMessageW(&message);
  }
  DestroyWindow(window);
}

}  // namespace

extern "C" int VistrelMain(HINSTANCE instance, int showCommand, const vl::UpdaterApi* updater) {
  wchar_t log[MAX_PATH] = {};
  wchar_t exitText[32] = {};
  GetEnvironmentVariableW(L"VL_FAKE_LOG", log, MAX_PATH);
  GetEnvironmentVariableW(L"VL_FAKE_EXIT", exitText, 32);
  // Opening never creates the mutex, so success shows that someone else holds it, here the
  // launcher.
  HANDLE mutex = OpenMutexW(SYNCHRONIZE, FALSE, L"Local\\Vistrel");
  const bool mutexExists = mutex != nullptr;
  if (mutex != nullptr) {
    CloseHandle(mutex);
  }
  const bool fullTable = updater != nullptr && updater->init != nullptr && updater->checkNow != nullptr &&
                         updater->setAutomatic != nullptr && updater->getAutomatic != nullptr &&
                         updater->shutdown != nullptr;
  lstrcpynW(logPath, log, MAX_PATH);
  // A null module name stands for the running program, so instance=1 means that the launcher
  // passed its own handle and not the library's.
  logLine("show=%d instance=%d table=%d mutex=%d\n", showCommand, instance == GetModuleHandleW(nullptr) ? 1 : 0,
          fullTable ? 1 : 0, mutexExists ? 1 : 0);
  wchar_t window[8] = {};
  GetEnvironmentVariableW(L"VL_FAKE_WINDOW", window, 8);
  if (window[0] == L'1') {
    runFakeWindow(instance);
  }
  // An unset variable leaves the text empty, which converts to 0.
  return static_cast<int>(std::wcstol(exitText, nullptr, 10));
}
