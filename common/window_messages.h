// Messages the programs send to the main window ("VistrelWindow"), and the tag of the action
// request a second launcher forwards by WM_COPYDATA.
#pragma once

#include <windows.h>

namespace vl {

inline constexpr UINT WM_APP_EVENT = WM_APP + 1;
inline constexpr UINT WM_APP_CAMERA_START_RESULT = WM_APP + 7;
// Sent by the update library's thread: may the application close now to install an update?
inline constexpr UINT WM_APP_CAN_INSTALL_UPDATE = WM_APP + 20;
// Posted when an update could not be downloaded, verified or started.
inline constexpr UINT WM_APP_UPDATE_FAILED = WM_APP + 21;

// COPYDATASTRUCT::dwData of an action verb (UTF-16, NUL-terminated) sent to the running window.
inline constexpr ULONG_PTR COPYDATA_ACTION_TAG = 0x564C4143;

inline constexpr wchar_t kMainWindowClass[] = L"VistrelWindow";

}  // namespace vl
