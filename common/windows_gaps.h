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

// ShutdownBlockReasonCreate and ShutdownBlockReasonDestroy (Windows Vista and later): user32's
// import library has them, the headers do not.
extern "C" {
WINUSERAPI BOOL WINAPI ShutdownBlockReasonCreate(HWND window, LPCWSTR reason);
WINUSERAPI BOOL WINAPI ShutdownBlockReasonDestroy(HWND window);
}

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

// Camera media sources: IMFMediaStream2, IKsControl and the device-stream attributes that Frame
// Server reads. mingw-w64 10 has none of them in a usable form (ksproxy.h's IKsControl carries no
// __uuidof). Only where Media Foundation's headers are in use.
#if defined(__mfidl_h__) && defined(__cplusplus)
#include <ks.h>

MIDL_INTERFACE("C5BC37D6-75C7-46A1-A132-81B5F723C20F")
IMFMediaStream2 : public IMFMediaStream {
  virtual HRESULT STDMETHODCALLTYPE SetStreamState(MF_STREAM_STATE value) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetStreamState(MF_STREAM_STATE* value) = 0;
};
__CRT_UUID_DECL(IMFMediaStream2, 0xc5bc37d6, 0x75c7, 0x46a1, 0xa1, 0x32, 0x81, 0xb5, 0xf7, 0x23, 0xc2, 0x0f)

#ifndef __IKsControl_INTERFACE_DEFINED__
#define __IKsControl_INTERFACE_DEFINED__
#define _IKsControl_
MIDL_INTERFACE("28F54685-06FD-11D2-B27A-00A0C9223196")
IKsControl : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE KsProperty(PKSPROPERTY property, ULONG propertyLength, void* data,
                                               ULONG dataLength, ULONG* bytesReturned) = 0;
  virtual HRESULT STDMETHODCALLTYPE KsMethod(PKSMETHOD method, ULONG methodLength, void* data, ULONG dataLength,
                                             ULONG* bytesReturned) = 0;
  virtual HRESULT STDMETHODCALLTYPE KsEvent(PKSEVENT event, ULONG eventLength, void* data, ULONG dataLength,
                                            ULONG* bytesReturned) = 0;
};
__CRT_UUID_DECL(IKsControl, 0x28f54685, 0x06fd, 0x11d2, 0xb2, 0x7a, 0x00, 0xa0, 0xc9, 0x22, 0x31, 0x96)
#endif

inline constexpr GUID MF_DEVICESTREAM_STREAM_CATEGORY = {
    0x2939e7b8, 0xa62e, 0x4579, {0xb6, 0x74, 0xd4, 0x07, 0x3d, 0xfa, 0xbb, 0xba}};
inline constexpr GUID MF_DEVICESTREAM_STREAM_ID = {
    0x11bd5120, 0xd124, 0x446b, {0x88, 0xe6, 0x17, 0x06, 0x02, 0x57, 0xff, 0xf9}};
inline constexpr GUID MF_DEVICESTREAM_FRAMESERVER_SHARED = {
    0x1cb378e9, 0xb279, 0x41d4, {0xaf, 0x97, 0x34, 0xa2, 0x43, 0xe6, 0x83, 0x20}};
inline constexpr GUID MF_DEVICESTREAM_ATTRIBUTE_FRAMESOURCE_TYPES = {
    0x17145fd1, 0x1b2b, 0x423c, {0x80, 0x01, 0x2b, 0x68, 0x33, 0xed, 0x35, 0x88}};
// The stream category of a video capture pin (ksmedia.h's PINNAME_VIDEO_CAPTURE).
inline constexpr GUID VL_PINNAME_VIDEO_CAPTURE = {
    0xfb6c4281, 0x0353, 0x11d1, {0x90, 0x5f, 0x00, 0x00, 0xc0, 0xcc, 0x16, 0xba}};
// MFFrameSourceTypes: a colour (RGB or YUV) stream.
inline constexpr UINT32 MFFrameSourceTypes_Color = 0x0001;
#endif
