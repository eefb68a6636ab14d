#include "native/link/ssh_path.h"

#include "native/link/text.h"

namespace vl {
namespace {

std::wstring doublePercents(const std::wstring& path) {
  std::wstring out;
  out.reserve(path.size());
  for (const wchar_t c : path) {
    out += c;
    if (c == L'%') {
      out += L'%';
    }
  }
  return out;
}

// Reads up to four decimal digits at `at`; false when there is none.
bool readNumber(std::string_view text, std::size_t& at, int& number) {
  const std::size_t start = at;
  number = 0;
  while (at < text.size() && at - start < 4 && text[at] >= '0' && text[at] <= '9') {
    number = number * 10 + (text[at] - '0');
    ++at;
  }
  return at > start;
}

}  // namespace

bool sshExpandsKnownHosts(std::string_view versionText) {
  constexpr std::string_view kProduct = "OpenSSH_";
  constexpr std::string_view kWindows = "for_Windows_";
  const std::size_t product = versionText.find(kProduct);
  if (product == std::string_view::npos) {
    return true;
  }
  std::string_view version = versionText.substr(product + kProduct.size());
  if (version.starts_with(kWindows)) {
    version.remove_prefix(kWindows.size());
  }
  std::size_t at = 0;
  int major = 0;
  int minor = 0;
  if (!readNumber(version, at, major) || at >= version.size() || version[at] != '.' ||
      !readNumber(version, ++at, minor)) {
    return true;
  }
  return major > 8 || (major == 8 && minor >= 4);
}

bool sshMayExpand(std::wstring_view path) {
  return path.find(L'%') != std::wstring_view::npos || holdsSshVariable(path);
}

bool holdsSshVariable(std::wstring_view path) { return path.find(L"${") != std::wstring_view::npos; }

std::vector<std::wstring> sshIdentityElements(const std::wstring& path) {
  if (path.find(L'%') == std::wstring::npos) {
    return {L"-i", path};
  }
  return {L"-o", L"IdentityFile=" + quoteWindowsArg(doublePercents(path))};
}

std::wstring sshKnownHostsOption(const std::wstring& path, bool expands) {
  return L"UserKnownHostsFile=" + quoteWindowsArg(expands ? doublePercents(path) : path);
}

}  // namespace vl
