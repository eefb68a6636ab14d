// The window's geometry as arithmetic: where the panel, the preview and the window controls go
// for a client size, dpi and view, the panel's scroll range, scrolling a control into view, the
// smallest window size and when the window starts maximised. Pixels unless a name says units.
#pragma once

#include <optional>
#include <vector>

#include "native/app/panel_section.h"

namespace vl {

struct Box {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  friend bool operator==(const Box&, const Box&) = default;
};

// value * numerator / denominator rounded to the nearest, halves away from zero; -1 for a zero
// denominator or a result beyond int (as MulDiv).
int mulDiv(int value, int numerator, int denominator);

// A 96-dpi measure in pixels.
inline int scaled(int units, int dpi) { return mulDiv(units, dpi, 96); }

struct View {
  int width = 0;   // client area
  int height = 0;
  int dpi = 96;
  bool fullScreen = false;
  bool settingsVisible = true;
};

struct WindowPlaces {
  Box panel;         // width 0 when hidden
  bool panelShown = false;
  Box preview;
};

WindowPlaces placeWindow(const View& view);

// Where a window control (200 to 206) goes; nothing when it is hidden (full screen).
std::optional<Box> placeWindowControl(int controlId, const View& view);

struct PanelScroll {
  int content = 0;   // visible content height in pixels: the scroll range's maximum
  int page = 1;      // the panel's page
  int position = 0;  // the scroll position clamped to 0 .. limit
};

// The scroll range for `contentHeight` units of panel content (collapsed sections taken out).
PanelScroll panelScroll(const View& view, const std::vector<Section>& sections, int contentHeight, int scroll);

// A panel control's place: its content y less the collapsed sections above, scaled, scrolled.
Box placePanelControl(const std::vector<Section>& sections, Box units, int dpi, int scroll);

// The scroll position that brings a panel control (content y and height in units) into a panel
// `panelHeight` pixels high, with a 12-unit margin; `scroll` when it is already visible.
int scrollToShow(const std::vector<Section>& sections, int y, int height, int dpi, int panelHeight, int scroll);

struct Size {
  int width = 0;
  int height = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

// The smallest size the user can drag the window to.
Size minimumTrackingSize(int dpi);

// A primary work area smaller than 1120 x 800 physical pixels starts the window maximised.
bool startsMaximised(int workWidth, int workHeight);

struct WindowStart {
  Box place;             // where the window is shown when not maximised
  bool maximised = false;  // shown maximised instead
  friend bool operator==(const WindowStart&, const WindowStart&) = default;
};

// The window is created at 1100 x 760 physical pixels before it knows its dpi, so at a higher
// dpi it is smaller than its own minimum and its controls overlap: it then grows to that
// minimum, moved to stay inside the work area, or starts maximised when even the minimum does
// not fit. `created` and `work` are screen rectangles.
WindowStart windowStart(Box created, int dpi, Box work);

}  // namespace vl
