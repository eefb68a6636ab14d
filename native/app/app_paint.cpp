// What the window draws itself: the background with logo, title, tagline and status line, the
// three owner-drawn buttons with their glyphs, and the preview.
#include <windows.h>
// windows.h first.
#include <commctrl.h>
#include <objidl.h>
// objidl.h (PROPID) before gdiplus.h.
#include <gdiplus.h>
#include <uxtheme.h>
#include <vsstyle.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "native/app/app.h"
#include "native/app/button_look.h"
#include "native/app/preview_fit.h"
#include "native/app/recording_line.h"

namespace vl {
namespace {

// BeginPaint and EndPaint of one WM_PAINT, also when drawing throws.
class PaintScope {
 public:
  // BeginPaint is called in the body because dc is declared before ps_: in the initializer list it
  // would run first, and ps_{} would then wipe what it had filled in.
  explicit PaintScope(HWND hwnd) : hwnd_(hwnd) { dc = BeginPaint(hwnd, &ps_); }
  ~PaintScope() { EndPaint(hwnd_, &ps_); }
  PaintScope(const PaintScope&) = delete;
  PaintScope& operator=(const PaintScope&) = delete;
  HDC dc;

 private:
  HWND hwnd_;
  PAINTSTRUCT ps_{};
};

// The button theme opened for one owner draw, closed when the draw ends.
class ThemeHandle {
 public:
  // OpenThemeData gives null when visual styles are off. The handle then stays null, and
  // drawButton falls back to the classic frame.
  ThemeHandle(HWND hwnd, const wchar_t* classes) : theme(OpenThemeData(hwnd, classes)) {}
  ~ThemeHandle() {
    if (theme != nullptr) CloseThemeData(theme);
  }
  ThemeHandle(const ThemeHandle&) = delete;
  ThemeHandle& operator=(const ThemeHandle&) = delete;
  HTHEME theme;
};

// Selects a GDI object into a device context for one scope.
class Selected {
 public:
  // A null object selects nothing and leaves old_ null, so the destructor has nothing to restore.
  // The object must outlive this scope, because GDI cannot delete one that is still selected.
  Selected(HDC dc, HGDIOBJ object) : dc_(dc), old_(object != nullptr ? SelectObject(dc, object) : nullptr) {}
  ~Selected() {
    if (old_ != nullptr) SelectObject(dc_, old_);
  }
  Selected(const Selected&) = delete;
  Selected& operator=(const Selected&) = delete;

 private:
  HDC dc_;
  HGDIOBJ old_;
};

// The three accents darken from idle through hover to pressed, and drawButton uses them under
// white text.
constexpr COLORREF kAccent = RGB(0, 116, 107);
constexpr COLORREF kAccentHover = RGB(0, 101, 93);
constexpr COLORREF kAccentPressed = RGB(0, 88, 82);
constexpr COLORREF kIdleHeadline = RGB(225, 229, 236);
constexpr COLORREF kIdleHint = RGB(150, 160, 176);

// COLORREF keeps red in its low byte and has no alpha, while GDI+ wants ARGB, so the channels are
// passed one by one. RGB(0, 116, 107) becomes 0xFF00746B.
Gdiplus::Color opaque(COLORREF colour) {
  return Gdiplus::Color(255, GetRValue(colour), GetGValue(colour), GetBValue(colour));
}

// Fills other than the three named here, the accent ones included, map to the normal push button
// state.
int themeState(ButtonFill fill) {
  switch (fill) {
    case ButtonFill::ThemedDisabled: return PBS_DISABLED;
    case ButtonFill::ThemedPressed: return PBS_PRESSED;
    case ButtonFill::ThemedHot: return PBS_HOT;
    default: return PBS_NORMAL;
  }
}

}  // namespace

void App::paint() {
  // Turns lengths given for 96 dpi into pixels, rounded to the nearest: at 144 dpi, s(24) is 36.
  auto s = [this](int value) { return MulDiv(value, dpi, 96); };
  PaintScope scope(window);
  HDC dc = scope.dc;
  RECT client{};
  GetClientRect(window, &client);
  FillRect(dc, &client, backgroundBrush);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, text);
  // Full screen still gets its background filled above, but no logo, texts or status line.
  if (fullScreen) return;

  {
    // The block destroys the Graphics object before plain GDI writes text to the same device
    // context.
    Gdiplus::Graphics graphics(dc);
    graphics.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
    // The transform scales the pen too, so its width of 2 becomes 3 pixels at 144 dpi and the
    // coordinates below can stay in 96 dpi units.
    graphics.ScaleTransform(dpi / 96.0f, dpi / 96.0f);
    // The lighter green is for the dark theme only. High contrast takes the darker accent even
    // when dark is set.
    Gdiplus::Pen pen(Gdiplus::Color(dark && !highContrast ? 0xFF54C2A8 : 0xFF00746B), 2.0f);
    pen.SetStartCap(Gdiplus::LineCapRound);
    pen.SetEndCap(Gdiplus::LineCapRound);
    pen.SetLineJoin(Gdiplus::LineJoinRound);
    // Four corner brackets framing 25..43 x 22..40 like a viewfinder.
    const Gdiplus::Point brackets[4][3] = {{{25, 28}, {25, 22}, {31, 22}},
                                           {{43, 28}, {43, 22}, {37, 22}},
                                           {{25, 34}, {25, 40}, {31, 40}},
                                           {{43, 34}, {43, 40}, {37, 40}}};
    for (const auto& bracket : brackets) graphics.DrawLines(&pen, bracket, 3);
  }

  {
    // The block puts the previous font back before the tagline selects its own.
    Selected selected(dc, titleFont);
    const std::wstring title = L"Vistrel";
    TextOutW(dc, s(56), s(12), title.c_str(), static_cast<int>(title.size()));
  }
  SetTextColor(dc, muted);
  {
    Selected selected(dc, smallFont);
    const std::wstring tagline = L"Your headset, on your PC.";
    TextOutW(dc, s(56), s(46), tagline.c_str(), static_cast<int>(tagline.size()));
  }
  Selected selected(dc, font);
  // The strip ends 64 units above the bottom edge and gives up 340 units on the right while the
  // settings are visible. At 96 dpi, a client area of 1000 x 700 with settings shown gives 24..636
  // across and 598..636 down.
  RECT line{s(24), client.bottom - s(102), client.right - s(24) - (settingsVisible ? s(340) : 0),
            client.bottom - s(64)};
  // A notice hides the status without replacing it, so the status shows again once the notice is
  // cleared. A running recording overrides both, with its elapsed time computed anew at each
  // paint.
  std::wstring shown = notice.empty() ? status : notice;
  if (recording) shown = recordingLine(std::chrono::steady_clock::now() - recordingStart, recordingOnHeadset);
  DrawTextW(dc, shown.c_str(), static_cast<int>(shown.size()), &line, DT_WORDBREAK | DT_END_ELLIPSIS);
}

// Paints in layers: background, button body, glyph, caption, focus rectangle. The Selected scopes
// hand the device context back with its former objects, as owner drawing requires.
void App::drawButton(const DRAWITEMSTRUCT& item) {
  auto s = [this](int value) { return MulDiv(value, dpi, 96); };
  HDC dc = item.hDC;
  RECT rect = item.rcItem;
  const bool pressed = (item.itemState & ODS_SELECTED) != 0;
  const bool enabled = (item.itemState & ODS_DISABLED) == 0;
  // The item state is not used for hovering, so the cursor is tested against the button at the
  // moment of drawing. buttonProc invalidates the button on mouse moves and on leaving, which
  // keeps the result current.
  POINT cursor{};
  GetCursorPos(&cursor);
  ScreenToClient(item.hwndItem, &cursor);
  const ButtonLook look = buttonLook(static_cast<int>(item.CtlID), connected, recording, highContrast, enabled,
                                     pressed, PtInRect(&rect, cursor) != 0);
  // The rounded body does not cover its corners, so the window background has to lie beneath it.
  FillRect(dc, &rect, backgroundBrush);

  COLORREF textColour = look.text == ButtonText::White ? RGB(255, 255, 255) : look.text == ButtonText::Muted ? muted : text;
  if (look.text == ButtonText::White) {
    const COLORREF fill = look.fill == ButtonFill::AccentPressed ? kAccentPressed
                          : look.fill == ButtonFill::AccentHover ? kAccentHover
                                                                 : kAccent;
    // The inner block deselects the brush before DeleteObject, which fails on an object still
    // selected into a device context.
    HBRUSH brush = CreateSolidBrush(fill);
    {
      Selected withBrush(dc, brush);
      Selected withPen(dc, GetStockObject(NULL_PEN));
      // A null pen leaves the right and bottom edge: one more pixel covers the whole item.
      RoundRect(dc, rect.left, rect.top, rect.right + 1, rect.bottom + 1, s(8), s(8));
    }
    DeleteObject(brush);
  } else {
    ThemeHandle button(item.hwndItem, L"BUTTON");
    if (button.theme != nullptr) {
      DrawThemeBackground(button.theme, dc, BP_PUSHBUTTON, themeState(look.fill), &rect, nullptr);
    } else {
      // DrawFrameControl takes a writable rectangle, so it gets a copy and rect stays valid for
      // the caption and focus steps.
      RECT frame = rect;
      UINT state = DFCS_BUTTONPUSH;
      if (!enabled) state |= DFCS_INACTIVE;
      if (pressed) state |= DFCS_PUSHED;
      DrawFrameControl(dc, &frame, DFC_BUTTON, state);
    }
  }

  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, textColour);
  Selected withFont(dc, font);
  // Room for 64 characters and the terminator; GetWindowTextW cuts a longer caption to fit.
  wchar_t caption[65] = {};
  const int length = GetWindowTextW(item.hwndItem, caption, 65);
  SIZE extent{};
  GetTextExtentPoint32W(dc, caption, length, &extent);
  // A pressed button shifts its glyph and caption by one unit right and down.
  const int offset = pressed ? s(1) : 0;
  // Centres glyph and caption as one group: 20 units of glyph box and 8 of gap make the 28. At 96
  // dpi, a button 150 wide with a caption of 70 puts the glyph at (150 - 28 - 70) / 2 = 26 and the
  // text at 54.
  const int x = offset + (rect.right - s(28) - extent.cx) / 2;
  const int y = (rect.bottom - s(20)) / 2 + offset;
  drawGlyph(dc, x, y, look.glyph, textColour);
  RECT label{x + s(28), rect.top + offset, rect.right - s(5), rect.bottom};
  DrawTextW(dc, caption, length, &label, DT_SINGLELINE | DT_VCENTER);
  // ODS_NOFOCUSRECT is set while Windows hides keyboard cues, and then the focus stays unmarked.
  if ((item.itemState & ODS_FOCUS) != 0 && (item.itemState & ODS_NOFOCUSRECT) == 0) {
    RECT focus = rect;
    InflateRect(&focus, -s(4), -s(4));
    DrawFocusRect(dc, &focus);
  }
}

// Draws inside a box of 20 x 20 units whose top left corner is x, y in pixels. A kind outside 0 to
// 4 draws nothing.
void App::drawGlyph(HDC dc, int x, int y, int kind, COLORREF colour) {
  Gdiplus::Graphics graphics(dc);
  graphics.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
  graphics.SetPixelOffsetMode(Gdiplus::PixelOffsetModeHighQuality);
  // Prepended: the scale applies first, so the shapes below are in box units.
  graphics.TranslateTransform(static_cast<Gdiplus::REAL>(x), static_cast<Gdiplus::REAL>(y));
  graphics.ScaleTransform(dpi / 96.0f, dpi / 96.0f);
  Gdiplus::Pen pen(opaque(colour), 1.6f);
  pen.SetStartCap(Gdiplus::LineCapRound);
  pen.SetEndCap(Gdiplus::LineCapRound);
  pen.SetLineJoin(Gdiplus::LineJoinRound);
  Gdiplus::SolidBrush brush(opaque(colour));
  switch (kind) {
    case 0: {
      const Gdiplus::PointF play[3] = {{6, 3}, {16, 10}, {6, 17}};
      graphics.FillPolygon(&brush, play, 3, Gdiplus::FillModeAlternate);
      break;
    }
    case 1:
      graphics.FillRectangle(&brush, 4.0f, 4.0f, 12.0f, 12.0f);
      break;
    case 2:
      // The ring is centred on 10, 10. With half the pen width it reaches from 1.7 to 18.3 and so
      // stays inside the box.
      graphics.DrawEllipse(&pen, 2.5f, 2.5f, 15.0f, 15.0f);
      graphics.FillEllipse(&brush, 6.0f, 6.0f, 8.0f, 8.0f);
      break;
    case 3:
      graphics.DrawEllipse(&pen, 2.5f, 2.5f, 15.0f, 15.0f);
      graphics.FillRectangle(&brush, 6.5f, 6.5f, 7.0f, 7.0f);
      break;
    case 4: {
      // The first point is repeated at the end because DrawLines does not close the outline.
      const Gdiplus::PointF camera[9] = {{2, 6}, {6, 6}, {8, 3}, {12, 3}, {14, 6}, {18, 6}, {18, 16}, {2, 16}, {2, 6}};
      graphics.DrawLines(&pen, camera, 9);
      graphics.DrawEllipse(&pen, 7.0f, 7.0f, 6.0f, 6.0f);
      break;
    }
    default:
      break;
  }
}

void App::paintPreview(HWND previewWindow) {
  auto s = [this](int value) { return MulDiv(value, dpi, 96); };
  PaintScope scope(previewWindow);
  HDC dc = scope.dc;
  RECT client{};
  GetClientRect(previewWindow, &client);
  const int w = client.right;
  const int h = client.bottom;
  const auto black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));

  FrameSnapshot frame;
  if (const std::shared_ptr<Media> media = currentMedia()) frame = media->snapshot();
  // The recording-only setting suppresses the picture, except while the sample video is the media.
  const bool recordingOnlyView = settings.recordingOnly && !demoMedia;
  // A missing media leaves the frame default constructed. An undrawable frame or a window without
  // area also goes on to the idle text below.
  if (drawableFrame(frame) && !recordingOnlyView && w > 0 && h > 0) {
    const PreviewRect fit = fitPreview(frame.width, frame.height, w, h);
    // Only the bars: the screen may show this window between two calls, and the picture's
    // place must then still hold the last frame, not black.
    for (const PreviewRect& bar : previewBars(fit, w, h)) {
      const RECT r{bar.left, bar.top, bar.left + bar.width, bar.top + bar.height};
      FillRect(dc, &r, black);
    }
    // Describes the pixels as 4 bytes each, so rows need no padding to reach the 4-byte alignment
    // GDI expects. A 1920 x 1080 frame therefore takes 8,294,400 bytes.
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = frame.width;
    info.bmiHeader.biHeight = -frame.height;  // top-down rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    SetStretchBltMode(dc, HALFTONE);
    // Windows asks for the brush origin to be set again after choosing HALFTONE, or brushes may be
    // misaligned.
    SetBrushOrgEx(dc, 0, 0, nullptr);
    StretchDIBits(dc, fit.left, fit.top, fit.width, fit.height, 0, 0, frame.width, frame.height, frame.bgra.data(),
                  &info, DIB_RGB_COLORS, SRCCOPY);
    // Leaves before the black fill below, which would cover the picture.
    return;
  }

  FillRect(dc, &client, black);
  const PreviewIdleText idle = previewIdleText(settings.recordingOnly, connected, streaming, recording);
  SetBkMode(dc, TRANSPARENT);
  // The headline band is 40 units high and starts 36 above the middle; the hint's band lies 48
  // lower, leaving a gap of 8. At 96 dpi and a height of 400 they cover 164..204 and 212..252.
  RECT band{0, h / 2 - s(36), w, h / 2 - s(36) + s(40)};
  {
    Selected selected(dc, titleFont);
    SetTextColor(dc, kIdleHeadline);
    DrawTextW(dc, idle.headline.c_str(), static_cast<int>(idle.headline.size()), &band,
              DT_SINGLELINE | DT_VCENTER | DT_CENTER);
  }
  OffsetRect(&band, 0, s(48));
  Selected selected(dc, font);
  SetTextColor(dc, kIdleHint);
  DrawTextW(dc, idle.hint.c_str(), static_cast<int>(idle.hint.size()), &band, DT_SINGLELINE | DT_CENTER);
}

// Adds repaints to the buttons and passes each message on, so their normal behaviour stays.
// Invalidating without erasing is enough, since drawButton fills the whole item itself.
LRESULT CALLBACK App::buttonProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR) {
  switch (message) {
    case WM_MOUSEMOVE: {
      // A leave request is used up once WM_MOUSELEAVE arrives, so each move asks again. Without it
      // the hover look would remain after the cursor has gone.
      TRACKMOUSEEVENT track{sizeof(track), TME_LEAVE, hwnd, 0};
      TrackMouseEvent(&track);
      InvalidateRect(hwnd, nullptr, FALSE);
      break;
    }
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case WM_MOUSELEAVE:
      InvalidateRect(hwnd, nullptr, FALSE);
      break;
    default:
      break;
  }
  return DefSubclassProc(hwnd, message, wParam, lParam);
}

}  // namespace vl
