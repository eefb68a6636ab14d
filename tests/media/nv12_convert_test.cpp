/*
 * Checks the NV12 to BGRA conversion against hand-worked colours and against a plain per-pixel
 * formula computed inside the tests. Both entry points, convertNv12ToBgra and
 * convertNv12ToBgraBaseline, must give the formula's bytes for random cropped pictures and for
 * each combination of Y, U and V under both matrices. The converters receive no buffer length, so
 * the cropped and odd-width tests ask nv12LayoutFits first whether the layout stays inside the
 * buffer. A table of good and bad layouts pins down that check by itself.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include "native/media/nv12_convert.h"

namespace {

using vl::ColourMatrix;
using vl::Nv12Layout;

// A picture of `coded` size filled with one Y, U, V.
std::vector<std::uint8_t> flatNv12(std::uint32_t stride, std::uint32_t codedHeight,
                                   std::uint8_t y, std::uint8_t u, std::uint8_t v) {
  // Chroma takes half as many rows as luma, hence the factor 3 / 2. A 2 x 2 picture has 4 luma
  // bytes and one U, V pair, 6 bytes in all. Everything starts as y, and the loop then overwrites
  // the chroma part.
  std::vector<std::uint8_t> buf(stride * codedHeight * 3 / 2, y);
  for (std::size_t i = stride * codedHeight; i + 1 < buf.size(); i += 2) {
    buf[i] = u;
    buf[i + 1] = v;
  }
  return buf;
}

// Converts the smallest NV12 picture, 2 x 2 with a single chroma pair, and returns the first of
// its four equal pixels as ints that compare directly with the case table.
std::array<int, 4> onePixel(std::uint8_t y, std::uint8_t u, std::uint8_t v, ColourMatrix m) {
  Nv12Layout l;
  l.width = 2;
  l.height = 2;
  l.codedHeight = 2;
  l.stride = 2;
  const auto nv12 = flatNv12(2, 2, y, u, v);
  std::vector<std::uint8_t> out(16);
  vl::convertNv12ToBgra(nv12.data(), l, m, out.data());
  return {out[0], out[1], out[2], out[3]};
}

TEST(Nv12Convert, KnownColours) {
  struct Case {
    std::uint8_t y, u, v;
    ColourMatrix m;
    // Expected bytes in memory order: blue, green, red, alpha.
    std::array<int, 4> bgra;
  } cases[] = {
      {235, 128, 128, ColourMatrix::Bt601, {255, 255, 255, 255}},
      {16, 128, 128, ColourMatrix::Bt601, {0, 0, 0, 255}},
      {0, 128, 128, ColourMatrix::Bt601, {0, 0, 0, 255}},        // below black clamps
      {255, 128, 128, ColourMatrix::Bt601, {255, 255, 255, 255}},  // above white clamps
      {126, 128, 128, ColourMatrix::Bt709, {128, 128, 128, 255}},  // (298*110+128)>>8 = 128
      // Pure red in BT.601 limited range: Y 81, U 90, V 240.
      {81, 90, 240, ColourMatrix::Bt601, {0, 0, 255, 255}},
      // The same read as BT.709: G = (19370 - 136*112 + 55*38 + 128) >> 8 = 24.
      {81, 90, 240, ColourMatrix::Bt709, {0, 24, 255, 255}},
      // Near-blue in BT.709: R = (298*16 - 459*10 + 128) >> 8 = 1.
      {32, 240, 118, ColourMatrix::Bt709, {255, 0, 1, 255}},
  };
  for (const auto& c : cases) {
    // The casts to int make the message print numbers; a uint8_t would be streamed as a character.
    EXPECT_EQ(onePixel(c.y, c.u, c.v, c.m), c.bgra) << int(c.y) << " " << int(c.u) << " "
                                                    << int(c.v);
  }
}

// Without a value from the decoder the width decides, and 1280 is the first width that gets
// BT.709. With a value the width no longer counts: 1 selects BT.709 even at 640, while 0 and 2
// select BT.601 even at 1920.
TEST(Nv12Convert, MatrixFollowsWidthUnlessTheDecoderNamesOne) {
  EXPECT_EQ(vl::chooseColourMatrix(1279, std::nullopt), ColourMatrix::Bt601);
  EXPECT_EQ(vl::chooseColourMatrix(1280, std::nullopt), ColourMatrix::Bt709);
  EXPECT_EQ(vl::chooseColourMatrix(640, 1u), ColourMatrix::Bt709);
  EXPECT_EQ(vl::chooseColourMatrix(1920, 2u), ColourMatrix::Bt601);
  EXPECT_EQ(vl::chooseColourMatrix(1920, 0u), ColourMatrix::Bt601);
}

// Per pixel, straight from the definition, for comparison with the row loops.
std::vector<std::uint8_t> referenceConvert(const std::vector<std::uint8_t>& nv12,
                                           const Nv12Layout& l, bool bt709) {
  // Fixed-point factors with 8 fraction bits: 409 stands for about 1.6. The >> 8 below removes the
  // scale, and the added 128 is half a unit, for rounding.
  const int kB = bt709 ? 541 : 516, kGv = bt709 ? 136 : 208, kGu = bt709 ? 55 : 100,
            kR = bt709 ? 459 : 409;
  auto clamp = [](int v) { return v < 0 ? 0 : v > 255 ? 255 : v; };
  std::vector<std::uint8_t> out(l.width * l.height * 4);
  for (std::uint32_t y = 0; y < l.height; ++y) {
    for (std::uint32_t x = 0; x < l.width; ++x) {
      const int Y = nv12[(l.cropY + y) * l.stride + l.cropX + x];
      // The chroma plane starts after codedHeight rows, not after the visible height, and one
      // chroma row serves two luma rows. Clearing the low bit of the column finds the U byte of
      // the pair. With cropX 3, pixel 0 is column 3 and uses bytes 2 and 3, while pixel 1 is
      // column 4 and already uses the next pair.
      const std::size_t c = (l.codedHeight + ((l.cropY + y) >> 1)) * l.stride + ((l.cropX + x) & ~1u);
      const int C = 298 * (Y - 16), D = nv12[c] - 128, E = nv12[c + 1] - 128;
      std::uint8_t* p = &out[(y * l.width + x) * 4];
      // A negative sum has to stay negative through the shift so that clamp can turn it into 0.
      p[0] = static_cast<std::uint8_t>(clamp((C + kB * D + 128) >> 8));
      p[1] = static_cast<std::uint8_t>(clamp((C - kGv * E - kGu * D + 128) >> 8));
      p[2] = static_cast<std::uint8_t>(clamp((C + kR * E + 128) >> 8));
      p[3] = 255;
    }
  }
  return out;
}

TEST(Nv12Convert, CroppedPicturesOfAnyParityMatchTheDefinition) {
  // The fixed seed gives the same bytes in each run, so a failure can be repeated.
  std::mt19937 random(7);
  struct Case {
    std::uint32_t width, height, codedHeight;
    std::int32_t cropX, cropY, stride;
  } cases[] = {
      {16, 8, 8, 0, 0, 16},  {15, 7, 8, 0, 0, 16},  {13, 5, 10, 3, 1, 20},
      {14, 6, 8, 1, 2, 16},  {1, 1, 2, 5, 1, 8},    {30, 17, 20, 2, 3, 40},
  };
  for (const auto& c : cases) {
    Nv12Layout l{c.width, c.height, c.codedHeight, c.cropX, c.cropY, c.stride};
    std::vector<std::uint8_t> nv12(c.stride * c.codedHeight * 3 / 2);
    for (auto& b : nv12) {
      b = static_cast<std::uint8_t>(random());
    }
    // Must hold before converting, since a layout that doesn't fit would send the converters
    // outside nv12. ASSERT leaves the whole test here.
    ASSERT_TRUE(vl::nv12LayoutFits(l, nv12.size()));
    for (bool bt709 : {false, true}) {
      const ColourMatrix m = bt709 ? ColourMatrix::Bt709 : ColourMatrix::Bt601;
      // Exactly sized buffers, so the sanitizer sees any read or write beyond them.
      std::vector<std::uint8_t> out(c.width * c.height * 4), baseline(out.size());
      vl::convertNv12ToBgra(nv12.data(), l, m, out.data());
      vl::convertNv12ToBgraBaseline(nv12.data(), l, m, baseline.data());
      const auto expected = referenceConvert(nv12, l, bt709);
      EXPECT_EQ(out, expected) << c.width << "x" << c.height << " crop " << c.cropX << ","
                               << c.cropY;
      EXPECT_EQ(baseline, expected) << c.width << "x" << c.height;
    }
  }
}

// Only numbers are passed, no buffer. Most geometry cases get a generous length, so the refusal
// must come from the geometry itself. For example, height 478 with cropY 4 needs 482 rows out of
// 480, and width 639 with stride 639 needs byte 639 for its last chroma pair, one past the row.
TEST(Nv12Convert, LayoutsThatWouldReadOutsideTheBufferAreRefused) {
  struct Case {
    Nv12Layout layout;
    std::uint64_t length;
    bool fits;
  } cases[] = {
      {{640, 480, 480, 0, 0, 640}, 640 * 480 * 3 / 2, true},
      {{640, 480, 480, 0, 0, 640}, 640 * 480 * 3 / 2 - 1, false},  // buffer too short
      {{640, 480, 480, 0, 0, 639}, 640 * 480 * 3, false},          // stride below width
      {{640, 480, 480, 0, 0, -640}, 640 * 480 * 3, false},         // bottom-up
      {{640, 480, 480, 0, 0, 0}, 640 * 480 * 3, false},
      {{640, 480, 480, 8, 0, 640}, 640 * 480 * 3, false},          // crop pushes past stride
      {{640, 480, 480, 8, 0, 648}, 648 * 480 * 3 / 2, true},
      {{639, 480, 480, 0, 0, 639}, 640 * 480 * 3, false},          // last chroma pair cut off
      {{639, 480, 480, 0, 0, 640}, 640 * 480 * 3 / 2, true},
      {{640, 479, 479, 0, 0, 640}, 640 * 480 * 3, false},          // odd coded height
      {{640, 478, 480, 0, 4, 640}, 640 * 480 * 3, false},          // rows past coded height
      {{640, 476, 480, 0, 4, 640}, 640 * 480 * 3 / 2, true},
      {{640, 480, 480, -2, 0, 660}, 660 * 480 * 3, false},
      {{0, 480, 480, 0, 0, 640}, 640 * 480 * 3, false},
      {{1920, 1080, 1088, 0, 0, 1920}, 1920ull * 1088 * 3 / 2, true},
      {{1920, 1080, 1088, 0, 0, 1920}, 1920ull * 1080 * 3 / 2, false},
  };
  for (const auto& c : cases) {
    const auto& l = c.layout;
    EXPECT_EQ(vl::nv12LayoutFits(l, c.length), c.fits)
        << l.width << "x" << l.height << " coded " << l.codedHeight << " crop " << l.cropX << ","
        << l.cropY << " stride " << l.stride << " length " << c.length;
  }
}

TEST(Nv12Convert, LastChromaPairOfAnOddWidthStaysInsideTheBuffer) {
  // Stride 4, width 3: the last pixel's pair is bytes 2 and 3 of its row; nothing beyond.
  Nv12Layout l{3, 2, 2, 0, 0, 4};
  std::vector<std::uint8_t> nv12 = flatNv12(4, 2, 235, 128, 128);
  ASSERT_TRUE(vl::nv12LayoutFits(l, nv12.size()));
  std::vector<std::uint8_t> exact(nv12.begin(), nv12.end());  // ASan sees any overrun
  std::vector<std::uint8_t> out(3 * 2 * 4);
  vl::convertNv12ToBgra(exact.data(), l, ColourMatrix::Bt601, out.data());
  // Bytes 8 to 11 are the third pixel of the first row, the one that uses the last chroma pair: 8
  // is its blue, 11 its alpha.
  EXPECT_EQ(out[11], 255);
  EXPECT_EQ(out[8], 255);
}

}  // namespace

namespace {

// Every Y, U and V, both matrices: the fast row loops must give exactly the defined values.
TEST(Nv12Convert, EveryInputValueIsExact) {
  // One picture per V: row r has Y = r, the pixel pair i has U = i.
  Nv12Layout l{512, 256, 256, 0, 0, 512};
  // 256 luma rows and 128 chroma rows of 512 bytes. Luma is filled once, because only the chroma
  // changes from one V to the next.
  std::vector<std::uint8_t> nv12(512 * 256 * 3 / 2);
  std::vector<std::uint8_t> out(512 * 256 * 4);
  for (int r = 0; r < 256; ++r) {
    std::fill(nv12.begin() + r * 512, nv12.begin() + (r + 1) * 512, static_cast<std::uint8_t>(r));
  }
  for (int bt709 = 0; bt709 < 2; ++bt709) {
    const int kB = bt709 ? 541 : 516, kGv = bt709 ? 136 : 208, kGu = bt709 ? 55 : 100,
              kR = bt709 ? 459 : 409;
    for (int v = 0; v < 256; ++v) {
      for (int i = 0; i < 256; ++i) {
        // All 128 chroma rows get the same content, so each luma row, and with it each Y, meets
        // each U.
        for (int row = 0; row < 128; ++row) {
          nv12[512 * 256 + row * 512 + 2 * i] = static_cast<std::uint8_t>(i);
          nv12[512 * 256 + row * 512 + 2 * i + 1] = static_cast<std::uint8_t>(v);
        }
      }
      std::vector<std::uint8_t> baseline(out.size());
      vl::convertNv12ToBgra(nv12.data(), l, bt709 ? ColourMatrix::Bt709 : ColourMatrix::Bt601,
                            out.data());
      vl::convertNv12ToBgraBaseline(nv12.data(), l,
                                    bt709 ? ColourMatrix::Bt709 : ColourMatrix::Bt601,
                                    baseline.data());
      // Once both outputs are known to be equal, the loop below has to compare only one of them
      // with the formula.
      ASSERT_TRUE(baseline == out) << "V " << v;
      int wrong = 0;
      // The break below leaves only the inner loop; the test of wrong ends the outer one.
      for (int y = 0; y < 256 && wrong == 0; ++y) {
        const int C = 298 * (y - 16), E = v - 128;
        for (int u = 0; u < 256; ++u) {
          const int D = u - 128;
          auto clamp = [](int x) { return x < 0 ? 0 : x > 255 ? 255 : x; };
          // Column 2 * u is the first pixel of the pair holding U = u, and odd rows take the
          // second one, so both positions in a pair get checked. For y 3 and u 10 that is column
          // 21.
          const std::uint8_t* p = &out[(y * 512 + 2 * u + (y & 1)) * 4];
          if (p[0] != clamp((C + kB * D + 128) >> 8) ||
              p[1] != clamp((C - kGv * E - kGu * D + 128) >> 8) ||
              p[2] != clamp((C + kR * E + 128) >> 8) || p[3] != 255) {
            ADD_FAILURE() << "Y " << y << " U " << u << " V " << v << " bt709 " << bt709;
            ++wrong;
            break;
          }
        }
      }
      // Stops at the first bad V, which keeps a broken conversion from reporting a failure for
      // each of the 256 values.
      ASSERT_EQ(wrong, 0);
    }
  }
}

}  // namespace
