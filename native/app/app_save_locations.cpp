// The save dialog that asks where a capture started from the window goes.
#include <shobjidl.h>
#include <wrl/client.h>

#include <memory>

#include "native/app/app.h"
#include "native/app/save_locations.h"
#include "native/link/text.h"

namespace vl {

std::filesystem::path App::chooseSavePath(const std::wstring& extension, const std::wstring& proposedName) {
  Microsoft::WRL::ComPtr<IFileSaveDialog> dialog;
  checkHr(CoCreateInstance(CLSID_FileSaveDialog, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&dialog)),
          "Open save dialog");
  const SaveFileType type = saveFileType(extension);
  const COMDLG_FILTERSPEC filter{type.name.c_str(), type.pattern.c_str()};
  dialog->SetFileTypes(1, &filter);
  dialog->SetDefaultExtension(extension.c_str());
  dialog->SetOptions(FOS_OVERWRITEPROMPT | FOS_NOCHANGEDIR | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST);
  dialog->SetFileName(proposedName.c_str());
  if (dialog->Show(window) == HRESULT_FROM_WIN32(ERROR_CANCELLED)) return {};
  // Any other failure of Show leaves no result to read, and that step reports it.
  Microsoft::WRL::ComPtr<IShellItem> item;
  checkHr(dialog->GetResult(&item), "Read save destination");
  PWSTR raw = nullptr;
  const HRESULT hr = item->GetDisplayName(SIGDN_FILESYSPATH, &raw);
  const std::unique_ptr<wchar_t, decltype(&CoTaskMemFree)> path(raw, &CoTaskMemFree);
  checkHr(hr, "Read save path");
  return std::filesystem::path(path.get());
}

}  // namespace vl
