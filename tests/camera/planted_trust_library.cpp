// Planted beside the setup program as WINTRUST.dll and CRYPT32.dll, the way anyone who can write
// to the program's folder could. Once loaded it leaves "<its file name>.loaded" beside itself
// and approves every file: the trust check succeeds and the signer shows the build's publisher.
#include <windows.h>
// windows.h first: these headers use its types.
#include <wincrypt.h>
#include <wintrust.h>

#include "build_settings.h"

namespace {

CRYPT_PROVIDER_DATA provider = {};
CRYPT_PROVIDER_SGNR signer = {};
CERT_CONTEXT certificate = {};
CRYPT_PROVIDER_CERT leaf = {sizeof(CRYPT_PROVIDER_CERT), &certificate};

void leaveMarker(HINSTANCE self) {
  wchar_t path[MAX_PATH + 8] = {};
  const DWORD length = GetModuleFileNameW(self, path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) {
    return;
  }
  lstrcatW(path, L".loaded");
  CloseHandle(CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
}

}  // namespace

// Exported under the system libraries' names by the .def file.
extern "C" {

LONG WINAPI plantedWinVerifyTrust(HWND, GUID*, void*) { return 0; }

CRYPT_PROVIDER_DATA* WINAPI plantedProvDataFromStateData(HANDLE) { return &provider; }

CRYPT_PROVIDER_SGNR* WINAPI plantedGetProvSignerFromChain(CRYPT_PROVIDER_DATA*, DWORD, BOOL, DWORD) {
  return &signer;
}

CRYPT_PROVIDER_CERT* WINAPI plantedGetProvCertFromChain(CRYPT_PROVIDER_SGNR*, DWORD) { return &leaf; }

DWORD WINAPI plantedCertGetNameStringW(PCCERT_CONTEXT, DWORD, DWORD, void*, wchar_t* name, DWORD chars) {
  const int written = MultiByteToWideChar(CP_UTF8, 0, vl::build::kPublisherName, -1, name, static_cast<int>(chars));
  return written > 0 ? static_cast<DWORD>(written) : 0;
}

BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, void*) {
  if (reason == DLL_PROCESS_ATTACH) {
    leaveMarker(self);
  }
  return TRUE;
}

}  // extern "C"
