// What the test stand-ins of Frame Server share: the environment a test sets to use them, and
// the sensor-group stand-in's list of started cameras, which the mf.dll stand-in reports as
// video capture devices.
#pragma once

#include <windows.h>
// windows.h first.
#include <mfobjects.h>

namespace vl::test {

// "1": the sensor-group stand-in agrees to load; otherwise its DllMain refuses, so programs
// see no Frame Server as under plain Wine.
inline constexpr wchar_t kFrameServerEnv[] = L"VL_TEST_FRAME_SERVER";
// A file to which the stand-in appends one line per call ("Start", "Stop", ...).
inline constexpr wchar_t kFrameServerLogEnv[] = L"VL_TEST_FRAME_SERVER_LOG";
// The name of one call ("MFCreateVirtualCamera", "SetString", "Start") that fails with
// kForcedFailure instead of running.
inline constexpr wchar_t kFrameServerFailEnv[] = L"VL_TEST_FRAME_SERVER_FAIL";
// A file that Start hands to the media source in place of the camera's own mailbox.
inline constexpr wchar_t kFrameServerMailboxEnv[] = L"VL_TEST_FRAME_SERVER_MAILBOX";
inline constexpr HRESULT kForcedFailure = static_cast<HRESULT>(0x8000FFFFL);  // E_UNEXPECTED

// Exported by the sensor-group stand-in: the started cameras' device activates (each AddRef'd,
// the array from CoTaskMemAlloc, null when there are none).
using StartedCamerasFunction = HRESULT(WINAPI*)(IMFActivate*** devices, UINT32* count);
inline constexpr char kStartedCamerasExport[] = "StandinStartedCameras";

}  // namespace vl::test
