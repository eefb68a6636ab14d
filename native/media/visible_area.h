// Which part of a decoded picture is shown: the decoder's display aperture when it fits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace vl {

// The integer parts of an MFVideoArea (offsets and size); fractions are ignored.
struct Aperture {
  std::int32_t offsetX = 0;
  std::int32_t offsetY = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
};

struct VisibleArea {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::int32_t cropX = 0;
  std::int32_t cropY = 0;
};

// Reads an MFVideoArea blob (two MFOffsets of a 16-bit fraction and a signed 16-bit value, then
// a SIZE of two 32-bit values, little-endian); nothing unless it is exactly 16 bytes.
std::optional<Aperture> parseVideoArea(const std::uint8_t* data, std::size_t size);

// The aperture when its size is positive, its offsets are not negative and it lies inside the
// coded picture; otherwise the whole coded picture.
VisibleArea chooseVisibleArea(std::uint32_t codedWidth, std::uint32_t codedHeight,
                              const std::optional<Aperture>& aperture);

}  // namespace vl
