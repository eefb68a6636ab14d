/*
 * Checks the arithmetic that turns a scroll bar code or a wheel delta into a new panel position.
 * Both tests run tables against one shared bar. Code cases stand alone, while wheel cases replay
 * their steps in order, feeding the position and remainder of one call into the next.
 */
#include "native/app/panel_scroll.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using vl::PanelScrollBar;

// Content 1000 high in a panel 400 high: positions 0 to 601.
const PanelScrollBar kBar{1000, 400, 333};

TEST(PanelScroll, Codes) {
  struct Case {
    int position, code, dpi, expected;
  };
  // A line is 28 at 96 dpi and 42 at 144, and a page is the panel's height: 500 + 400 is cut to
  // 601. Position 900 is pulled back to 601 even by a code that does not move.
  const Case cases[] = {
      {100, vl::ScrollLineDown, 96, 128},  {100, vl::ScrollLineUp, 96, 72},
      {100, vl::ScrollLineDown, 144, 142}, {10, vl::ScrollLineUp, 96, 0},
      {100, vl::ScrollPageDown, 96, 500},  {500, vl::ScrollPageDown, 96, 601},
      {300, vl::ScrollPageUp, 96, 0},      {0, vl::ScrollThumbTrack, 96, 333},
      {100, 4 /* thumb position */, 96, 100}, {100, 6 /* top */, 96, 100},
      {100, 8 /* end scroll */, 96, 100},  {900, 8, 96, 601},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(vl::panelScrollForCode(c.position, c.code, kBar, c.dpi), c.expected)
        << c.position << " code " << c.code << " dpi " << c.dpi;
  }
  // A panel taller than its content does not scroll at all.
  EXPECT_EQ(vl::panelScrollForCode(0, vl::ScrollLineDown, {300, 400, 0}, 96), 0);
}

TEST(PanelScroll, WheelKeepsTheRemainder) {
  struct Step {
    int delta, position, remainder;
  };
  struct Case {
    const char* what;
    int dpi;
    std::vector<Step> steps;  // each from the previous step's position and remainder
  };
  // A notch of 120 moves 70 at 96 dpi and 105 at 144. A change of direction drops the old
  // remainder: 30 after -100 leaves 30, not -70.
  const Case cases[] = {
      {"whole notches", 96, {{-120, 70, 0}, {-240, 210, 0}, {120, 140, 0}}},
      {"touchpad deltas add up", 96, {{-40, 0, -40}, {-40, 0, -80}, {-40, 70, 0}, {-50, 70, -50}}},
      {"a notch and a bit", 144, {{-150, 105, -30}, {-90, 210, 0}}},
      {"turning back starts again", 96, {{-100, 0, -100}, {30, 0, 30}, {90, 0, 0}}},
      {"upwards from the middle", 96, {{-240, 140, 0}, {60, 140, 60}, {60, 70, 0}}},
      {"clamped at the end", 96, {{-1200, 601, 0}, {-120, 601, 0}}},
  };
  for (const Case& c : cases) {
    int position = 0;
    int remainder = 0;
    for (const Step& step : c.steps) {
      position = vl::panelScrollForWheel(position, step.delta, remainder, kBar, c.dpi);
      EXPECT_EQ(position, step.position) << c.what << " delta " << step.delta;
      EXPECT_EQ(remainder, step.remainder) << c.what << " delta " << step.delta;
    }
  }
}

}  // namespace
