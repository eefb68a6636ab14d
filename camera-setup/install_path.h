// Where the camera-source setup program may install: the check that no folder on the way to
// the install place is a reparse point (a junction or symbolic link someone could redirect).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vl::setup {

// GetFileAttributesW's answers that matter here.
inline constexpr std::uint32_t kInvalidFileAttributes = 0xFFFFFFFF;
inline constexpr std::uint32_t kReparsePointAttribute = 0x400;

// `folder` and each parent in turn, stopping before its root (the drive, or the share, with the
// separators after it): for C:\Program Files\Ambergale\Vistrel Camera the three folders from it
// up to C:\Program Files.
std::vector<std::wstring> foldersBelowRoot(const std::wstring& folder);

// True when one of those folders exists and is a reparse point; folders that do not exist pass.
bool anyReparsePoint(const std::wstring& folder, const std::function<std::uint32_t(const std::wstring&)>& attributesOf);

}  // namespace vl::setup
