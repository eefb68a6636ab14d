// Vistrel.CameraSetup.exe: installs the camera media source beside it into a new folder under
// Program Files and registers that copy for the whole machine. Started elevated by the virtual
// camera, which reads only the exit code; it shows nothing and takes no arguments.
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>

#include <filesystem>
#include <string>

#include "camera-setup/install_path.h"
#include "camera-setup/setup_exit_code.h"
#include "common/camera_source_ids.h"
#include "common/held_file.h"
#include "common/publisher_signature.h"

namespace vl::setup {
namespace {

constexpr wchar_t kLibraryName[] = L"Vistrel.Camera.dll";

std::wstring programFolder() {
  std::wstring path(32768, L'\0');
  const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  path.resize(length);
  return std::filesystem::path(path).parent_path().wstring();
}

// The copy as the in-process server of the camera source's class, in the 64-bit view.
ExitCode registerCopy(const std::wstring& copy) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kCameraSourceKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                      KEY_WRITE | KEY_WOW64_64KEY, nullptr, &key, nullptr) != ERROR_SUCCESS) {
    return kKeyFailed;
  }
  static constexpr wchar_t kBoth[] = L"Both";
  bool written = RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(copy.c_str()),
                                static_cast<DWORD>((copy.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
  if (written) {
    written = RegSetValueExW(key, L"ThreadingModel", 0, REG_SZ, reinterpret_cast<const BYTE*>(kBoth),
                             sizeof kBoth) == ERROR_SUCCESS;
  }
  RegCloseKey(key);
  return written ? kInstalled : kValueFailed;
}

int install() {
  const std::wstring source = (std::filesystem::path(programFolder()) / kLibraryName).wstring();
  // Held until the copy is made: nobody can write, replace or delete the file in between.
  UniqueHandle held = holdFile(source);
  if (!held) {
    return kSourceUnreadable;
  }
  if (!verifyPublisherSignature(source)) {
    return kSourceNotSigned;
  }

  PWSTR programFiles = nullptr;
  const HRESULT found = SHGetKnownFolderPath(FOLDERID_ProgramFiles, 0, nullptr, &programFiles);
  if (FAILED(found)) {
    CoTaskMemFree(programFiles);
    return kNoProgramFiles;
  }
  const std::filesystem::path base = std::filesystem::path(programFiles) / L"Ambergale" / L"Vistrel Camera";
  CoTaskMemFree(programFiles);

  if (anyReparsePoint(base.wstring(), [](const std::wstring& path) {
        return static_cast<std::uint32_t>(GetFileAttributesW(path.c_str()));
      })) {
    return kUnsafeInstallPath;
  }
  GUID guid{};
  if (FAILED(CoCreateGuid(&guid))) {
    return kUnsafeInstallPath;
  }
  wchar_t guidText[40] = {};
  StringFromGUID2(guid, guidText, 40);
  const std::filesystem::path folder = base / guidText;
  std::filesystem::create_directories(folder);  // throws on failure

  const std::wstring copy = (folder / kLibraryName).wstring();
  const bool copied = CopyFileW(source.c_str(), copy.c_str(), FALSE) != 0;
  held.reset();
  if (!copied) {
    return kCopyFailed;
  }
  if (!verifyPublisherSignature(copy)) {
    return kCopyNotSigned;
  }
  return registerCopy(copy);
}

}  // namespace
}  // namespace vl::setup

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
  try {
    return vl::setup::install();
  } catch (...) {
    return vl::setup::kFailed;
  }
}
