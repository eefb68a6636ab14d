// Light, dark or high contrast: the look chosen from the appearance setting, the Windows app
// theme and the high-contrast flag, with its colours and the controls' visual-style name.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace vl {

// A colour as Windows' COLORREF holds it: 0x00BBGGRR.
constexpr uint32_t colour(uint8_t red, uint8_t green, uint8_t blue) {
  return static_cast<uint32_t>(red) | (static_cast<uint32_t>(green) << 8) | (static_cast<uint32_t>(blue) << 16);
}

struct Palette {
  uint32_t background = 0;  // window background
  uint32_t surface = 0;     // panel and control background
  uint32_t text = 0;
  uint32_t muted = 0;       // secondary text
  friend bool operator==(const Palette&, const Palette&) = default;
};

struct Appearance {
  bool dark = false;
  bool highContrast = false;
  Palette palette;
  std::wstring_view theme;  // visual-style name for every control; empty in high contrast
};

// `appsUseLightTheme`: the Windows value, nothing when it cannot be read (light). In high
// contrast the system's window and window-text colours replace the palette; dark still follows
// the setting and Windows (the title bar uses it).
Appearance chooseAppearance(int setting, std::optional<uint32_t> appsUseLightTheme, bool highContrast,
                            uint32_t systemWindow, uint32_t systemWindowText);

}  // namespace vl
