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

#include <devpropdef.h>
#include <mfidl.h>

struct IMFCameraSyncObject;

// IMFVirtualCamera (mfvirtualcamera.h, Windows build 22000): the methods in their vtable order.
MIDL_INTERFACE("1C08A864-EF6C-4C75-AF59-5F2D68DA9563")
IMFVirtualCamera : public IMFAttributes {
  virtual HRESULT STDMETHODCALLTYPE AddDeviceSourceInfo(LPCWSTR deviceSourceInfo) = 0;
  virtual HRESULT STDMETHODCALLTYPE AddProperty(const DEVPROPKEY* key, DEVPROPTYPE type,
                                                const BYTE* data, ULONG dataSize) = 0;
  virtual HRESULT STDMETHODCALLTYPE AddRegistryEntry(LPCWSTR entryName, LPCWSTR subkeyPath,
                                                     DWORD regType, const BYTE* data,
                                                     ULONG dataSize) = 0;
  virtual HRESULT STDMETHODCALLTYPE Start(IMFAsyncCallback* callback) = 0;
  virtual HRESULT STDMETHODCALLTYPE Stop() = 0;
  virtual HRESULT STDMETHODCALLTYPE Remove() = 0;
  virtual HRESULT STDMETHODCALLTYPE GetMediaSource(IMFMediaSource** source) = 0;
  virtual HRESULT STDMETHODCALLTYPE SendCameraProperty(REFGUID propertySet, ULONG propertyId,
                                                       ULONG propertyFlags, void* payload,
                                                       ULONG payloadSize, void* data,
                                                       ULONG dataSize, ULONG* written) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateSyncEvent(REFGUID eventSet, ULONG eventId,
                                                    ULONG eventFlags, HANDLE event,
                                                    IMFCameraSyncObject** object) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateSyncSemaphore(REFGUID eventSet, ULONG eventId,
                                                        ULONG eventFlags, HANDLE semaphore,
                                                        LONG adjustment,
                                                        IMFCameraSyncObject** object) = 0;
  virtual HRESULT STDMETHODCALLTYPE Shutdown() = 0;
};
#ifdef __CRT_UUID_DECL
__CRT_UUID_DECL(IMFVirtualCamera, 0x1c08a864, 0xef6c, 0x4c75, 0xaf, 0x59, 0x5f, 0x2d, 0x68, 0xda,
                0x95, 0x63)
#endif

// MFCreateVirtualCamera, looked up at run time in mfsensorgroup.dll.
using MFCreateVirtualCameraFunction = HRESULT(WINAPI*)(
    __MFVirtualCameraType type, __MFVirtualCameraLifetime lifetime,
    __MFVirtualCameraAccess access, LPCWSTR friendlyName, LPCWSTR sourceId,
    const GUID* categories, ULONG categoryCount, IMFVirtualCamera** camera);

// WINTRUST_DATA as Windows 8 and later define it: mingw-w64 stops before pSignatureSettings,
// so its cbStruct would announce the older, shorter structure.
#include <wincrypt.h>
#include <wintrust.h>

struct WintrustDataWithSettings {
  WINTRUST_DATA data;
  void* pSignatureSettings;
};
static_assert(sizeof(WINTRUST_FILE_INFO) == (sizeof(void*) == 8 ? 32 : 16));
