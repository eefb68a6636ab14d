// A file held open so that what is checked is what is used: while it is held, other programs
// may only read it, never write, replace, rename or delete it.
#pragma once

#include <windows.h>

#include <string>

#include "common/unique_handle.h"

namespace vl {

// The file opened for reading, sharing reading only; no handle when it cannot be held so (it is
// missing, or already open elsewhere for writing or deleting). Keep it until the use is done.
inline UniqueHandle holdFile(const std::wstring& path) {
  return UniqueHandle(
      CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

}  // namespace vl
