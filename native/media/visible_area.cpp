/*
 * Decodes the decoder's aperture blob and checks it against the coded size, falling back to the
 * whole picture if it is absent or does not fit.
 */
#include "native/media/visible_area.h"

namespace vl {

namespace {

std::int32_t readLe32(const std::uint8_t* p) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) | std::uint32_t{p[1]} << 8 |
                                   std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24);
}

std::int32_t readLe16Signed(const std::uint8_t* p) {
  // The 16-bit cast restores the sign: bytes FE FF give -2.
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] | p[1] << 8));
}

}  // namespace

std::optional<Aperture> parseVideoArea(const std::uint8_t* data, std::size_t size) {
  if (data == nullptr || size != 16) {
    return std::nullopt;
  }
  // Offsets 2 and 6 step over the fractions at 0 and 4.
  return Aperture{readLe16Signed(data + 2), readLe16Signed(data + 6), readLe32(data + 8),
                  readLe32(data + 12)};
}

VisibleArea chooseVisibleArea(std::uint32_t codedWidth, std::uint32_t codedHeight,
                              const std::optional<Aperture>& a) {
  // Sums are 64-bit so that large values cannot overflow. In a 1920x1088 picture, 1920x1080 at 0,0
  // fits, but an offsetX of 8 would reach 1928 and is refused.
  if (a && a->width > 0 && a->height > 0 && a->offsetX >= 0 && a->offsetY >= 0 &&
      std::int64_t{a->offsetX} + a->width <= std::int64_t{codedWidth} &&
      std::int64_t{a->offsetY} + a->height <= std::int64_t{codedHeight}) {
    return {static_cast<std::uint32_t>(a->width), static_cast<std::uint32_t>(a->height),
            a->offsetX, a->offsetY};
  }
  return {codedWidth, codedHeight, 0, 0};
}

}  // namespace vl
