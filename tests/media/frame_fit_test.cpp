/*
 * Checks how vl::fitFrame copies a picture into a buffer of another size: cut at the right and
 * bottom, or filled up with opaque black.
 */
#include <gtest/gtest.h>

#include "native/media/frame_fit.h"

namespace {

// Blue and green hold the pixel's index, low byte first, so a copied pixel tells where it came
// from. The constant 7 tells pixel 0 from black fill.
vl::FrameSnapshot numbered(int width, int height) {
  vl::FrameSnapshot f;
  f.width = width;
  f.height = height;
  for (int i = 0; i < width * height; ++i) {
    f.bgra.insert(f.bgra.end(), {std::uint8_t(i), std::uint8_t(i >> 8), 7, 255});
  }
  return f;
}

std::array<int, 4> pixel(const std::vector<std::uint8_t>& p, std::uint32_t width, int x, int y) {
  const std::uint8_t* q = &p[(y * width + x) * 4];
  return {q[0], q[1], q[2], q[3]};
}

TEST(FrameFit, KeepsTheTopLeftAndFillsTheRestWithBlack) {
  const auto small = numbered(3, 2);
  const auto grown = vl::fitFrame(small, 4, 3);
  ASSERT_EQ(grown.size(), 4u * 3 * 4);
  // Column 2 of row 1 in a 3 pixel wide source is 1 * 3 + 2 = 5.
  EXPECT_EQ(pixel(grown, 4, 2, 1), (std::array<int, 4>{5, 0, 7, 255}));
  EXPECT_EQ(pixel(grown, 4, 3, 0), (std::array<int, 4>{0, 0, 0, 255}));
  EXPECT_EQ(pixel(grown, 4, 0, 2), (std::array<int, 4>{0, 0, 0, 255}));

  const auto large = numbered(5, 4);
  const auto shrunk = vl::fitFrame(large, 2, 2);
  ASSERT_EQ(shrunk.size(), 2u * 2 * 4);
  EXPECT_EQ(pixel(shrunk, 2, 1, 1), (std::array<int, 4>{6, 0, 7, 255}));
}

TEST(FrameFit, APictureShorterThanItsSizeIsNotRead) {
  auto broken = numbered(4, 4);
  // 10 bytes instead of 4 * 4 * 4 = 64. Copying the start anyway would give a red value of 7 at
  // pixel 0.
  broken.bgra.resize(10);
  const auto out = vl::fitFrame(broken, 4, 4);
  EXPECT_EQ(pixel(out, 4, 0, 0), (std::array<int, 4>{0, 0, 0, 255}));
}

}  // namespace
