// NV12 to top-down BGRA conversion of the decoder's pictures, in exact integer arithmetic.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace vl {

enum class ColourMatrix { Bt601, Bt709 };

// BT.601 below 1280 visible pixels of width, BT.709 from there on; a matrix the decoder names
// (MF_MT_YUV_MATRIX) overrides the guess: 1 is BT.709, every other value BT.601.
ColourMatrix chooseColourMatrix(std::uint32_t width, std::optional<std::uint32_t> yuvMatrix);

// Where the visible picture lies inside one decoded NV12 buffer: the luma plane of
// `codedHeight` rows of `stride` bytes, followed by the interleaved U/V plane of half as many rows.
struct Nv12Layout {
  std::uint32_t width = 0;  // visible
  std::uint32_t height = 0;
  std::uint32_t codedHeight = 0;
  std::int32_t cropX = 0;
  std::int32_t cropY = 0;
  std::int32_t stride = 0;  // bytes per row, never 0 here
};

// True when every byte the conversion reads lies inside `length` bytes: the stride holds the
// visible width after the crop (rounded up to a whole chroma pair), the coded height is even and holds the cropped rows, and
// both planes fit.
bool nv12LayoutFits(const Nv12Layout& layout, std::uint64_t length);

// Writes layout.height rows of layout.width BGRA pixels (alpha 255) to `bgra`. The layout must
// have passed nv12LayoutFits for the buffer at `nv12`.
void convertNv12ToBgra(const std::uint8_t* nv12, const Nv12Layout& layout, ColourMatrix matrix,
                       std::uint8_t* bgra);

// The same conversion compiled for the baseline instruction set only (the one above picks a
// faster build when the processor has AVX2); for tests of both.
void convertNv12ToBgraBaseline(const std::uint8_t* nv12, const Nv12Layout& layout,
                               ColourMatrix matrix, std::uint8_t* bgra);

}  // namespace vl
