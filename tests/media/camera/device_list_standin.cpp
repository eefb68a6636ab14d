// Test-only mf.dll for a test's program folder: MFEnumDeviceSources lists the cameras that the
// sensor-group stand-in has started as video capture devices; every other export is forwarded
// to a renamed copy of Wine's mf.dll (see make_mf_def.sh). Never part of a shipped folder:
// Wine loads a mf.dll found beside the program without being asked to.
#include <windows.h>
// windows.h first.
#include <mfapi.h>
#include <mfidl.h>

#include "media/camera/frame_server_standin.h"

extern "C" HRESULT WINAPI MFEnumDeviceSources(IMFAttributes* attributes, IMFActivate*** devices,
                                              UINT32* count) {
  if (attributes == nullptr || devices == nullptr || count == nullptr) return E_POINTER;
  *devices = nullptr;
  *count = 0;
  GUID type = GUID_NULL;
  if (FAILED(attributes->GetGUID(MF_DEVSOURCE_ATTRIBUTE_SOURCE_TYPE, &type))) return E_INVALIDARG;
  if (type != MF_DEVSOURCE_ATTRIBUTE_SOURCE_TYPE_VIDCAP_GUID) return S_OK;  // no microphones
  const HMODULE sensorGroup = GetModuleHandleW(L"mfsensorgroup.dll");
  if (sensorGroup == nullptr) return S_OK;  // no camera was ever started in this process
  const auto startedCameras = reinterpret_cast<vl::test::StartedCamerasFunction>(
      reinterpret_cast<void*>(GetProcAddress(sensorGroup, vl::test::kStartedCamerasExport)));
  return startedCameras != nullptr ? startedCameras(devices, count) : S_OK;
}
