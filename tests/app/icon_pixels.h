// Reading an icon's pixels back, and a picture of it a person can look at.
#pragma once

#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <vector>

namespace vl::test {

struct IconPixels {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> argb;  // top row first; empty when the icon could not be read
  uint32_t at(int x, int y) const { return argb[static_cast<size_t>(y) * width + x]; }
};

// The colour bitmap of an icon as 32-bit ARGB.
IconPixels iconPixels(HICON icon);

// A solid square icon of one opaque colour (0xAARRGGBB), for a known background.
HICON solidIcon(int size, uint32_t argb);

// Saves the pixels enlarged `scale` times over a grey checkerboard (so transparency shows) as
// a PNG. COM must be initialised.
void saveIconPicture(const IconPixels& pixels, int scale, const std::filesystem::path& png);

}  // namespace vl::test
