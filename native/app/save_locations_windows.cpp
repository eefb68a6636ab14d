/*
 * Builds capture paths and names on Windows by joining the user's known folder, the product
 * subfolder and a new capture name.
 */
#include <objbase.h>
#include <shlobj.h>

#include <memory>

#include "native/app/save_locations.h"
#include "native/link/names.h"
#include "native/link/text.h"

namespace vl {

std::filesystem::path capturePath(bool recording) {
  PWSTR raw = nullptr;
  const HRESULT hr = SHGetKnownFolderPath(recording ? FOLDERID_Videos : FOLDERID_Pictures, KF_FLAG_CREATE,
                                          nullptr, &raw);
  // The caller frees the text even when the call fails.
  const std::unique_ptr<wchar_t, decltype(&CoTaskMemFree)> known(raw, &CoTaskMemFree);
  // Checked only after `known` owns the text, so a throw here still frees it.
  checkHr(hr, "Could not find the capture folder");
  const std::filesystem::path folder = std::filesystem::path(known.get()) / kCaptureFolderName;
  // A folder that already exists is no error, so every capture can take this path.
  std::filesystem::create_directories(folder);
  return folder / fromUtf8(captureName(quickCaptureExtension(recording)));
}

std::wstring defaultSaveName(const std::wstring& extension) { return fromUtf8(captureName(toUtf8(extension))); }

}  // namespace vl
