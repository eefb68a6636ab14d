#include "camera/mailbox_name.h"

namespace vl::camera {
namespace {

constexpr std::wstring_view kPrefix = L"camera-";
constexpr std::wstring_view kSuffix = L".frames";
constexpr std::size_t kGuidLength = 36;

bool isGuidText(std::wstring_view text) {
  if (text.size() != kGuidLength) {
    return false;
  }
  for (std::size_t i = 0; i < text.size(); ++i) {
    const wchar_t c = text[i];
    const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
    const bool digit = (c >= L'0' && c <= L'9') || (c >= L'A' && c <= L'F');
    if (hyphen ? c != L'-' : !digit) {
      return false;
    }
  }
  return true;
}

// A drive letter, a colon and a separator: a local path, as the application's data folder is.
// Device paths (a pipe under "\\.\"), "\\?\" paths and shares on other machines start
// otherwise.
bool isDrivePath(std::wstring_view path) {
  if (path.size() < 3) {
    return false;
  }
  const wchar_t letter = path[0];
  const bool isLetter = (letter >= L'A' && letter <= L'Z') || (letter >= L'a' && letter <= L'z');
  return isLetter && path[1] == L':' && (path[2] == L'\\' || path[2] == L'/');
}

}  // namespace

bool isMailboxPath(std::wstring_view path) {
  if (!isDrivePath(path)) {
    return false;
  }
  const std::size_t slash = path.find_last_of(L"\\/");
  const std::wstring_view name = slash == std::wstring_view::npos ? path : path.substr(slash + 1);
  return name.size() == kPrefix.size() + kGuidLength + kSuffix.size() && name.starts_with(kPrefix) &&
         name.ends_with(kSuffix) && isGuidText(name.substr(kPrefix.size(), kGuidLength));
}

}  // namespace vl::camera
