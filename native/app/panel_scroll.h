// Where the settings panel's scroll position goes for a scroll-bar code or a mouse wheel.
#pragma once

namespace vl {

// The panel's vertical scroll bar as GetScrollInfo reports it.
struct PanelScrollBar {
  int maximum = 0;  // range maximum (the minimum is 0)
  int page = 0;
  int trackPosition = 0;
};

// Scroll-bar request codes, with the values of WM_VSCROLL's low word.
enum PanelScrollCode : int {
  ScrollLineUp = 0,
  ScrollLineDown = 1,
  ScrollPageUp = 2,
  ScrollPageDown = 3,
  ScrollThumbTrack = 5,
};

// The new position for a WM_VSCROLL code; codes not listed above keep the position.
int panelScrollForCode(int position, int code, const PanelScrollBar& bar, int dpi);

// The new position for a wheel delta. remainder carries what is not yet a whole notch (120)
// from one message to the next, so that small touchpad deltas add up; it starts again when
// the direction turns.
int panelScrollForWheel(int position, int delta, int& remainder, const PanelScrollBar& bar,
                        int dpi);

}  // namespace vl
