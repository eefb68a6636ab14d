/*
 * Checks how a camera frame is fitted into the 1280x720 mailbox picture with its shape kept, where
 * the uncovered rows or columns become zero bytes. The tests first pin the fit itself and the test
 * for a complete frame, then compare single pixels of drawLetterboxPlain with source positions
 * worked out by hand. That plain draw then serves as the reference for CameraLetterbox::draw,
 * which must give the same bytes over a long list of sizes. The input is repeatable noise, so a
 * pixel taken from the wrong place is very likely to show.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "native/media/camera_letterbox.h"
#include "native/media/camera_mailbox_format.h"

namespace {

using vl::LetterboxFit;

vl::FrameSnapshot randomFrame(int width, int height, unsigned seed) {
  vl::FrameSnapshot f;
  f.width = width;
  f.height = height;
  f.bgra.resize(static_cast<std::size_t>(width) * height * 4);
  // xorshift, one word per pixel; no byte is ever zero.
  std::uint32_t state = seed * 2654435761u + 1;
  for (std::size_t i = 0; i < f.bgra.size(); i += 4) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    // Setting the low bit of each byte means a picture pixel cannot equal kZero, so the bar checks
    // can tell picture from bar.
    const std::uint32_t word = state | 0x01010101u;
    std::memcpy(&f.bgra[i], &word, 4);
  }
  return f;
}

std::array<std::uint8_t, 4> at(const std::vector<std::uint8_t>& pixels, int row, int col) {
  const std::uint8_t* p = &pixels[(static_cast<std::size_t>(row) * vl::mailbox::kWidth + col) * 4];
  return {p[0], p[1], p[2], p[3]};
}

std::array<std::uint8_t, 4> source(const vl::FrameSnapshot& f, int row, int col) {
  const std::uint8_t* p = &f.bgra[(static_cast<std::size_t>(row) * f.width + col) * 4];
  return {p[0], p[1], p[2], p[3]};
}

constexpr std::array<std::uint8_t, 4> kZero = {0, 0, 0, 0};

std::vector<std::uint8_t> plain(const vl::FrameSnapshot& f) {
  // Starting from 0xAB rather than zero makes the bar checks prove that the draw itself writes the
  // zeros.
  std::vector<std::uint8_t> pixels(vl::mailbox::kPixelsSize, 0xAB);
  vl::drawLetterboxPlain(f, pixels.data());
  return pixels;
}

struct FitCase {
  int width, height;
  LetterboxFit fit;
};

// A fit reads as rows, columns, top, left. For 640x480 the height limits: 640 * 720 / 480 = 960
// columns, with (1280 - 960) / 2 = 160 to the left. Fractions are dropped: 4000x10 gives 10 * 1280
// / 4000 = 3.2, so 3 rows, and a top of 717 / 2 = 358.
TEST(CameraLetterbox, FitTable) {
  const FitCase cases[] = {
      {1280, 720, {720, 1280, 0, 0}},
      {1920, 1080, {720, 1280, 0, 0}},
      {640, 480, {720, 960, 0, 160}},
      {1, 1, {720, 720, 0, 280}},
      {4000, 10, {3, 1280, 358, 0}},
      {3120, 1756, {720, 1279, 0, 0}},
      // Exactly 16:9: the whole picture, no transparent line on either side.
      {624, 351, {720, 1280, 0, 0}},
      {1232, 693, {720, 1280, 0, 0}},
      {2144, 1206, {720, 1280, 0, 0}},
      {720, 1280, {720, 405, 0, 437}},
      {1, 100000, {720, 1, 0, 639}},     // raised to one column
      {100000, 1, {1, 1280, 359, 0}},    // raised to one row
      {2147483647, 1, {1, 1280, 359, 0}},
      {1, 2147483647, {720, 1, 0, 639}},
      {46341, 46341, {720, 720, 0, 280}},
  };
  for (const FitCase& c : cases) {
    EXPECT_EQ(vl::letterboxFit(c.width, c.height), c.fit) << c.width << "x" << c.height;
  }
}

TEST(CameraLetterbox, EveryExactSixteenByNineFillsThePicture) {
  for (int k = 1; k <= 256; ++k) {
    // A fit that rounded the scale before multiplying could lose a row or column at some k.
    EXPECT_EQ(vl::letterboxFit(16 * k, 9 * k), (LetterboxFit{720, 1280, 0, 0})) << k;
  }
}

TEST(CameraLetterbox, OnlyWholeFramesAreDrawn) {
  vl::FrameSnapshot f = randomFrame(4, 3, 1);
  EXPECT_TRUE(vl::letterboxable(f));
  f.bgra.pop_back();
  EXPECT_FALSE(vl::letterboxable(f));
  f.bgra.resize(4 * 3 * 4 + 4);
  EXPECT_FALSE(vl::letterboxable(f));
  for (auto size : {std::pair{0, 3}, {4, 0}, {-4, -3}, {-4, 3}}) {
    // The pair -4 x -3 multiplies to 12 pixels, which matches the 48 bytes, so a check of the byte
    // count alone would accept it.
    vl::FrameSnapshot g = f;
    g.width = size.first;
    g.height = size.second;
    g.bgra.resize(48);
    EXPECT_FALSE(vl::letterboxable(g)) << size.first << "x" << size.second;
  }
  // 46341 x 46341 x 4 wraps to 18532 in 32 bits.
  vl::FrameSnapshot huge;
  huge.width = 46341;
  huge.height = 46341;
  huge.bgra.resize(18532);
  EXPECT_FALSE(vl::letterboxable(huge));
}

TEST(CameraLetterbox, SameSizeIsCopiedByteForByte) {
  const auto f = randomFrame(1280, 720, 2);
  const auto pixels = plain(f);
  // The scale is 1 and there are no bars, so even the buffer sizes agree: 1280 * 720 * 4 bytes.
  EXPECT_EQ(pixels, f.bgra);
}

TEST(CameraLetterbox, PillarboxedFrameSamplesNearestAndLeavesZeroBars) {
  const auto f = randomFrame(640, 480, 3);
  const auto pixels = plain(f);
  // The source position is the offset inside the picture times 480 / 720, rounded down: offset 1
  // gives 0.67, so 0, and offset 2 gives 1.33, so 1.
  EXPECT_EQ(at(pixels, 0, 160), source(f, 0, 0));
  EXPECT_EQ(at(pixels, 1, 161), source(f, 0, 0));
  EXPECT_EQ(at(pixels, 2, 162), source(f, 1, 1));
  EXPECT_EQ(at(pixels, 719, 1119), source(f, 479, 639));
  // Row 300 * 480 / 720 = 200, and column (700 - 160) * 640 / 960 = 360.
  EXPECT_EQ(at(pixels, 300, 700), source(f, 200, 360));
  for (int row : {0, 400, 719}) {
    EXPECT_EQ(at(pixels, row, 0), kZero);
    EXPECT_EQ(at(pixels, row, 159), kZero);
    EXPECT_EQ(at(pixels, row, 1120), kZero);
    EXPECT_EQ(at(pixels, row, 1279), kZero);
  }
}

TEST(CameraLetterbox, DownscaledAndLetterboxedFramesNeverReadPastTheirEdge) {
  const auto full = randomFrame(1920, 1080, 4);
  const auto scaled = plain(full);
  EXPECT_EQ(at(scaled, 1, 1), source(full, 1, 1));
  // 719 * 1.5 = 1078.5 and 1279 * 1.5 = 1918.5, both rounded down and inside the frame.
  EXPECT_EQ(at(scaled, 719, 1279), source(full, 1078, 1918));

  const auto wide = randomFrame(4000, 10, 5);
  const auto bars = plain(wide);
  EXPECT_EQ(at(bars, 357, 0), kZero);
  EXPECT_EQ(at(bars, 358, 0), source(wide, 0, 0));
  // The second of three picture rows: 1 * 10 / 3 gives row 3, and 1279 * 4000 / 1280 = 3996.9
  // gives column 3996.
  EXPECT_EQ(at(bars, 359, 1279), source(wide, 3, 3996));
  EXPECT_EQ(at(bars, 360, 640), source(wide, 6, 2000));
  EXPECT_EQ(at(bars, 361, 0), kZero);

  const auto one = randomFrame(1, 1, 6);
  const auto square = plain(one);
  EXPECT_EQ(at(square, 0, 279), kZero);
  EXPECT_EQ(at(square, 0, 280), source(one, 0, 0));
  EXPECT_EQ(at(square, 719, 999), source(one, 0, 0));
  EXPECT_EQ(at(square, 719, 1000), kZero);

  const auto odd = randomFrame(3120, 1756, 7);
  const auto lastColumn = plain(odd);
  EXPECT_EQ(at(lastColumn, 0, 0), source(odd, 0, 0));
  EXPECT_EQ(at(lastColumn, 719, 1278), source(odd, 1753, 3117));
  // The fit is 1279 columns wide and the spare column cannot be split, so it stays on the right as
  // a bar.
  EXPECT_EQ(at(lastColumn, 300, 1279), kZero);
}

TEST(CameraLetterbox, FastDrawGivesThePlainBytes) {
  const std::pair<int, int> sizes[] = {
      {1, 1},      {1, 2},      {1, 719},    {1, 720},    {1, 721},    {1, 5000},
      {2, 1},      {719, 1},    {1280, 1},   {1281, 1},   {5000, 1},   {2, 2},
      {3, 17},     {17, 3},     {16, 9},     {100, 100},  {176, 144},  {320, 240},
      {640, 480},  {624, 351},  {720, 1280}, {800, 1280}, {960, 720},  {1024, 768},
      {1232, 693}, {1279, 719}, {1279, 720}, {1280, 719}, {1280, 720}, {1281, 720},
      {1280, 721}, {1281, 721}, {1280, 800}, {1366, 768}, {1440, 900}, {1920, 1080},
      {1920, 1200}, {2048, 1536}, {2144, 1206}, {2560, 1440}, {3120, 1756}, {1200, 1920},
      {4000, 10},  {10, 4000},  {7, 719},    {719, 7},    {1919, 1081}, {641, 359},
      {2880, 1600}, {1832, 1920}, {1600, 2880}, {1600, 900},  // column periods 1 to 4 and longer
  };
  vl::CameraLetterbox letterbox;  // one object across sizes, as in the application
  unsigned seed = 10;
  for (const auto& [width, height] : sizes) {
    const auto f = randomFrame(width, height, ++seed);
    // The fill differs from the 0xAB in plain(), so a byte that both draws left unwritten would
    // still fail the comparison.
    std::vector<std::uint8_t> fast(vl::mailbox::kPixelsSize, 0xCD);
    letterbox.draw(f, fast.data());
    EXPECT_TRUE(fast == plain(f)) << width << "x" << height;
  }
  // The same size again after another: the column map is not stale.
  const auto again = randomFrame(640, 480, 99);
  std::vector<std::uint8_t> fast(vl::mailbox::kPixelsSize, 0xCD);
  letterbox.draw(again, fast.data());
  EXPECT_TRUE(fast == plain(again));
}

}  // namespace
