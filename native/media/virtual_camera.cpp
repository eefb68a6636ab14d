/*
 * Runs the webcam's lifetime: start checks that Windows can host it, makes sure the registered
 * media source equals the one beside the program, creates the mailbox and then the camera, and
 * close takes it all down. A non-null camera is the sign that it is started. The helper functions
 * report trouble as null or false, except the setup run, which throws; start answers any exception
 * after its support check by calling close and passing it on.
 */
#include "native/media/virtual_camera.h"

#include <shellapi.h>

#include <filesystem>
#include <stdexcept>
#include <vector>

#include "common/unique_handle.h"
#include "native/link/file_digest.h"
#include "native/link/names.h"
#include "native/link/text.h"

namespace vl {

namespace {

constexpr char kNeedsWindows11[] = "Virtual cameras require Windows 11.";
constexpr char kSetupCancelled[] = "Camera setup was cancelled. Enable it again to retry.";
constexpr char kSetupFailed[] =
    "Camera source installation failed. Install the latest signed Vistrel package and retry.";

using RtlGetVersionFunction = LONG(WINAPI*)(RTL_OSVERSIONINFOW*);

// Asks ntdll because the ordinary version calls can report an older Windows to a program whose
// manifest does not name the newer one. Build 21999 fails the test and 22000 passes.
bool windows11() {
  const auto getVersion = reinterpret_cast<RtlGetVersionFunction>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlGetVersion")));
  if (getVersion == nullptr) {
    return false;
  }
  RTL_OSVERSIONINFOW version = {};
  version.dwOSVersionInfoSize = sizeof version;
  return getVersion(&version) == 0 && version.dwBuildNumber > 21999;
}

// The search flag limits the lookup to the system directory, so a file of the same name beside the
// program is not loaded.
HMODULE loadSensorGroup() {
  return LoadLibraryExW(L"mfsensorgroup.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
}

MFCreateVirtualCameraFunction createFunction(HMODULE sensorGroup) {
  if (sensorGroup == nullptr) {
    return nullptr;
  }
  return reinterpret_cast<MFCreateVirtualCameraFunction>(
      reinterpret_cast<void*>(GetProcAddress(sensorGroup, "MFCreateVirtualCamera")));
}

// The media source registered for the machine has the bytes of the one beside the program.
// Any problem on the way only means that the setup program has to run.
bool registeredSourceMatches() {
  try {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kCameraSourceKey, 0, KEY_READ | KEY_WOW64_64KEY,
                      &key) != ERROR_SUCCESS) {
      return false;
    }
    std::vector<wchar_t> registered(65536 / sizeof(wchar_t), L'\0');
    DWORD size = 65536;
    // Reads the key's default value; RegGetValueW ends the string with a null even when the stored
    // data lacks one, so it can serve as a path below.
    const LSTATUS read = RegGetValueW(key, nullptr, nullptr, RRF_RT_REG_SZ, nullptr,
                                      registered.data(), &size);
    RegCloseKey(key);
    if (read != ERROR_SUCCESS) {
      return false;
    }
    return sha256File(exeDir() / L"Vistrel.Camera.dll") ==
           sha256File(std::filesystem::path(registered.data()));
  } catch (...) {
    return false;
  }
}

// Vistrel.CameraSetup.exe elevated; waits for it without limit.
void runCameraSetup() {
  const std::wstring program = (exeDir() / L"Vistrel.CameraSetup.exe").wstring();
  SHELLEXECUTEINFOW info = {};
  info.cbSize = sizeof info;
  // Without this flag hProcess stays null and there is nothing to wait on.
  info.fMask = SEE_MASK_NOCLOSEPROCESS;
  info.lpVerb = L"runas";
  info.lpFile = program.c_str();
  info.nShow = SW_SHOWNORMAL;
  if (!ShellExecuteExW(&info)) {
    throw std::runtime_error(kSetupCancelled);
  }
  const UniqueHandle process(info.hProcess);
  WaitForSingleObject(process.get(), INFINITE);
  DWORD exitCode = 1;  // an exit code that cannot be read counts as a failure
  GetExitCodeProcess(process.get(), &exitCode);
  if (exitCode != 0) {
    throw std::runtime_error(kSetupFailed);
  }
}

}  // namespace

VirtualCamera::~VirtualCamera() { close(); }

bool VirtualCamera::isSupported() {
  if (!windows11()) {
    return false;
  }
  const HMODULE sensorGroup = loadSensorGroup();
  // Only the yes or no outlives FreeLibrary; start loads the library again and keeps it.
  const bool exported = createFunction(sensorGroup) != nullptr;
  if (sensorGroup != nullptr) {
    FreeLibrary(sensorGroup);
  }
  return exported;
}

void VirtualCamera::start() {
  if (camera) {
    return;
  }
  if (!isSupported()) {
    throw std::runtime_error(kNeedsWindows11);
  }
  try {
    if (!registeredSourceMatches()) {
      runCameraSetup();
    }
    // The mailbox has to come first, since its path is set on the camera before Start.
    createMailbox();
    sensorGroup = loadSensorGroup();
    const MFCreateVirtualCameraFunction create = createFunction(sensorGroup);
    if (create == nullptr) {  // the library changed since the check above
      throw std::runtime_error(kNeedsWindows11);
    }
    camera.Reset();
    checkHr(create(MFVirtualCameraType_SoftwareCameraSource, MFVirtualCameraLifetime_Session,
                   MFVirtualCameraAccess_CurrentUser, kCameraFriendlyName, kCameraSourceClsidText,
                   nullptr, 0, camera.ReleaseAndGetAddressOf()),
            "Create virtual camera");
    checkHr(camera->SetString(CameraMailboxPath, mailboxPath.c_str()), "Set camera source");
    checkHr(camera->Start(nullptr), "Start virtual camera");
  } catch (...) {
    close();
    throw;
  }
}

void VirtualCamera::close() {
  {
    // This lock ends with its own scope because std::mutex must not be locked again by the thread
    // holding it.
    std::lock_guard<std::mutex> lock(mutex);
    clearLocked();
  }
  std::lock_guard<std::mutex> lock(mutex);
  if (camera) {
    camera->Stop();
    camera->Remove();
    camera->Shutdown();
    camera.Reset();
  }
  releaseMailbox();
  // The library goes last, after Reset has dropped the camera created through it.
  if (sensorGroup != nullptr) {
    FreeLibrary(sensorGroup);
    sensorGroup = nullptr;
  }
}

}  // namespace vl
