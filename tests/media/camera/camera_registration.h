// The machine-wide registration of the camera media source, written by a test as the setup
// program would write it, and removed again. Tests that use it hold the ctest resource lock
// "vistrel_camera_registration".
#pragma once

#include <windows.h>

#include <filesystem>
#include <string>

#include "native/media/virtual_camera.h"

namespace vl::test {

inline bool registerCameraSource(const std::filesystem::path& library) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kCameraSourceKey, 0, nullptr, 0,
                      KEY_WRITE | KEY_WOW64_64KEY, nullptr, &key, nullptr) != ERROR_SUCCESS) {
    return false;
  }
  const std::wstring value = library.wstring();
  const bool written =
      RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                     static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS &&
      RegSetValueExW(key, L"ThreadingModel", 0, REG_SZ, reinterpret_cast<const BYTE*>(L"Both"),
                     sizeof L"Both") == ERROR_SUCCESS;
  RegCloseKey(key);
  return written;
}

inline void removeCameraRegistration() {
  RegDeleteTreeW(HKEY_LOCAL_MACHINE,
                 (std::wstring(L"Software\\Classes\\CLSID\\") + kCameraSourceClsidText).c_str());
}

}  // namespace vl::test
