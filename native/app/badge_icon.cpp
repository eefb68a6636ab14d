#include "native/app/badge_icon.h"

#include "native/app/gdiplus_api.h"

#include "native/app/shell_state.h"

namespace vl {

namespace {

// One dot of the icon being built: the fill, then its white outline.
void drawBadgeDot(Gdiplus::Graphics& graphics, const BadgeGeometry& g, float x, bool red) {
  Gdiplus::SolidBrush brush(Gdiplus::Color(red ? kRecordingDotColour : kLiveDotColour));
  Gdiplus::Pen pen(Gdiplus::Color(kDotOutlineColour), g.penWidth);
  graphics.FillEllipse(&brush, x, g.top, g.diameter, g.diameter);
  graphics.DrawEllipse(&pen, x, g.top, g.diameter, g.diameter);
}

}  // namespace

HICON drawBadgeIcon(HICON background, int size, bool liveDot, bool recordingDot, bool overlay) {
  Gdiplus::Bitmap bitmap(size, size, PixelFormat32bppARGB);
  if (bitmap.GetLastStatus() != Gdiplus::Ok) {
    return nullptr;
  }
  {
    Gdiplus::Graphics graphics(&bitmap);
    graphics.Clear(Gdiplus::Color(0));
    graphics.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
    if (!overlay) {
      Gdiplus::Bitmap icon(background);
      graphics.DrawImage(&icon, 0, 0, size, size);
    }
    const BadgeGeometry g = badgeGeometry(size, overlay);
    if (liveDot) {
      drawBadgeDot(graphics, g, g.liveLeft, false);
    }
    if (recordingDot) {
      drawBadgeDot(graphics, g, g.recordingLeft, true);
    }
  }
  HICON icon = nullptr;
  if (bitmap.GetHICON(&icon) != Gdiplus::Ok) {
    return nullptr;
  }
  return icon;
}

}  // namespace vl
