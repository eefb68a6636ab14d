// How the owner-drawn Stream, Record and Screenshot buttons look in a given state.
#pragma once

namespace vl {

enum class ButtonFill {
  AccentNormal,    // the accent colours: Stream while not connected, enabled, no high contrast
  AccentHover,
  AccentPressed,
  ThemedNormal,    // the visual style's push button (a plain frame without a theme)
  ThemedHot,
  ThemedPressed,
  ThemedDisabled,
};

enum class ButtonText { White, Normal, Muted };

// Glyph kinds: 0 play, 1 stop, 2 record, 3 stop recording, 4 camera.
struct ButtonLook {
  ButtonFill fill = ButtonFill::ThemedNormal;
  ButtonText text = ButtonText::Normal;
  int glyph = 0;
  bool operator==(const ButtonLook&) const = default;
};

// id: 200 Stream, 201 Record, 202 Screenshot. Pressed wins over hover, and hover needs the
// button enabled and the cursor inside it.
ButtonLook buttonLook(int id, bool connected, bool recording, bool highContrast, bool enabled, bool pressed,
                      bool cursorInside);

}  // namespace vl
