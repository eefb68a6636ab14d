#include "native/media/nv12_convert.h"

namespace vl {

namespace {

struct Coefficients {
  std::int32_t kB, kGv, kGu, kR;
};

constexpr Coefficients kBt601{516, 208, 100, 409};
constexpr Coefficients kBt709{541, 136, 55, 459};

inline std::uint8_t clampByte(std::int32_t v) {
  return static_cast<std::uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// One output row. Kept free of aliasing and branches in the loop body, so the compiler
// vectorises it; `odd` is the crop's lowest bit, which shifts the pairing of pixels and chroma.
inline void convertRow(const std::uint8_t* __restrict luma, const std::uint8_t* __restrict chroma,
                       std::uint32_t width, std::uint32_t odd, Coefficients k,
                       std::uint8_t* __restrict out) {
  for (std::uint32_t x = 0; x < width; ++x) {
    const std::uint32_t c = (x + odd) & ~1u;
    const std::int32_t C = 298 * (static_cast<std::int32_t>(luma[x]) - 16) + 128;
    const std::int32_t D = static_cast<std::int32_t>(chroma[c]) - 128;
    const std::int32_t E = static_cast<std::int32_t>(chroma[c + 1]) - 128;
    out[x * 4 + 0] = clampByte((C + k.kB * D) >> 8);
    out[x * 4 + 1] = clampByte((C - k.kGv * E - k.kGu * D) >> 8);
    out[x * 4 + 2] = clampByte((C + k.kR * E) >> 8);
    out[x * 4 + 3] = 255;
  }
}

// The common case, an even left edge: pixels 2i and 2i+1 share chroma pair i.
inline void convertRowEven(const std::uint8_t* __restrict luma,
                           const std::uint8_t* __restrict chroma, std::uint32_t pairs,
                           Coefficients k, std::uint8_t* __restrict out) {
  for (std::uint32_t i = 0; i < pairs; ++i) {
    const std::int32_t D = static_cast<std::int32_t>(chroma[2 * i]) - 128;
    const std::int32_t E = static_cast<std::int32_t>(chroma[2 * i + 1]) - 128;
    const std::int32_t b = k.kB * D + 128;
    const std::int32_t g = 128 - k.kGv * E - k.kGu * D;
    const std::int32_t r = k.kR * E + 128;
    const std::int32_t C0 = 298 * (static_cast<std::int32_t>(luma[2 * i]) - 16);
    const std::int32_t C1 = 298 * (static_cast<std::int32_t>(luma[2 * i + 1]) - 16);
    out[8 * i + 0] = clampByte((C0 + b) >> 8);
    out[8 * i + 1] = clampByte((C0 + g) >> 8);
    out[8 * i + 2] = clampByte((C0 + r) >> 8);
    out[8 * i + 3] = 255;
    out[8 * i + 4] = clampByte((C1 + b) >> 8);
    out[8 * i + 5] = clampByte((C1 + g) >> 8);
    out[8 * i + 6] = clampByte((C1 + r) >> 8);
    out[8 * i + 7] = 255;
  }
}

}  // namespace

ColourMatrix chooseColourMatrix(std::uint32_t width, std::optional<std::uint32_t> yuvMatrix) {
  if (yuvMatrix) {
    return *yuvMatrix == 1 ? ColourMatrix::Bt709 : ColourMatrix::Bt601;
  }
  return width < 1280 ? ColourMatrix::Bt601 : ColourMatrix::Bt709;
}

bool nv12LayoutFits(const Nv12Layout& l, std::uint64_t length) {
  if (l.stride <= 0 || l.cropX < 0 || l.cropY < 0 || l.width == 0 || l.height == 0) {
    return false;
  }
  const std::uint64_t stride = static_cast<std::uint64_t>(l.stride);
  // The last chroma pair read starts at the even column at or below the last visible one.
  const std::uint64_t right = static_cast<std::uint64_t>(l.cropX) + l.width;
  if (stride < right + (right % 2)) {
    return false;
  }
  if (l.codedHeight % 2 != 0 || static_cast<std::uint64_t>(l.cropY) + l.height > l.codedHeight) {
    return false;
  }
  return length >= static_cast<std::uint64_t>(l.codedHeight) * stride * 3 / 2;
}

void convertNv12ToBgra(const std::uint8_t* nv12, const Nv12Layout& l, ColourMatrix matrix,
                       std::uint8_t* bgra) {
  const Coefficients k = matrix == ColourMatrix::Bt709 ? kBt709 : kBt601;
  const std::size_t stride = static_cast<std::size_t>(l.stride);
  const std::size_t cropX = static_cast<std::size_t>(l.cropX);
  const std::uint8_t* chromaPlane = nv12 + static_cast<std::size_t>(l.codedHeight) * stride;
  const bool even = cropX % 2 == 0;
  for (std::uint32_t y = 0; y < l.height; ++y) {
    const std::size_t row = static_cast<std::size_t>(l.cropY) + y;
    const std::uint8_t* luma = nv12 + row * stride + cropX;
    const std::uint8_t* chroma = chromaPlane + (row >> 1) * stride + (cropX & ~std::size_t{1});
    std::uint8_t* out = bgra + static_cast<std::size_t>(y) * l.width * 4;
    if (even) {
      const std::uint32_t pairs = l.width / 2;
      convertRowEven(luma, chroma, pairs, k, out);
      if (l.width % 2 != 0) {
        convertRow(luma + 2 * pairs, chroma + 2 * pairs, 1, 0, k, out + 8 * pairs);
      }
    } else {
      convertRow(luma, chroma, l.width, 1, k, out);
    }
  }
}

}  // namespace vl
