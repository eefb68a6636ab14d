#include "native/app/button_look.h"

namespace vl {

ButtonLook buttonLook(int id, bool connected, bool recording, bool highContrast, bool enabled, bool pressed,
                      bool cursorInside) {
  ButtonLook look;
  const bool hover = enabled && cursorInside;
  look.glyph = id == 200 ? (connected ? 1 : 0) : id == 202 ? 4 : (recording ? 3 : 2);
  if (id == 200 && !connected && !highContrast && enabled) {
    look.fill = pressed ? ButtonFill::AccentPressed : hover ? ButtonFill::AccentHover : ButtonFill::AccentNormal;
    look.text = ButtonText::White;
    return look;
  }
  look.fill = !enabled ? ButtonFill::ThemedDisabled
              : pressed ? ButtonFill::ThemedPressed
              : hover   ? ButtonFill::ThemedHot
                        : ButtonFill::ThemedNormal;
  look.text = enabled ? ButtonText::Normal : ButtonText::Muted;
  return look;
}

}  // namespace vl
