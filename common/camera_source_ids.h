// Identifiers shared by the virtual camera (the application) and the camera media source.
#pragma once

#include <windows.h>

namespace vl {

// The COM class of the camera media source, Vistrel.Camera.dll.
inline constexpr GUID CameraSourceClsid = {
    0xba973720, 0xf5a4, 0x4a28, {0xba, 0x72, 0x04, 0x75, 0x95, 0x7e, 0x8f, 0x10}};
inline constexpr wchar_t kCameraSourceClsidText[] = L"{BA973720-F5A4-4A28-BA72-0475957E8F10}";

// The string attribute that carries the camera mailbox's full path to the media source.
inline constexpr GUID CameraMailboxPath = {
    0x64d784cc, 0x49d0, 0x4f95, {0x81, 0xeb, 0x34, 0x95, 0x2d, 0x1c, 0x2a, 0x01}};

// Where the camera-source setup program registers the installed copy (64-bit view).
inline constexpr wchar_t kCameraSourceKey[] =
    L"Software\\Classes\\CLSID\\{BA973720-F5A4-4A28-BA72-0475957E8F10}\\InprocServer32";

}  // namespace vl
