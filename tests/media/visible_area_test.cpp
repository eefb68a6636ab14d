/*
 * Checks which rectangle of a coded picture is shown, and how an aperture is read from a 16-byte
 * blob. An aperture counts only when its size is positive, its offsets are not negative and it
 * ends inside the coded picture. One that fails is dropped whole rather than clamped, which gives
 * the full coded size at offset 0, 0.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "native/media/visible_area.h"

namespace {

TEST(VisibleArea, ApertureThatFitsCropsOtherwiseWholePicture) {
  struct Case {
    std::uint32_t codedWidth, codedHeight;
    std::optional<vl::Aperture> aperture;
    std::uint32_t width, height;
    std::int32_t cropX, cropY;
  } cases[] = {
      {1920, 1088, vl::Aperture{0, 0, 1920, 1080}, 1920, 1080, 0, 0},
      {1920, 1088, std::nullopt, 1920, 1088, 0, 0},
      {1920, 1088, vl::Aperture{0, 0, 1920, 1090}, 1920, 1088, 0, 0},   // too tall
      {1920, 1088, vl::Aperture{8, 4, 1912, 1080}, 1912, 1080, 8, 4},
      {1920, 1088, vl::Aperture{9, 0, 1912, 1080}, 1920, 1088, 0, 0},   // right edge outside
      {1920, 1088, vl::Aperture{-1, 0, 100, 100}, 1920, 1088, 0, 0},
      {1920, 1088, vl::Aperture{0, 0, 0, 1080}, 1920, 1088, 0, 0},
      {1920, 1088, vl::Aperture{0, 0, 1920, -5}, 1920, 1088, 0, 0},
      {1280, 720, vl::Aperture{0, 0, 1280, 720}, 1280, 720, 0, 0},
  };
  // Offset plus size decides the fit: 8 + 1912 = 1920 is accepted, while 9 + 1912 = 1921 loses the
  // crop on both axes.
  for (const auto& c : cases) {
    const vl::VisibleArea a = vl::chooseVisibleArea(c.codedWidth, c.codedHeight, c.aperture);
    EXPECT_EQ(a.width, c.width);
    EXPECT_EQ(a.height, c.height);
    EXPECT_EQ(a.cropX, c.cropX);
    EXPECT_EQ(a.cropY, c.cropY);
  }
}

TEST(VisibleArea, ReadsTheIntegerPartsOfAVideoAreaBlob) {
  // OffsetX fract 0x8000 value 8, OffsetY fract 0 value -2, cx 1912, cy 1080.
  const std::uint8_t blob[16] = {0x00, 0x80, 8, 0, 0, 0, 0xFE, 0xFF,
                                 0x78, 0x07, 0, 0, 0x38, 0x04, 0, 0};
  // Fields are little-endian: 0xFE 0xFF is the signed value -2, and 0x78 0x07 is 0x0778, or 1912.
  // The fraction 0x8000 is one half and is dropped, so 8.5 reads as 8.
  const auto a = vl::parseVideoArea(blob, sizeof blob);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->offsetX, 8);
  EXPECT_EQ(a->offsetY, -2);
  EXPECT_EQ(a->width, 1912);
  EXPECT_EQ(a->height, 1080);
  EXPECT_FALSE(vl::parseVideoArea(blob, 15));
  EXPECT_FALSE(vl::parseVideoArea(nullptr, 16));
}

}  // namespace
