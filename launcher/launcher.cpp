#include "launcher/launcher.h"

#include <windows.h>
// windows.h first.
#include <shellapi.h>

#include <string>

#include "common/updater_api.h"
#include "common/window_messages.h"
#include "launcher/update_bridge.h"

namespace vl {
namespace {

using EntryFn = int (*)(HINSTANCE, int, const UpdaterApi*);

constexpr wchar_t kLibraryMissing[] =
    L"Vistrel.Native.dll could not be loaded. Extract the complete package for this PC's "
    L"architecture. On Windows N, install the Media Feature Pack from Settings > Optional features.";

// The verb a second start forwards: the word after "--action" when that is the whole command
// line; anything else only brings the running window to the front.
std::wstring forwardedVerb() {
  int argc = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  std::wstring verb = L"activate";
  if (argv != nullptr) {
    if (argc == 3 && std::wstring(argv[1]) == L"--action") {
      verb = argv[2];
    }
    LocalFree(argv);
  }
  return verb;
}

// Hands the verb to the running instance's window; gives up silently when the window does
// not appear within about five seconds or does not answer within three.
void forward(const std::wstring& verb) {
  HWND window = nullptr;
  for (int attempt = 0; attempt < 100; ++attempt) {
    window = FindWindowW(kMainWindowClass, nullptr);
    if (window != nullptr) {
      break;
    }
    Sleep(50);
  }
  if (window == nullptr) {
    return;
  }
  if (verb == L"activate") {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    AllowSetForegroundWindow(process);
  }
  COPYDATASTRUCT data = {};
  data.dwData = COPYDATA_ACTION_TAG;
  data.cbData = static_cast<DWORD>((verb.size() + 1) * sizeof(wchar_t));
  data.lpData = const_cast<wchar_t*>(verb.c_str());
  DWORD_PTR reply = 0;
  SendMessageTimeoutW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_ABORTIFHUNG, 3000,
                      &reply);
}

}  // namespace

int runLauncher(HINSTANCE instance, int showCommand) {
  std::wstring path(32768, L'\0');
  const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  path.resize(length < path.size() ? length : 0);
  const size_t slash = path.find_last_of(L"\\/");
  const std::wstring folder = slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
  const std::wstring fileName = slash == std::wstring::npos ? path : path.substr(slash + 1);

  // Only the program's own folder and System32: never the current folder or PATH.
  SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
  const std::wstring libraryPath = folder + L"Vistrel.Native.dll";
  HMODULE library = LoadLibraryExW(libraryPath.c_str(), nullptr,
                                   LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (library == nullptr) {
    MessageBoxW(nullptr, kLibraryMissing, L"Vistrel", MB_ICONERROR);
    return 1;
  }
  // The library stays loaded until the process ends.
  auto entry = reinterpret_cast<EntryFn>(reinterpret_cast<void*>(GetProcAddress(library, "VistrelMain")));
  if (entry == nullptr) {
    return 1;
  }

  // Self-tests run beside a running application; the password prompt's copy never takes part.
  const std::wstring commandLine = GetCommandLineW();
  const bool singleInstance = fileName == L"Vistrel.exe" &&
                              commandLine.find(L"--media-test") == std::wstring::npos &&
                              commandLine.find(L"--session-test") == std::wstring::npos;
  HANDLE mutex = nullptr;
  if (singleInstance) {
    mutex = CreateMutexW(nullptr, FALSE, L"Local\\Vistrel");
    if (mutex == nullptr) {
      return 1;
    }
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
      forward(forwardedVerb());
      CloseHandle(mutex);
      return 0;
    }
  }
  const int result = entry(instance, showCommand, getUpdaterApi());
  if (mutex != nullptr) {
    CloseHandle(mutex);
  }
  return result;
}

}  // namespace vl
