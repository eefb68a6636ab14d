#include "camera-setup/install_path.h"

namespace vl::setup {
namespace {

bool isSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

std::size_t skipSeparators(const std::wstring& path, std::size_t at) {
  while (at < path.size() && isSeparator(path[at])) {
    ++at;
  }
  return at;
}

std::size_t skipName(const std::wstring& path, std::size_t at) {
  while (at < path.size() && !isSeparator(path[at])) {
    ++at;
  }
  return at;
}

// The length of the root: "C:\", "\\server\share\", a leading "\" or nothing.
std::size_t rootLength(const std::wstring& path) {
  if (path.size() >= 2 && path[1] == L':') {
    return skipSeparators(path, 2);
  }
  if (path.size() >= 2 && isSeparator(path[0]) && isSeparator(path[1])) {
    const std::size_t share = skipSeparators(path, skipName(path, 2));
    return skipSeparators(path, skipName(path, share));
  }
  return skipSeparators(path, 0);
}

// Without separators at the end, unless they belong to the root.
std::wstring trimmed(std::wstring path) {
  const std::size_t root = rootLength(path);
  while (path.size() > root && isSeparator(path.back())) {
    path.pop_back();
  }
  return path;
}

std::wstring parent(const std::wstring& path) {
  const std::size_t root = rootLength(path);
  std::size_t end = path.size();
  while (end > root && !isSeparator(path[end - 1])) {
    --end;
  }
  return trimmed(path.substr(0, end));
}

}  // namespace

std::vector<std::wstring> foldersBelowRoot(const std::wstring& folder) {
  std::vector<std::wstring> folders;
  for (std::wstring path = trimmed(folder); path.size() > rootLength(path); path = parent(path)) {
    folders.push_back(path);
  }
  return folders;
}

bool anyReparsePoint(const std::wstring& folder, const std::function<std::uint32_t(const std::wstring&)>& attributesOf) {
  for (const std::wstring& path : foldersBelowRoot(folder)) {
    const std::uint32_t attributes = attributesOf(path);
    // "Does not exist" has every bit set, the reparse bit included.
    if (attributes != kInvalidFileAttributes && (attributes & kReparsePointAttribute) != 0) {
      return true;
    }
  }
  return false;
}

}  // namespace vl::setup
