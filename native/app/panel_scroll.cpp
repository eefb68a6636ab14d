/*
 * Computes the panel's next scroll position from a scroll-bar code or a wheel delta, with steps
 * scaled to the dpi and the result held inside the bar's range.
 */
#include "native/app/panel_scroll.h"

#include <algorithm>
#include <cstdint>

namespace vl {
namespace {

constexpr int kNotch = 120;

// MulDiv's rounding, for the non-negative values used here.
int scaled(int value, int dpi) {
  // Adding half of 96 rounds to the nearest: 70 units at 120 dpi are 87.5 and become 88.
  return static_cast<int>((static_cast<std::int64_t>(value) * dpi + 48) / 96);
}

// The maximum is inclusive: 999 with a page of 400 allows positions up to 600. The inner max gives
// 0 when the page exceeds the content.
int clamped(int position, const PanelScrollBar& bar) {
  return std::clamp(position, 0, std::max(0, bar.maximum - bar.page + 1));
}

}  // namespace

int panelScrollForCode(int position, int code, const PanelScrollBar& bar, int dpi) {
  switch (code) {
    case ScrollLineUp:
      position -= scaled(28, dpi);
      break;
    case ScrollLineDown:
      position += scaled(28, dpi);
      break;
    case ScrollPageUp:
      position -= bar.page;
      break;
    case ScrollPageDown:
      position += bar.page;
      break;
    case ScrollThumbTrack:
      position = bar.trackPosition;
      break;
    default:
      break;
  }
  return clamped(position, bar);
}

int panelScrollForWheel(int position, int delta, int& remainder, const PanelScrollBar& bar,
                        int dpi) {
  if ((remainder > 0 && delta < 0) || (remainder < 0 && delta > 0)) {
    remainder = 0;
  }
  const int total = remainder + delta;
  // Division truncates toward zero, so the remainder keeps its sign: -50 and then -100 make one
  // notch down and leave -30.
  const int notches = total / kNotch;
  remainder = total - notches * kNotch;
  return clamped(position - scaled(70, dpi) * notches, bar);
}

}  // namespace vl
