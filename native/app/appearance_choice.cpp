#include "native/app/appearance_choice.h"

namespace vl {

Appearance chooseAppearance(int setting, std::optional<uint32_t> appsUseLightTheme, bool highContrast,
                            uint32_t systemWindow, uint32_t systemWindowText) {
  Appearance look;
  look.dark = setting == 2 || (setting == 0 && appsUseLightTheme.value_or(1) == 0);
  look.highContrast = highContrast;
  if (highContrast) {
    look.palette = {systemWindow, systemWindow, systemWindowText, systemWindowText};
    look.theme = L"";
  } else if (look.dark) {
    look.palette = {colour(24, 28, 34), colour(31, 36, 43), colour(235, 239, 245), colour(161, 174, 188)};
    look.theme = L"DarkMode_Explorer";
  } else {
    look.palette = {colour(246, 247, 249), colour(255, 255, 255), colour(25, 31, 40), colour(100, 110, 123)};
    look.theme = L"Explorer";
  }
  return look;
}

}  // namespace vl
