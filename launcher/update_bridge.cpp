/*
 * Loads WinSparkle from the launcher's own folder, configures and starts it, and gives the
 * application five plain functions to drive it. updaterInit must succeed first; until then the
 * other functions do nothing or answer false, because they test updaterReady. Control also flows
 * back: the library calls the on... callbacks, which turn its questions and failures into messages
 * to the main window. A downloaded installer runs only after its publisher signature has been
 * checked. updaterShutdown undoes everything in reverse order.
 */
#include "launcher/update_bridge.h"

#include <windows.h>
// windows.h first.
#include <shellapi.h>

#include <string>

#include "build_settings.h"
#include "common/held_file.h"
#include "common/publisher_signature.h"
#include "common/window_messages.h"

namespace vl {
namespace {

// One set per process: the loaded library, the window every message goes to, and whether the
// library was configured and started. The callbacks only read updaterWindow, which is set
// before the library starts and cleared only after it has been cleaned up.
HMODULE updaterModule = nullptr;
HWND updaterWindow = nullptr;
bool updaterReady = false;

// Checked before the first call, so updaterInit can call these without testing each lookup.
// win_sparkle_set_error_callback is left out because the bridge also works without it.
constexpr const char* kRequiredExports[] = {
    "win_sparkle_init",
    "win_sparkle_cleanup",
    "win_sparkle_set_app_details",
    "win_sparkle_set_appcast_url",
    "win_sparkle_set_eddsa_public_key",
    "win_sparkle_set_can_shutdown_callback",
    "win_sparkle_set_shutdown_request_callback",
    "win_sparkle_set_user_run_installer_callback",
    "win_sparkle_check_update_with_ui",
    "win_sparkle_set_automatic_check_for_updates",
    "win_sparkle_get_automatic_check_for_updates",
    "win_sparkle_set_update_check_interval",
    "win_sparkle_set_registry_path",
};
constexpr wchar_t kInstallerArguments[] = L"/SILENT /SP- /NOICONS /NORESTART";

using VoidFn = void (*)();
using IntFn = int (*)();
using SetIntFn = void (*)(int);
using SetTextFn = void (*)(const char*);
using KeyFn = int (*)(const char*);
using DetailsFn = void (*)(const wchar_t*, const wchar_t*, const wchar_t*);
using IntCallback = int (*)();
using VoidCallback = void (*)();
using InstallerCallback = int (*)(const wchar_t*);
using SetIntCallbackFn = void (*)(IntCallback);
using SetVoidCallbackFn = void (*)(VoidCallback);
using SetInstallerCallbackFn = void (*)(InstallerCallback);

// Looked up by name on every call.
template <typename Fn>
Fn function(const char* name) {
  if (updaterModule == nullptr) {
    return nullptr;
  }
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(updaterModule, name)));
}

// The result keeps its trailing separator, so a file name can be appended directly:
// "C:\Apps\Vistrel.exe" gives "C:\Apps\". A truncated path makes GetModuleFileNameW return the
// full buffer size, which is turned into an empty result here.
std::wstring launcherFolder() {
  std::wstring path(32768, L'\0');
  const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  path.resize(length < path.size() ? length : 0);
  const size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

// Clearing the handle makes later lookups return null and a second unload do nothing.
void unload() {
  if (updaterModule != nullptr) {
    FreeLibrary(updaterModule);
  }
  updaterModule = nullptr;
}

// Blocks the library's thread for at most five seconds. The reply counts only if the send
// succeeded, so a hung window or a timeout means no, as does a reply of 0.
int onCanShutdown() {
  DWORD_PTR reply = 0;
  const LRESULT sent = SendMessageTimeoutW(updaterWindow, WM_APP_CAN_INSTALL_UPDATE, 0, 0,
                                           SMTO_BLOCK | SMTO_ABORTIFHUNG, 5000, &reply);
  return sent != 0 && reply != 0 ? 1 : 0;
}

// Posted rather than sent, so the library's thread does not wait while the window closes.
void onShutdownRequest() { PostMessageW(updaterWindow, WM_CLOSE, 0, 0); }

void onUpdateError() { PostMessageW(updaterWindow, WM_APP_UPDATE_FAILED, 0, 0); }

int onRunInstaller(const wchar_t* path) {
  // Held from before the check until the start: whoever can write to the download folder
  // cannot swap the checked installer for another one in between. A file that cannot be held
  // is refused like an unsigned one.
  const UniqueHandle held = path != nullptr ? holdFile(path) : UniqueHandle();
  if (held && verifyPublisherSignature(path)) {
    static_assert(sizeof(void*) != 8 || sizeof(SHELLEXECUTEINFOW) == 112);
    SHELLEXECUTEINFOW run = {};
    run.cbSize = sizeof run;
    // Windows shows no error box of its own; a failed start falls through to the message below.
    run.fMask = SEE_MASK_FLAG_NO_UI;
    run.lpFile = path;
    run.lpParameters = kInstallerArguments;
    run.nShow = SW_SHOWDEFAULT;
    if (ShellExecuteExW(&run)) {
      return 1;
    }
  }
  PostMessageW(updaterWindow, WM_APP_UPDATE_FAILED, 0, 0);
  // Not 0: WinSparkle takes 0 as "not handled" and would start the refused installer itself.
  return -1;
}

bool updaterInit(HWND mainWindow) {
  updaterWindow = mainWindow;
  const std::wstring library = launcherFolder() + L"WinSparkle.dll";
  updaterModule = LoadLibraryExW(library.c_str(), nullptr,
                                 LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (updaterModule == nullptr) {
    return false;
  }
  // All names are checked before any setting is made, so a library lacking one is unloaded
  // untouched.
  for (const char* name : kRequiredExports) {
    if (GetProcAddress(updaterModule, name) == nullptr) {
      unload();
      return false;
    }
  }
  // An empty or wrong key is refused by the library: then no update can be trusted.
  if (function<KeyFn>("win_sparkle_set_eddsa_public_key")(build::kFeedKey) == 0) {
    unload();
    return false;
  }
  const std::string feed =
      std::string("https://") + build::kUpdateHost + "/api/releases/windows/x64/stable/appcast.xml";
  // WinSparkle compares this version with the feed's to decide whether an update is newer, so it
  // has to change with each release.
  function<DetailsFn>("win_sparkle_set_app_details")(L"Ambergale, Inc.", L"Vistrel", L"2.2.0");
  function<SetTextFn>("win_sparkle_set_registry_path")("Software\\Ambergale\\Vistrel\\WinSparkle-x64");
  function<SetTextFn>("win_sparkle_set_appcast_url")(feed.c_str());
  // In seconds: 24 * 60 * 60 = 86400, one check a day.
  function<SetIntFn>("win_sparkle_set_update_check_interval")(86400);
  function<SetIntCallbackFn>("win_sparkle_set_can_shutdown_callback")(onCanShutdown);
  function<SetVoidCallbackFn>("win_sparkle_set_shutdown_request_callback")(onShutdownRequest);
  function<SetInstallerCallbackFn>("win_sparkle_set_user_run_installer_callback")(onRunInstaller);
  if (auto setError = function<SetVoidCallbackFn>("win_sparkle_set_error_callback")) {
    setError(onUpdateError);
  }
  // Comes after all the settings, since the library starts working with them here. updaterReady
  // follows, so cleanup is called only for a library that was started.
  function<VoidFn>("win_sparkle_init")();
  updaterReady = true;
  return true;
}

void updaterCheckNow() {
  if (!updaterReady) {
    return;
  }
  if (auto check = function<VoidFn>("win_sparkle_check_update_with_ui")) {
    check();
  }
}

void updaterSetAutomatic(bool on) {
  if (!updaterReady) {
    return;
  }
  if (auto set = function<SetIntFn>("win_sparkle_set_automatic_check_for_updates")) {
    set(on ? 1 : 0);
  }
}

// False can mean either that automatic checks are off or that the library is not running.
bool updaterGetAutomatic() {
  if (!updaterReady) {
    return false;
  }
  auto get = function<IntFn>("win_sparkle_get_automatic_check_for_updates");
  return get != nullptr && get() != 0;
}

// Cleanup has to precede the unload, because the library's threads run code inside the module and
// may still use updaterWindow. After a failed init there is nothing to clean up or free, and the
// call is harmless.
void updaterShutdown() {
  if (updaterReady) {
    if (auto cleanup = function<VoidFn>("win_sparkle_cleanup")) {
      cleanup();
    }
  }
  updaterReady = false;
  unload();
  updaterWindow = nullptr;
}

// Filled by position, in the order of UpdaterApi's fields. checkNow and shutdown have the same
// type, so swapping them would still compile.
constexpr UpdaterApi kUpdaterApi = {updaterInit, updaterCheckNow, updaterSetAutomatic,
                                    updaterGetAutomatic, updaterShutdown};

}  // namespace

const UpdaterApi* getUpdaterApi() { return &kUpdaterApi; }

}  // namespace vl
