// Creates the camera source's class as the platform does, through its registration, in a
// process of its own (so the library it loads is gone again afterwards). The exit code is the
// HRESULT of CoCreateInstance asking for the activation object.
#include <windows.h>
#include <mfidl.h>

#include "common/camera_source_ids.h"

int wmain() {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  IMFActivate* activate = nullptr;
  const HRESULT hr = CoCreateInstance(vl::CameraSourceClsid, nullptr, CLSCTX_INPROC_SERVER, IID_IMFActivate,
                                      reinterpret_cast<void**>(&activate));
  if (activate != nullptr) {
    activate->Release();
  }
  CoUninitialize();
  return static_cast<int>(hr);
}
