// GDI+ for builds with WIN32_LEAN_AND_MEAN and NOMINMAX: its headers need objidl.h, min and max.
#pragma once

#include <windows.h>
#include <objidl.h>

#include <algorithm>
namespace Gdiplus {
using std::max;
using std::min;
}  // namespace Gdiplus
#include <gdiplus.h>
