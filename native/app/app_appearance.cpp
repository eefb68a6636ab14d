// Light, dark or high contrast for the window and its controls, and the interface fonts.
#include "native/app/app.h"

#include <dwmapi.h>
#include <uxtheme.h>

#include <optional>
#include <string>

#include "common/windows_gaps.h"
#include "native/app/appearance_choice.h"
#include "native/app/window_layout.h"

namespace vl {
namespace {

// The Windows app theme: 0 dark apps, 1 light; nothing when it cannot be read.
std::optional<uint32_t> appsUseLightTheme() {
  DWORD value = 0;
  DWORD size = sizeof(value);
  // RRF_RT_REG_DWORD makes the read fail for a value of another type, so a malformed entry gives
  // nullopt just as a missing one does.
  if (RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                   L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &value, &size) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  return value;
}

bool highContrastOn() {
  HIGHCONTRASTW contrast{};
  // Windows checks cbSize before filling the structure, so it must be set first. A failed call
  // counts as high contrast off.
  contrast.cbSize = sizeof(contrast);
  return SystemParametersInfoW(SPI_GETHIGHCONTRAST, sizeof(contrast), &contrast, 0) != FALSE &&
         (contrast.dwFlags & HCF_HIGHCONTRASTON) != 0;
}

// The negative height asks for a character height rather than a cell height, which would include
// internal leading. The caller owns the returned font and must delete it.
HFONT uiFont(int size, int weight, int dpi) {
  return CreateFontW(-scaled(size, dpi), 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                     CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH | FF_DONTCARE, L"Segoe UI");
}

}  // namespace

// Runs at the end of onCreate and again from readSettings when the choice differs from
// appliedAppearance. Only controls already in the list get the new theme.
void App::applyAppearance() {
  const Appearance look = chooseAppearance(settings.appearance, appsUseLightTheme(), highContrastOn(),
                                           GetSysColor(COLOR_WINDOW), GetSysColor(COLOR_WINDOWTEXT));
  dark = look.dark;
  highContrast = look.highContrast;
  background = look.palette.background;
  surface = look.palette.surface;
  text = look.palette.text;
  muted = look.palette.muted;
  appliedAppearance = settings.appearance;

  // onCreate has already made a first pair of brushes, so each call must free the old pair or leak
  // two GDI objects.
  if (backgroundBrush != nullptr) {
    DeleteObject(backgroundBrush);
  }
  if (surfaceBrush != nullptr) {
    DeleteObject(surfaceBrush);
  }
  backgroundBrush = CreateSolidBrush(background);
  surfaceBrush = CreateSolidBrush(surface);

  const BOOL darkTitle = dark ? TRUE : FALSE;
  DwmSetWindowAttribute(window, DWMWA_USE_IMMERSIVE_DARK_MODE, &darkTitle, sizeof(darkTitle));
  const std::wstring theme(look.theme);
  for (const Control& c : controls) {
    SetWindowTheme(c.hwnd, theme.c_str(), nullptr);
  }
  // Children are not invalidated along with their parent by default, hence RDW_ALLCHILDREN;
  // RDW_ERASE has backgrounds repainted too.
  RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

void App::createFonts() {
  // The old fonts stay alive until every control has its replacement, because WM_SETFONT does not
  // copy the font. On the first call, from onCreate, the control list is empty.
  HFONT oldFont = font;
  HFONT oldTitle = titleFont;
  HFONT oldSmall = smallFont;
  font = uiFont(14, 400, dpi);
  titleFont = uiFont(24, 600, dpi);
  smallFont = uiFont(12, 400, dpi);
  for (const Control& c : controls) {
    // Id 0 marks the labels made by addLabel, which use the small font.
    SendMessageW(c.hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(c.id == 0 ? smallFont : font), TRUE);
  }
  for (HFONT old : {oldFont, oldTitle, oldSmall}) {
    if (old != nullptr) {
      DeleteObject(old);
    }
  }
}

}  // namespace vl
