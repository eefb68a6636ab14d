#include "native/media/nv12_convert.h"

#include <bit>
#include <cstring>
#include <vector>

namespace vl {

namespace {

// Pixels and chroma pairs are moved as whole 16- and 32-bit words below.
static_assert(std::endian::native == std::endian::little);

// The same arithmetic in 16-bit lanes, so that the compiler can convert 8 or 16 pixels at once.
// With Yc = Y - 16, a channel is (298 Yc + k X + ... + 128) >> 8. Writing 298 = 256 + 42 and
// k = 256 a + r moves the 256 multiples out of the shift:
//   channel = Yc + a X + ((42 Yc + r X + 128) >> 8),
// exact because adding whole multiples of 256 commutes with the floor. The splits are chosen so
// that every intermediate value fits 16 bits for all Y, U, V (the tests check all of them).
struct Split {
  std::int16_t aB, rB;         // blue: aB D, rB D
  std::int16_t aG, rGv, rGu;   // green: aG E, rGv E + rGu D
  std::int16_t aR, rR;         // red: aR E, rR E
};

constexpr Split kSplit601{2, 4, -1, 48, -100, 1, 153};   // 516 = 512+4, -208 = -256+48, 409 = 256+153
constexpr Split kSplit709{2, 29, -1, 120, -55, 2, -53};  // 541 = 512+29, -136 = -256+120, 459 = 512-53

// Inlined into both row loops below, so that each is vectorised for its own instruction set.
#if defined(__GNUC__)
#define VL_INLINE inline __attribute__((always_inline))
#else
#define VL_INLINE inline
#endif

// Kept in 16 bits (SSE2 has 16-bit minimum and maximum, but no 32-bit ones).
VL_INLINE std::uint8_t clamp16(std::int16_t v) {
  const std::int16_t low = v < 0 ? std::int16_t{0} : v;
  return static_cast<std::uint8_t>(low > 255 ? std::int16_t{255} : low);
}

// Chroma of one row, U - 128 and V - 128 per pixel (each pair's values twice), so that the
// pixel loop below reads contiguous arrays only.
VL_INLINE void spreadChroma(const std::uint8_t* __restrict chroma, std::uint32_t pairs,
                            std::int16_t* __restrict d, std::int16_t* __restrict e) {
  // One 16-bit load and two 32-bit stores per pair (U in the low byte on a little-endian
  // machine; each 32-bit word holds the 16-bit value twice), which the compiler vectorises.
  for (std::size_t i = 0; i < pairs; ++i) {  // size_t: 2 * i must not wrap
    std::uint16_t uv;
    std::memcpy(&uv, chroma + 2 * i, 2);
    const std::uint32_t u = static_cast<std::uint32_t>((uv & 0xFF) - 128) & 0xFFFFu;
    const std::uint32_t v = static_cast<std::uint32_t>((uv >> 8) - 128) & 0xFFFFu;
    const std::uint32_t uu = u | u << 16;
    const std::uint32_t vv = v | v << 16;
    std::memcpy(d + 2 * i, &uu, 4);
    std::memcpy(e + 2 * i, &vv, 4);
  }
}

// One row of pixels, branch-free in 16-bit lanes; each pixel is stored as one 32-bit word
// (B, G, R, A in memory order on a little-endian machine).
template <const Split& s>
VL_INLINE void convertPixels(const std::uint8_t* __restrict luma,
                             const std::int16_t* __restrict d, const std::int16_t* __restrict e,
                             std::uint32_t width, std::uint8_t* __restrict out) {
  for (std::size_t x = 0; x < width; ++x) {
    const std::int16_t Yc = static_cast<std::int16_t>(luma[x] - 16);
    const std::int16_t Y42 = static_cast<std::int16_t>(42 * Yc);
    const std::int16_t D = d[x];
    const std::int16_t E = e[x];
    const std::int16_t fB = static_cast<std::int16_t>(Y42 + s.rB * D + 128);
    const std::int16_t fG = static_cast<std::int16_t>(Y42 + s.rGv * E + s.rGu * D + 128);
    const std::int16_t fR = static_cast<std::int16_t>(Y42 + s.rR * E + 128);
    // Blue and green, red and alpha, each pair packed in 16 bits before the 32-bit word.
    const std::uint16_t B = clamp16(static_cast<std::int16_t>(Yc + s.aB * D + (fB >> 8)));
    const std::uint16_t G = clamp16(static_cast<std::int16_t>(Yc + s.aG * E + (fG >> 8)));
    const std::uint16_t R = clamp16(static_cast<std::int16_t>(Yc + s.aR * E + (fR >> 8)));
    const std::uint16_t blueGreen = static_cast<std::uint16_t>(B | G << 8);
    const std::uint16_t redAlpha = static_cast<std::uint16_t>(R | 0xFF00u);
    const std::uint32_t word = blueGreen | static_cast<std::uint32_t>(redAlpha) << 16;
    std::memcpy(out + 4 * x, &word, 4);
  }
}

// The row loop, compiled once for the baseline and once for AVX2 (twice the lanes), chosen by
// the processor at hand.
struct Rows {
  const std::uint8_t* nv12;
  const Nv12Layout& l;
  bool bt709;
  std::uint8_t* bgra;
};

template <const Split& s>
VL_INLINE void convertRowsWith(const Rows& r) {
  const Nv12Layout& l = r.l;
  const std::size_t stride = static_cast<std::size_t>(l.stride);
  const std::size_t cropX = static_cast<std::size_t>(l.cropX);
  const std::size_t odd = cropX & 1;
  const std::uint8_t* chromaPlane = r.nv12 + static_cast<std::size_t>(l.codedHeight) * stride;
  // Pairs from the even column at or left of the crop to the last visible column: they stay
  // inside the row because the layout check rounds the right edge up to a whole pair.
  const std::uint32_t pairs = static_cast<std::uint32_t>((l.width + odd + 1) / 2);
  std::vector<std::int16_t> d(2 * std::size_t{pairs}), e(2 * std::size_t{pairs});
  for (std::uint32_t y = 0; y < l.height; ++y) {
    const std::size_t row = static_cast<std::size_t>(l.cropY) + y;
    // Rows of the same pair share their chroma: it is spread on the first of them.
    if (y == 0 || (row & 1) == 0) {
      spreadChroma(chromaPlane + (row >> 1) * stride + (cropX - odd), pairs, d.data(), e.data());
    }
    convertPixels<s>(r.nv12 + row * stride + cropX, d.data() + odd, e.data() + odd, l.width,
                     r.bgra + static_cast<std::size_t>(y) * l.width * 4);
  }
}

void convertRows(const Rows& r) {
  r.bt709 ? convertRowsWith<kSplit709>(r) : convertRowsWith<kSplit601>(r);
}

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
__attribute__((target("avx2"))) void convertRowsAvx2(const Rows& r) {
  r.bt709 ? convertRowsWith<kSplit709>(r) : convertRowsWith<kSplit601>(r);
}
#define VL_HAVE_AVX2_ROWS 1
#endif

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
  const Rows rows{nv12, l, matrix == ColourMatrix::Bt709, bgra};
#ifdef VL_HAVE_AVX2_ROWS
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2) {
    convertRowsAvx2(rows);
    return;
  }
#endif
  convertRows(rows);
}

void convertNv12ToBgraBaseline(const std::uint8_t* nv12, const Nv12Layout& l,
                               ColourMatrix matrix, std::uint8_t* bgra) {
  convertRows(Rows{nv12, l, matrix == ColourMatrix::Bt709, bgra});
}

}  // namespace vl
