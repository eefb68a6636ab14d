// Stands in for Media Foundation on a PC where it cannot start (Windows N without the Media
// Feature Pack): MFStartup fails with E_NOTIMPL, MFShutdown succeeds, and every other function
// the application library imports answers E_NOTIMPL (the export list is made from those imports).
#include <windows.h>

extern "C" HRESULT WINAPI failedStartup(ULONG, DWORD) { return E_NOTIMPL; }
extern "C" HRESULT WINAPI quietShutdown() { return S_OK; }
extern "C" HRESULT WINAPI notImplemented() { return E_NOTIMPL; }
