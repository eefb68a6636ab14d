#include "common/publisher_signature.h"

#include <windows.h>
// windows.h first: these headers use its types.
#include <softpub.h>

#include "build_settings.h"
#include "common/system_library.h"
#include "common/windows_gaps.h"

namespace vl {
namespace {

// wintrust and crypt32 are not known DLLs, so they are never imported: an elevated program
// would load copies that someone placed beside it. The functions the check calls, from the
// system folder; each library stays loaded while this is alive.
struct TrustFunctions {
  TrustFunctions() {
    complete = wintrust.find("WinVerifyTrust", verifyTrust) &&
               wintrust.find("WTHelperProvDataFromStateData", providerData) &&
               wintrust.find("WTHelperGetProvSignerFromChain", signer) &&
               wintrust.find("WTHelperGetProvCertFromChain", certificate) &&
               crypt32.find("CertGetNameStringW", nameString);
  }

  SystemLibrary crypt32{L"crypt32.dll"};
  SystemLibrary wintrust{L"wintrust.dll"};
  decltype(&::WinVerifyTrust) verifyTrust = nullptr;
  decltype(&::WTHelperProvDataFromStateData) providerData = nullptr;
  decltype(&::WTHelperGetProvSignerFromChain) signer = nullptr;
  decltype(&::WTHelperGetProvCertFromChain) certificate = nullptr;
  decltype(&::CertGetNameStringW) nameString = nullptr;
  bool complete = false;
};

// The expected publisher name in UTF-16; the build setting is UTF-8.
std::wstring expectedPublisher() {
  const std::string name = build::kPublisherName;
  if (name.empty()) {
    return {};
  }
  const int length = static_cast<int>(name.size());
  const int chars = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name.data(), length, nullptr, 0);
  if (chars <= 0) {
    return {};
  }
  std::wstring out(static_cast<size_t>(chars), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name.data(), length, out.data(), chars);
  return out;
}

// The simple display name of the leaf certificate of the first signer, or empty.
std::wstring signerName(const TrustFunctions& trust, HANDLE state) {
  CRYPT_PROVIDER_DATA* provider = trust.providerData(state);
  if (provider == nullptr) {
    return {};
  }
  CRYPT_PROVIDER_SGNR* signer = trust.signer(provider, 0, FALSE, 0);
  if (signer == nullptr) {
    return {};
  }
  CRYPT_PROVIDER_CERT* leaf = trust.certificate(signer, 0);
  if (leaf == nullptr || leaf->pCert == nullptr) {
    return {};
  }
  wchar_t buffer[256] = {};
  const DWORD written =
      trust.nameString(leaf->pCert, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, buffer, 256);
  if (written == 0) {
    return {};
  }
  buffer[255] = L'\0';
  return buffer;
}

}  // namespace

bool verifyPublisherSignature(const std::wstring& path) {
  const TrustFunctions trust;
  if (!trust.complete) {
    return false;
  }
  WINTRUST_FILE_INFO file = {};
  file.cbStruct = sizeof file;
  file.pcwszFilePath = path.c_str();

  static_assert(sizeof(void*) != 8 || sizeof(WintrustDataWithSettings) == 88);
  WintrustDataWithSettings full = {};
  WINTRUST_DATA& request = full.data;
  request.cbStruct = sizeof full;
  request.dwUIChoice = WTD_UI_NONE;
  request.fdwRevocationChecks = WTD_REVOKE_WHOLECHAIN;
  request.dwUnionChoice = WTD_CHOICE_FILE;
  request.pFile = &file;
  request.dwStateAction = WTD_STATEACTION_VERIFY;
  request.dwProvFlags = WTD_REVOCATION_CHECK_CHAIN_EXCLUDE_ROOT;

  GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
  bool passed = false;
  if (trust.verifyTrust(nullptr, &action, &request) == 0) {
    const std::wstring expected = expectedPublisher();
    const std::wstring name = signerName(trust, request.hWVTStateData);
    passed = !expected.empty() && name == expected;
  }

  // The state holds the file open and the chain in memory, whatever the answer was.
  request.dwStateAction = WTD_STATEACTION_CLOSE;
  trust.verifyTrust(nullptr, &action, &request);
  return passed;
}

}  // namespace vl
