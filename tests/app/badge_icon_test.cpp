// The badge icons as Windows draws them, read back pixel by pixel.
#include "native/app/badge_icon.h"

#include <gtest/gtest.h>
#include <objbase.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
namespace Gdiplus {
using std::max;
using std::min;
}  // namespace Gdiplus
#include <gdiplus.h>

#include "app/icon_pixels.h"

namespace {

using vl::test::iconPixels;

// Opaque ARGB values with alpha 0xFF in the top byte. A probe that uses one of these is compared
// on all four channels.
constexpr uint32_t kGreen = 0xFF28B493;
constexpr uint32_t kRed = 0xFFE53935;
constexpr uint32_t kBlue = 0xFF2050C0;  // the test's application icon
constexpr uint32_t kClear = 0;          // any colour with alpha 0

struct Probe {
  int x;
  int y;
  uint32_t argb;
};

// One drawing request and the pixels to check in its result. The name also becomes the gtest case
// suffix and the PNG file name, so it must be unique and made of letters, digits and underscores.
struct BadgeCase {
  const char* name;
  int size;
  bool live;
  bool recording;
  bool overlay;
  std::vector<Probe> probes;
};

class BadgeIcon : public testing::TestWithParam<BadgeCase> {
 protected:
  // GDI+ works only between its startup and shutdown, so it is started once for the whole suite
  // and the token is kept for the teardown, which undoes both steps in reverse order.
  static void SetUpTestSuite() {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    Gdiplus::GdiplusStartupInput input;
    ASSERT_EQ(Gdiplus::GdiplusStartup(&token_, &input, nullptr), Gdiplus::Ok);
  }
  static void TearDownTestSuite() {
    Gdiplus::GdiplusShutdown(token_);
    CoUninitialize();
  }
  static ULONG_PTR token_;
};

ULONG_PTR BadgeIcon::token_ = 0;

TEST_P(BadgeIcon, DotsAndBackgroundReadBack) {
  const BadgeCase& c = GetParam();
  HICON background = vl::test::solidIcon(32, kBlue);
  ASSERT_NE(background, nullptr);
  HICON icon = vl::drawBadgeIcon(background, c.size, c.live, c.recording, c.overlay);
  // Both handles are destroyed before the assertions that follow, because a failing ASSERT returns
  // at once and would leak them.
  DestroyIcon(background);
  ASSERT_NE(icon, nullptr);
  const auto pixels = iconPixels(icon);
  DestroyIcon(icon);
  // The size is asserted before the probes index the pixels: (23,0) in window24_both is the last
  // column of a 24 pixel icon.
  ASSERT_EQ(pixels.width, c.size);
  ASSERT_EQ(pixels.height, c.size);
  for (const auto& p : c.probes) {
    const uint32_t got = pixels.at(p.x, p.y);
    // Shifting by 24 leaves only the alpha byte. Colour under zero alpha is invisible, so whatever
    // it holds is accepted.
    if (p.argb == kClear) {
      EXPECT_EQ(got >> 24, 0u) << "(" << p.x << "," << p.y << ") " << std::hex << got;
    } else {
      // An exact match with no tolerance for blended edges, so a probe has to sit on a solid area
      // such as the centre of a dot.
      EXPECT_EQ(got, p.argb) << "(" << p.x << "," << p.y << ") " << std::hex << got;
    }
  }
  // Failed probes do not stop the case, so a wrongly drawn icon is still saved for viewing when
  // the variable is set.
  if (const char* dir = std::getenv("VL_BINARY_DIR")) {
    const auto folder = std::filesystem::path(dir) / "tests/app/badge-icons";
    std::filesystem::create_directories(folder);
    // Integer division gives 16 for size 16, 10 for 24, 8 for 32 and 5 for 48.
    vl::test::saveIconPicture(pixels, 256 / c.size, folder / (std::string(c.name) + ".png"));
  }
}

// Centres: overlay 32 live (10,21), recording (21,21); window 32 (7,24) and (24,24); window 16
// (3,12) and (12,12); window 24 (5,18) and (18,18); window 48 (11,36) and (36,36).
INSTANTIATE_TEST_SUITE_P(
    Icons, BadgeIcon,
    testing::Values(
        BadgeCase{"overlay_both", 32, true, true, true,
                  {{10, 21, kGreen}, {21, 21, kRed}, {16, 21, kRed}, {0, 0, kClear}, {31, 0, kClear},
                   {16, 4, kClear}, {31, 31, kClear}}},
        BadgeCase{"overlay_live", 32, true, false, true, {{10, 21, kGreen}, {24, 21, kClear}, {0, 0, kClear}}},
        BadgeCase{"overlay_recording", 32, false, true, true, {{21, 21, kRed}, {6, 21, kClear}}},
        BadgeCase{"window32_live", 32, true, false, false,
                  {{7, 24, kGreen}, {24, 24, kBlue}, {0, 0, kBlue}, {31, 0, kBlue}, {16, 8, kBlue}}},
        BadgeCase{"window32_both", 32, true, true, false, {{7, 24, kGreen}, {24, 24, kRed}, {0, 0, kBlue}}},
        BadgeCase{"window16_recording", 16, false, true, false, {{12, 12, kRed}, {3, 12, kBlue}, {0, 0, kBlue}}},
        BadgeCase{"window24_both", 24, true, true, false, {{5, 18, kGreen}, {18, 18, kRed}, {23, 0, kBlue}}},
        BadgeCase{"window48_both", 48, true, true, false,
                  {{11, 36, kGreen}, {36, 36, kRed}, {0, 0, kBlue}, {40, 4, kBlue}}}),
    [](const testing::TestParamInfo<BadgeCase>& info) { return std::string(info.param.name); });

}  // namespace
