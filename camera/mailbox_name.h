// Which paths the camera source opens. The class is registered for the whole machine, so any
// program can hand it a path; only a name the application gives its mailboxes gets as far as
// an open.
#pragma once

#include <string_view>

namespace vl::camera {

// True when `path` starts with a drive letter (a local path: no device, pipe or share) and its
// last part (after its last '\' or '/') is "camera-", a GUID as the application writes it (36
// characters, 8-4-4-4-12 upper-case hex digits and hyphens, no braces) and ".frames", and
// nothing else: no stream suffix, no other case.
bool isMailboxPath(std::wstring_view path);

}  // namespace vl::camera
