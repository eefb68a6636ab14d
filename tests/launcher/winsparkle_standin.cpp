// Stands in for the update library WinSparkle.dll in the update bridge tests. It exports the
// library's functions, appends every call with its arguments as one line to the file that
// VL_SPARKLE_LOG names, and fires the callbacks it was given on a thread of its own when a
// test asks (standin_fire). VL_SPARKLE_REFUSE_KEY=1 makes it refuse the feed key. Builds
// without an export are made with VL_WITHOUT_ERROR_CALLBACK or VL_WITHOUT_REGISTRY_PATH.
#include <windows.h>

#include <cstdio>
#include <string>

#define STANDIN_EXPORT extern "C" __declspec(dllexport)

namespace {

int (*canShutdown)() = nullptr;
void (*shutdownRequest)() = nullptr;
int (*runInstaller)(const wchar_t*) = nullptr;
void (*updateError)() = nullptr;
int automatic = 0;

std::string utf8(const wchar_t* text) {
  if (text == nullptr) {
    return "(null)";
  }
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(bytes > 0 ? bytes - 1 : 0), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), bytes, nullptr, nullptr);
  return out;
}

void record(const std::string& line) {
  wchar_t path[MAX_PATH] = {};
  if (GetEnvironmentVariableW(L"VL_SPARKLE_LOG", path, MAX_PATH) == 0) {
    return;
  }
  if (FILE* file = _wfopen(path, L"ab")) {
    std::fprintf(file, "%s\n", line.c_str());
    std::fclose(file);
  }
}

struct Firing {
  std::string which;
  std::wstring argument;
};

DWORD WINAPI fire(void* context) {
  auto* firing = static_cast<Firing*>(context);
  DWORD result = 0;
  if (firing->which == "can_shutdown" && canShutdown != nullptr) {
    result = static_cast<DWORD>(canShutdown());
  } else if (firing->which == "shutdown_request" && shutdownRequest != nullptr) {
    shutdownRequest();
  } else if (firing->which == "run_installer" && runInstaller != nullptr) {
    result = static_cast<DWORD>(runInstaller(firing->argument.c_str()));
  } else if (firing->which == "error" && updateError != nullptr) {
    updateError();
  } else {
    result = 0xBADCA11;
  }
  delete firing;
  return result;
}

}  // namespace

STANDIN_EXPORT void win_sparkle_init() { record("init"); }
STANDIN_EXPORT void win_sparkle_cleanup() { record("cleanup"); }
STANDIN_EXPORT void win_sparkle_set_app_details(const wchar_t* company, const wchar_t* app, const wchar_t* version) {
  record("set_app_details " + utf8(company) + "|" + utf8(app) + "|" + utf8(version));
}
STANDIN_EXPORT void win_sparkle_set_appcast_url(const char* url) { record(std::string("set_appcast_url ") + url); }
STANDIN_EXPORT int win_sparkle_set_eddsa_public_key(const char* key) {
  record(std::string("set_eddsa_public_key ") + key);
  wchar_t refuse[8] = {};
  GetEnvironmentVariableW(L"VL_SPARKLE_REFUSE_KEY", refuse, 8);
  return refuse[0] == L'1' ? 0 : 1;
}
STANDIN_EXPORT void win_sparkle_set_can_shutdown_callback(int (*callback)()) {
  record("set_can_shutdown_callback");
  canShutdown = callback;
}
STANDIN_EXPORT void win_sparkle_set_shutdown_request_callback(void (*callback)()) {
  record("set_shutdown_request_callback");
  shutdownRequest = callback;
}
STANDIN_EXPORT void win_sparkle_set_user_run_installer_callback(int (*callback)(const wchar_t*)) {
  record("set_user_run_installer_callback");
  runInstaller = callback;
}
STANDIN_EXPORT void win_sparkle_check_update_with_ui() { record("check_update_with_ui"); }
STANDIN_EXPORT void win_sparkle_set_automatic_check_for_updates(int on) {
  record("set_automatic_check_for_updates " + std::to_string(on));
  automatic = on;
}
STANDIN_EXPORT int win_sparkle_get_automatic_check_for_updates() {
  record("get_automatic_check_for_updates");
  return automatic;
}
STANDIN_EXPORT void win_sparkle_set_update_check_interval(int seconds) {
  record("set_update_check_interval " + std::to_string(seconds));
}
#ifndef VL_WITHOUT_REGISTRY_PATH
STANDIN_EXPORT void win_sparkle_set_registry_path(const char* path) { record(std::string("set_registry_path ") + path); }
#endif
#ifndef VL_WITHOUT_ERROR_CALLBACK
STANDIN_EXPORT void win_sparkle_set_error_callback(void (*callback)()) {
  record("set_error_callback");
  updateError = callback;
}
#endif

// Test hook: runs one stored callback on a new thread; the thread's exit code is its result.
STANDIN_EXPORT HANDLE standin_fire(const char* which, const wchar_t* argument) {
  auto* firing = new Firing{which, argument != nullptr ? argument : L""};
  return CreateThread(nullptr, 0, fire, firing, 0, nullptr);
}
