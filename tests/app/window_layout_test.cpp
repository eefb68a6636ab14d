/*
 * Pins the window's layout arithmetic to worked numbers: where the panel, preview and controls go,
 * how the panel scrolls, and how large the window starts. The functions are called with plain
 * sizes and dpi values, so no window is created. Layout constants are in 96 dpi units and scaled
 * with mulDiv, so the rounding checked first decides the odd pixels in the 144 dpi cases. The
 * panel tests share sections(), which starts collapsed, and open what they need.
 */
#include "native/app/window_layout.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "native/app/control_id.h"
#include "native/app/control_rows.h"

namespace {

using vl::Box;
namespace ControlId = vl::ControlId;

TEST(MulDiv, RoundsHalvesAwayFromZero) {
  EXPECT_EQ(vl::mulDiv(340, 144, 96), 510);
  EXPECT_EQ(vl::mulDiv(1, 144, 96), 2);   // 1.5
  EXPECT_EQ(vl::mulDiv(-1, 144, 96), -2);
  EXPECT_EQ(vl::mulDiv(5, 120, 96), 6);   // 6.25
  EXPECT_EQ(vl::mulDiv(7, 1, 0), -1);
  EXPECT_EQ(vl::mulDiv(2000000000, 3, 2), -1);  // beyond int, as MulDiv answers
}

// In each View the numbers are client width, client height and dpi; the flags are full screen,
// then settings panel wanted. A Box is x, y, width, height.
struct PlaceCase {
  const char* name;
  vl::View view;
  Box panel;
  bool panelShown;
  Box preview;
};

class Places : public testing::TestWithParam<PlaceCase> {};

TEST_P(Places, PanelAndPreview) {
  const vl::WindowPlaces p = vl::placeWindow(GetParam().view);
  EXPECT_EQ(p.panelShown, GetParam().panelShown);
  // A hidden panel's box is left unchecked; those rows carry an empty one.
  if (p.panelShown) {
    EXPECT_EQ(p.panel, GetParam().panel);
  }
  EXPECT_EQ(p.preview, GetParam().preview);
}

// At 96 dpi the panel takes the right 340 and runs from 78 to the bottom: 721 - 78 = 643. The
// preview ends 160 above the bottom, 721 - 160 - 86 = 475, which at 144 dpi is 712.5 and rounds to
// 713. Full screen keeps 60 free below it; at a height of 40 that would be -20, and the preview
// stays 1 high.
INSTANTIATE_TEST_SUITE_P(
    Table, Places,
    testing::Values(PlaceCase{"windowed_96", {1084, 721, 96, false, true}, {744, 78, 340, 643}, true, {24, 86, 696, 475}},
                    PlaceCase{"windowed_144", {1626, 1082, 144, false, true}, {1116, 117, 510, 965}, true,
                              {36, 129, 1044, 713}},
                    PlaceCase{"panel_hidden", {1084, 721, 96, false, false}, {}, false, {24, 86, 1036, 475}},
                    PlaceCase{"full_screen", {1920, 1080, 96, true, true}, {}, false, {0, 0, 1920, 1020}},
                    PlaceCase{"short_window", {1084, 247, 96, false, true}, {744, 78, 340, 169}, true, {24, 86, 696, 1}},
                    PlaceCase{"short_full_screen", {800, 40, 96, true, true}, {}, false, {0, 0, 800, 1}}),
    [](const testing::TestParamInfo<PlaceCase>& info) { return std::string(info.param.name); });

TEST(WindowControls, WindowedRowsFromTheBottom) {
  // Rows hang from the bottom edge: Stream at 721 - 56 = 665, Record at 721 - 146 = 575.
  // ShowSettings hangs from the right: 1084 - 24 - 100 = 960.
  const vl::View view{1084, 721, 96, false, true};
  struct Expect {
    int id;
    Box box;
  };
  for (const Expect& e : std::vector<Expect>{{ControlId::Stream, {440, 665, 116, 36}},
                                             {ControlId::Record, {24, 575, 156, 36}},
                                             {ControlId::Screenshot, {192, 575, 140, 36}},
                                             {ControlId::FullScreen, {344, 575, 112, 36}},
                                             {ControlId::ShowSettings, {960, 24, 100, 32}},
                                             {ControlId::Connection, {24, 667, 155, 180}},
                                             {ControlId::Address, {190, 667, 240, 30}}}) {
    EXPECT_EQ(vl::placeWindowControl(e.id, view), std::optional<Box>(e.box)) << e.id;
  }
  // At 144 dpi the units come from the client size first, then everything is scaled.
  const vl::View big{1626, 1082, 144, false, true};
  EXPECT_EQ(vl::placeWindowControl(ControlId::ShowSettings, big), std::optional<Box>({1440, 36, 150, 48}));
  // 1082 pixels are 721 units, so Stream sits at unit 665, and 665 * 1.5 = 997.5 rounds to 998.
  EXPECT_EQ(vl::placeWindowControl(ControlId::Stream, big), std::optional<Box>({660, 998, 174, 54}));
}

TEST(WindowControls, FullScreenShowsThreeOnOneRow) {
  const vl::View view{1920, 1080, 96, true, true};
  EXPECT_EQ(vl::placeWindowControl(ControlId::Record, view), std::optional<Box>({24, 1032, 156, 36}));
  EXPECT_EQ(vl::placeWindowControl(ControlId::Screenshot, view), std::optional<Box>({192, 1032, 140, 36}));
  // Stream takes the place FullScreen has in a window, 12 after Screenshot: 192 + 140 + 12 = 344.
  EXPECT_EQ(vl::placeWindowControl(ControlId::Stream, view), std::optional<Box>({344, 1032, 116, 36}));
  for (int hidden : {ControlId::FullScreen, ControlId::ShowSettings, ControlId::Connection, ControlId::Address}) {
    EXPECT_EQ(vl::placeWindowControl(hidden, view), std::nullopt);
  }
}

// A fresh copy for each test, so that opening sections in one does not affect another.
std::vector<vl::Section> sections() { return vl::planPanel(true, L"v").sections; }

TEST(PanelScroll, CollapsedSectionsLeaveTheContentAndClampTheScroll) {
  std::vector<vl::Section> s = sections();
  // The full content is 2488 units; the bracket holds what each of the six sections gives up when
  // collapsed.
  const int collapsed = 2488 - (284 + 642 + 356 + 250 + 132 + 170);  // 654
  const vl::View tall{1084, 900, 96, false, true};
  // The page of 900 - 78 = 822 is larger than the content, so the requested 400 falls back to 0.
  vl::PanelScroll fits = vl::panelScroll(tall, s, 2488, 400);
  EXPECT_EQ(fits.content, collapsed);
  EXPECT_EQ(fits.page, 822);
  EXPECT_EQ(fits.position, 0);

  for (vl::Section& section : s) {
    section.expanded = true;
  }
  const vl::View view{1084, 721, 96, false, true};
  vl::PanelScroll open = vl::panelScroll(view, s, 2488, 99999);
  EXPECT_EQ(open.content, 2488);
  EXPECT_EQ(open.page, 643);
  // The furthest scroll is content - page + 1, here 1846, however large the request.
  EXPECT_EQ(open.position, 2488 - 643 + 1);
  EXPECT_EQ(vl::panelScroll(view, s, 2488, -5).position, 0);

  // Collapsing a section while at the end pulls the scroll back to the new limit.
  s[1].expanded = false;
  // Closing the section of 642 units lowers the limit from 1846 to 1204.
  EXPECT_EQ(vl::panelScroll(view, s, 2488, open.position).position, 2488 - 642 - 643 + 1);
  EXPECT_EQ(vl::panelScroll(vl::View{1626, 1082, 144, false, true}, s, 2488, 99999).content, vl::mulDiv(2488 - 642, 144, 96));
}

TEST(PanelControls, MoveUpByTheCollapsedSectionsAboveAndScroll) {
  std::vector<vl::Section> s = sections();
  s[0].expanded = true;  // audio open, the rest collapsed
  // The port field (content y 1852) sits below video and RTMP, both collapsed.
  EXPECT_EQ(vl::placePanelControl(s, {20, 1852, 292, 28}, 96, 0), (Box{20, 1852 - 642 - 356, 292, 28}));
  // The scroll is in device pixels and comes off after scaling: 854 units become 1281, less 30 is
  // 1251.
  EXPECT_EQ(vl::placePanelControl(s, {20, 1852, 292, 28}, 144, 30),
            (Box{30, vl::mulDiv(1852 - 642 - 356, 144, 96) - 30, 438, 42}));
  // A header sits at its section's bottom edge of the one before: moved by it as well.
  EXPECT_EQ(vl::placePanelControl(s, {16, 1312, 300, 34}, 96, 0).y, 1312 - 642);
  // Nothing collapsed lies above 366, so only the scroll of 10 comes off.
  EXPECT_EQ(vl::placePanelControl(s, {20, 366, 292, 28}, 96, 10).y, 356);
}

// y and height are in 96 dpi units of the fully open panel; panelHeight, scroll and expected are
// device pixels.
struct FocusCase {
  const char* name;
  int y;
  int height;
  int dpi;
  int panelHeight;
  int scroll;
  int expected;
};

class FocusScroll : public testing::TestWithParam<FocusCase> {};

TEST_P(FocusScroll, BringsTheControlIntoView) {
  std::vector<vl::Section> s = sections();
  for (vl::Section& section : s) {
    section.expanded = true;
  }
  const FocusCase& c = GetParam();
  EXPECT_EQ(vl::scrollToShow(s, c.y, c.height, c.dpi, c.panelHeight, c.scroll), c.expected);
}

// A control already in view leaves the scroll alone, even when it ends exactly at the edge (600 +
// 43 = 643). Otherwise the scroll moves just far enough to leave a margin of 12: 50 - 12 = 38
// upwards, 1880 - 643 + 12 = 1249 downwards. 5 - 12 would be negative and stops at 0. At 144 dpi
// the margin scales to 18.
INSTANTIATE_TEST_SUITE_P(
    Table, FocusScroll,
    testing::Values(FocusCase{"visible_stays", 366, 28, 96, 643, 0, 0},
                    FocusCase{"below_scrolls_down_with_margin", 1852, 28, 96, 643, 0, 1852 + 28 - 643 + 12},
                    FocusCase{"above_scrolls_up_with_margin", 50, 24, 96, 643, 900, 38},
                    FocusCase{"near_the_top_stops_at_zero", 5, 24, 96, 643, 900, 0},
                    FocusCase{"just_fits_at_the_bottom", 600, 43, 96, 643, 0, 0},
                    FocusCase{"scaled_at_144", 1852, 28, 144, 965, 0, 2778 + 42 - 965 + 18}),
    [](const testing::TestParamInfo<FocusCase>& info) { return std::string(info.param.name); });

TEST(FocusScroll, CountsCollapsedSectionsAbove) {
  std::vector<vl::Section> s = sections();  // all collapsed
  // The setup guide (2432) moves up by every section: 654 - 56 = 598.
  EXPECT_EQ(vl::scrollToShow(s, 2432, 32, 96, 500, 0), 598 + 32 - 500 + 12);
}

TEST(WindowSize, MinimumTrackingAndMaximisedStart) {
  EXPECT_EQ(vl::minimumTrackingSize(96), (vl::Size{1000, 680}));
  EXPECT_EQ(vl::minimumTrackingSize(144), (vl::Size{1500, 1020}));
  EXPECT_EQ(vl::minimumTrackingSize(120), (vl::Size{1250, 850}));
  // Either side being short is enough: a width below 1120 or a height below 800. Exactly 1120 x
  // 800 does not maximise.
  EXPECT_TRUE(vl::startsMaximised(1119, 1200));
  EXPECT_TRUE(vl::startsMaximised(1600, 799));
  EXPECT_FALSE(vl::startsMaximised(1120, 800));
  EXPECT_FALSE(vl::startsMaximised(1920, 1040));
}

TEST(WindowSize, StartGrowsToTheMinimumOrMaximises) {
  using vl::Box;
  struct Row {
    const char* name;
    Box created;
    int dpi;
    Box work;
    vl::WindowStart expected;
  };
  // Growing keeps the position unless the window would leave the work area: at 600, 300 a 1500 x
  // 1020 window moves to 1920 - 1500 = 420 and 1040 - 1020 = 20. When the start is maximised, the
  // created box comes back unchanged. The 120 dpi row has a work area that does not begin at 0, 0,
  // and the window is pulled to its corner.
  const Row rows[] = {
      {"96_dpi_as_created", {26, 26, 1100, 760}, 96, {0, 0, 1920, 1040}, {{26, 26, 1100, 760}, false}},
      {"96_dpi_small_work_area", {26, 26, 1100, 760}, 96, {0, 0, 1024, 728}, {{26, 26, 1100, 760}, true}},
      {"144_dpi_grows", {26, 26, 1100, 760}, 144, {0, 0, 2880, 1760}, {{26, 26, 1500, 1020}, false}},
      {"144_dpi_grows_and_moves_in", {600, 300, 1100, 760}, 144, {0, 0, 1920, 1040}, {{420, 20, 1500, 1020}, false}},
      {"144_dpi_minimum_does_not_fit", {26, 26, 1100, 760}, 144, {0, 0, 1280, 984}, {{26, 26, 1100, 760}, true}},
      {"120_dpi_work_area_offset", {0, 0, 1100, 760}, 120, {100, 50, 1600, 900}, {{100, 50, 1250, 850}, false}},
      {"already_larger", {10, 10, 1600, 1100}, 144, {0, 0, 2880, 1760}, {{10, 10, 1600, 1100}, false}},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(vl::windowStart(row.created, row.dpi, row.work), row.expected) << row.name;
  }
}

}  // namespace
