#include "native/app/appearance_choice.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using vl::colour;

const vl::Palette kLight{colour(246, 247, 249), colour(255, 255, 255), colour(25, 31, 40), colour(100, 110, 123)};
const vl::Palette kDark{colour(24, 28, 34), colour(31, 36, 43), colour(235, 239, 245), colour(161, 174, 188)};
const uint32_t kSystemWindow = colour(0, 0, 0);
const uint32_t kSystemText = colour(255, 255, 0);
const vl::Palette kContrast{kSystemWindow, kSystemWindow, kSystemText, kSystemText};

struct LookCase {
  const char* name;
  int setting;
  std::optional<uint32_t> appsUseLightTheme;
  bool highContrast;
  bool dark;
  vl::Palette palette;
  const wchar_t* theme;
};

class Choice : public testing::TestWithParam<LookCase> {};

TEST_P(Choice, FromSettingWindowsAndHighContrast) {
  const LookCase& c = GetParam();
  const vl::Appearance a = vl::chooseAppearance(c.setting, c.appsUseLightTheme, c.highContrast, kSystemWindow, kSystemText);
  EXPECT_EQ(a.dark, c.dark);
  EXPECT_EQ(a.highContrast, c.highContrast);
  EXPECT_EQ(a.palette, c.palette);
  EXPECT_EQ(a.theme, std::wstring_view(c.theme));
}

INSTANTIATE_TEST_SUITE_P(
    Table, Choice,
    testing::Values(LookCase{"windows_light", 0, 1u, false, false, kLight, L"Explorer"},
                    LookCase{"windows_dark", 0, 0u, false, true, kDark, L"DarkMode_Explorer"},
                    LookCase{"windows_unreadable_is_light", 0, std::nullopt, false, false, kLight, L"Explorer"},
                    LookCase{"windows_odd_value_is_light", 0, 2u, false, false, kLight, L"Explorer"},
                    LookCase{"light_whatever_windows_says", 1, 0u, false, false, kLight, L"Explorer"},
                    LookCase{"dark_whatever_windows_says", 2, 1u, false, true, kDark, L"DarkMode_Explorer"},
                    LookCase{"dark_without_windows_value", 2, std::nullopt, false, true, kDark, L"DarkMode_Explorer"},
                    LookCase{"high_contrast_keeps_dark_flag", 2, 1u, true, true, kContrast, L""},
                    LookCase{"high_contrast_light", 0, 1u, true, false, kContrast, L""}),
    [](const testing::TestParamInfo<LookCase>& info) { return std::string(info.param.name); });

TEST(Colour, IsLaidOutAsColorref) { EXPECT_EQ(colour(0x12, 0x34, 0x56), 0x00563412u); }

}  // namespace
