// Windows declarations that mingw-w64 10's headers lack, written from their documented values.
#pragma once

#include <windows.h>

#ifndef DWMWA_USE_IMMERSIVE_DARK_MODE
#define DWMWA_USE_IMMERSIVE_DARK_MODE 20
#endif
#ifndef DWMWA_WINDOW_CORNER_PREFERENCE
#define DWMWA_WINDOW_CORNER_PREFERENCE 33
#endif
#ifndef DWMWA_SYSTEMBACKDROP_TYPE
#define DWMWA_SYSTEMBACKDROP_TYPE 38
#endif
#ifndef DWMSBT_MAINWINDOW
#define DWMSBT_MAINWINDOW 2
#endif
#ifndef DWMWCP_ROUND
#define DWMWCP_ROUND 2
#endif

// BCRYPT_SHA256_ALG_HANDLE: the pseudo-handle of the SHA-256 provider (Windows 10 and later).
#ifndef BCRYPT_SHA256_ALG_HANDLE
#define BCRYPT_SHA256_ALG_HANDLE ((BCRYPT_ALG_HANDLE)0x00000041)
#endif

// mfvirtualcamera.h: MFCreateVirtualCamera lives in mfsensorgroup.dll (loaded at run time).
typedef enum __MFVirtualCameraType { MFVirtualCameraType_SoftwareCameraSource = 0 } __MFVirtualCameraType;
typedef enum __MFVirtualCameraLifetime {
  MFVirtualCameraLifetime_Session = 0,
  MFVirtualCameraLifetime_System = 1
} __MFVirtualCameraLifetime;
typedef enum __MFVirtualCameraAccess {
  MFVirtualCameraAccess_CurrentUser = 0,
  MFVirtualCameraAccess_AllUsers = 1
} __MFVirtualCameraAccess;

// WINTRUST_DATA as Windows 8 and later define it: mingw-w64 stops before pSignatureSettings,
// so its cbStruct would announce the older, shorter structure.
#include <wincrypt.h>
#include <wintrust.h>

struct WintrustDataWithSettings {
  WINTRUST_DATA data;
  void* pSignatureSettings;
};
static_assert(sizeof(WINTRUST_FILE_INFO) == (sizeof(void*) == 8 ? 32 : 16));
