#include <windows.h>
#include <aclapi.h>

#include <filesystem>
#include <stdexcept>
#include <vector>

#include "common/unique_handle.h"
#include "native/link/command_runner.h"
#include "native/link/file_digest.h"
#include "native/link/headset_command.h"
#include "native/link/names.h"
#include "native/link/process.h"
#include "native/link/trust.h"

namespace vl {
namespace {

// Windows OpenSSH in the system folder wins over any ssh-keygen.exe on the search path.
std::wstring keyGenerator() {
  std::vector<wchar_t> system(32768);
  const UINT length = GetSystemDirectoryW(system.data(), static_cast<UINT>(system.size()));
  const std::filesystem::path bundled = std::filesystem::path(std::wstring(system.data(), length)) / L"OpenSSH/ssh-keygen.exe";
  std::error_code error;
  if (length > 0 && std::filesystem::exists(bundled, error)) {
    return bundled.wstring();
  }
  return findTool(L"ssh-keygen.exe");
}

void makeKey(const std::filesystem::path& key) {
  Process generator;
  generator.start({keyGenerator(), L"-q", L"-t", L"ed25519", L"-N", L"", L"-C", L"Vistrel", L"-f", key.wstring()});
  if (!generator.wait(10000) || generator.exitCode() != 0) {
    throw std::runtime_error("Could not create the Vistrel SSH key.");
  }
}

// One entry, full control for the current user, nothing inherited from the folder.
void protectKey(const std::filesystem::path& key) {
  UniqueHandle token;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.put())) {
    throw std::runtime_error("Cannot inspect account permissions");
  }
  DWORD size = 0;
  GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
  std::vector<BYTE> user(size, 0);
  if (size == 0 || !GetTokenInformation(token.get(), TokenUser, user.data(), size, &size)) {
    throw std::runtime_error("Cannot inspect account SID");
  }
  EXPLICIT_ACCESS_W access{};
  access.grfAccessPermissions = FILE_ALL_ACCESS;
  access.grfAccessMode = SET_ACCESS;
  access.grfInheritance = NO_INHERITANCE;
  access.Trustee.MultipleTrusteeOperation = NO_MULTIPLE_TRUSTEE;
  access.Trustee.TrusteeForm = TRUSTEE_IS_SID;
  access.Trustee.TrusteeType = TRUSTEE_IS_USER;
  access.Trustee.ptstrName = static_cast<LPWSTR>(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid);
  PACL acl = nullptr;
  if (SetEntriesInAclW(1, &access, nullptr, &acl) != ERROR_SUCCESS) {
    throw std::runtime_error("Cannot protect SSH identity");
  }
  std::wstring path = key.wstring();
  const DWORD applied = SetNamedSecurityInfoW(path.data(), SE_FILE_OBJECT,
                                              DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                              nullptr, nullptr, acl, nullptr);
  LocalFree(acl);
  if (applied != ERROR_SUCCESS) {
    throw std::runtime_error("Cannot protect SSH identity permissions");
  }
}

}  // namespace

void trustHeadset(const Settings& settings, const std::string& headsetAddress) {
  if (settings.usb) {
    throw std::runtime_error("Machine trust is for SSH connections.");
  }
  const std::filesystem::path key = appDataDir() / L"id_ed25519";
  // A link whose target is missing looks absent to the existence test; ssh-keygen would then
  // write the new key through it. Any link in the key's place is refused before that.
  const DWORD before = GetFileAttributesW(key.c_str());
  if (before != INVALID_FILE_ATTRIBUTES && (before & FILE_ATTRIBUTE_REPARSE_POINT)) {
    throw std::runtime_error("SSH identity must be a regular file.");
  }
  if (!std::filesystem::exists(key)) {
    makeKey(key);
  }
  // Also true of INVALID_FILE_ATTRIBUTES: a key that cannot be inspected is not used.
  if (GetFileAttributesW(key.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT) {
    throw std::runtime_error("SSH identity must be a regular file.");
  }
  protectKey(key);
  std::filesystem::path publicKey = key;
  publicKey += L".pub";
  const std::string keyData = ed25519KeyData(readFile(publicKey));
  runCommand(settings, headsetAddress, trustScript(keyData), {}, 300000);
}

}  // namespace vl
