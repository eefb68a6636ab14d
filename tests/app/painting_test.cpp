/*
 * Runs the window's small drawing helpers on tables of inputs with no window open: number and
 * recording texts, the fitted picture and its bars, the frame check, the idle lines and the button
 * looks. Each struct is a table row, its fixture hands the row to a TEST_P, and the table below
 * that lists the rows. The parameterised bars test takes its picture from fitPreview(), so a wrong
 * fit can fail there too; it judges the result by counting how often every pixel is covered.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "native/app/button_look.h"
#include "native/app/decimal_text.h"
#include "native/app/preview_fit.h"
#include "native/app/recording_line.h"

namespace {

using namespace std::chrono_literals;

struct DecimalCase {
  std::int64_t value;
  const wchar_t* text;
};

class Decimal : public testing::TestWithParam<DecimalCase> {};

TEST_P(Decimal, HasNoGroupingOrLeadingZeros) { EXPECT_EQ(vl::decimalText(GetParam().value), GetParam().text); }

// The smallest int64 has no positive counterpart, so negating it before printing would overflow.
// 10 and -10 end in a zero that must not be dropped.
INSTANTIATE_TEST_SUITE_P(
    Values, Decimal,
    testing::Values(DecimalCase{0, L"0"}, DecimalCase{-7, L"-7"}, DecimalCase{7, L"7"}, DecimalCase{10, L"10"},
                    DecimalCase{1000000, L"1000000"}, DecimalCase{-10, L"-10"},
                    DecimalCase{std::numeric_limits<std::int64_t>::max(), L"9223372036854775807"},
                    DecimalCase{std::numeric_limits<std::int64_t>::min(), L"-9223372036854775808"}));

struct LineCase {
  std::chrono::steady_clock::duration elapsed;
  bool onHeadset;
  const wchar_t* line;
};

class RecordingLine : public testing::TestWithParam<LineCase> {};

TEST_P(RecordingLine, CountsWholeSecondsAndNamesWhere) {
  EXPECT_EQ(vl::recordingLine(GetParam().elapsed, GetParam().onHeadset), GetParam().line);
}

// Parts of a second are cut, not rounded: 999 ms is still 0:00 and 65.9 s is 1:05. Minutes run on
// past an hour, so 100 h + 1 s is 6000:01.
INSTANTIATE_TEST_SUITE_P(
    Elapsed, RecordingLine,
    testing::Values(LineCase{0s, false, L"\u25CF Recording  0:00  \u00B7  This PC"},
                    LineCase{999ms, false, L"\u25CF Recording  0:00  \u00B7  This PC"},
                    LineCase{9s, true, L"\u25CF Recording  0:09  \u00B7  Headset"},
                    LineCase{10s, true, L"\u25CF Recording  0:10  \u00B7  Headset"},
                    LineCase{65s + 900ms, false, L"\u25CF Recording  1:05  \u00B7  This PC"},
                    LineCase{3599s, false, L"\u25CF Recording  59:59  \u00B7  This PC"},
                    LineCase{3600s, false, L"\u25CF Recording  60:00  \u00B7  This PC"},
                    LineCase{100h + 1s, true, L"\u25CF Recording  6000:01  \u00B7  Headset"}));

struct FitCase {
  int frameWidth, frameHeight, windowWidth, windowHeight;
  vl::PreviewRect rect;
};

class Fit : public testing::TestWithParam<FitCase> {};

TEST_P(Fit, KeepsTheAspectAndCentres) {
  const FitCase& c = GetParam();
  EXPECT_EQ(vl::fitPreview(c.frameWidth, c.frameHeight, c.windowWidth, c.windowHeight), c.rect);
}

// Sizes and offsets are cut to whole pixels. 1920 x 1080 in 1000 x 1000: height 1000 * 1080 / 1920
// = 562.5, so 562, and top (1000 - 562) / 2 = 219. In 1000 x 562 that 562.5 no longer fits, so the
// height decides and the width is 562 * 1280 / 720 = 999. In 1 x 1 the height 0.56 becomes 0, an
// empty picture.
INSTANTIATE_TEST_SUITE_P(
    Sizes, Fit,
    testing::Values(FitCase{1920, 1080, 1000, 1000, {0, 219, 1000, 562}},
                    FitCase{1280, 720, 1000, 562, {0, 0, 999, 562}},
                    FitCase{1920, 1080, 1600, 900, {0, 0, 1600, 900}},
                    FitCase{1280, 720, 1280, 720, {0, 0, 1280, 720}},
                    FitCase{640, 480, 1000, 400, {233, 0, 533, 400}},
                    FitCase{1280, 720, 3, 1000, {0, 499, 3, 1}},
                    FitCase{1280, 720, 1, 1, {0, 0, 1, 0}},
                    FitCase{100, 100, 737, 211, {263, 0, 211, 211}}));

// How often each pixel of a w x h window is covered by the picture and the bars; -1 when any
// part lies outside the window.
std::vector<int> coverage(const vl::PreviewRect& picture, const std::vector<vl::PreviewRect>& bars, int w, int h) {
  std::vector<int> count(static_cast<std::size_t>(w) * h, 0);
  std::vector<vl::PreviewRect> parts = bars;
  parts.push_back(picture);
  for (const vl::PreviewRect& r : parts) {
    if (r.left < 0 || r.top < 0 || r.width < 0 || r.height < 0 || r.left + r.width > w || r.top + r.height > h) {
      // A lone -1 equals no list of ones, so the comparison fails even for a 1 x 1 window. Leaving
      // here also keeps the counting below inside the vector.
      return {-1};
    }
    for (int y = r.top; y < r.top + r.height; ++y) {
      for (int x = r.left; x < r.left + r.width; ++x) ++count[static_cast<std::size_t>(y) * w + x];
    }
  }
  return count;
}

struct BarsCase {
  int frameWidth, frameHeight, windowWidth, windowHeight;
  std::size_t bars;
};

class Bars : public testing::TestWithParam<BarsCase> {};

TEST_P(Bars, AndThePictureCoverTheWindowOnce) {
  const BarsCase& c = GetParam();
  const vl::PreviewRect picture = vl::fitPreview(c.frameWidth, c.frameHeight, c.windowWidth, c.windowHeight);
  const std::vector<vl::PreviewRect> bars = vl::previewBars(picture, c.windowWidth, c.windowHeight);
  EXPECT_EQ(bars.size(), c.bars);
  // An empty bar covers no pixel, so the coverage count would not notice it.
  for (const vl::PreviewRect& bar : bars) EXPECT_TRUE(bar.width > 0 && bar.height > 0);
  // A gap shows as 0 and an overlap as 2, so only an exact tiling gives all ones.
  EXPECT_EQ(coverage(picture, bars, c.windowWidth, c.windowHeight),
            std::vector<int>(static_cast<std::size_t>(c.windowWidth) * c.windowHeight, 1));
}

// When the spare space is odd, the two bars differ by one: 1000 x 999 leaves 999 - 562 = 437 rows,
// split 218 and 219. For 101 x 37 in 333 x 77 the picture is 77 * 101 / 37 = 210 wide, which
// leaves 123 columns.
INSTANTIATE_TEST_SUITE_P(
    Sizes, Bars,
    testing::Values(BarsCase{1920, 1080, 1000, 1000, 2},  // letterbox
                    BarsCase{1920, 1080, 1000, 999, 2},   // letterbox, bars of 218 and 219 rows
                    BarsCase{640, 480, 1000, 400, 2},     // pillarbox, columns 233 and 234
                    BarsCase{640, 480, 1280, 720, 2},
                    BarsCase{1280, 720, 1280, 720, 0},    // exact fit
                    BarsCase{1920, 1080, 1600, 900, 0},
                    BarsCase{1280, 720, 1000, 562, 1},    // one column left by truncation
                    BarsCase{1280, 720, 3, 1000, 2},
                    BarsCase{1280, 720, 1, 1, 1},         // an empty picture: all bar
                    BarsCase{100, 100, 737, 211, 2},
                    BarsCase{101, 37, 333, 77, 2}));

// The fitted pictures above leave room on two sides at most, so this one is placed by hand: 3
// columns left, 4 right, 2 rows above and 2 below. The parameterised suite is registered as
// Sizes/Bars, so the shared name does not clash.
TEST(Bars, SurroundAPictureInsideOnFourSides) {
  const vl::PreviewRect picture{3, 2, 4, 5};
  const std::vector<vl::PreviewRect> bars = vl::previewBars(picture, 11, 9);
  EXPECT_EQ(bars.size(), 4u);
  EXPECT_EQ(coverage(picture, bars, 11, 9), std::vector<int>(11 * 9, 1));
}

struct FrameCase {
  std::int32_t width, height;
  std::size_t bytes;
  bool drawable;
};

class Drawable : public testing::TestWithParam<FrameCase> {};

TEST_P(Drawable, NeedsPositiveSizesAndExactlyTheirBytes) {
  vl::FrameSnapshot frame;
  frame.width = GetParam().width;
  frame.height = GetParam().height;
  frame.bgra.assign(GetParam().bytes, 0);
  EXPECT_EQ(vl::drawableFrame(frame), GetParam().drawable);
}

// 4 x 2 pixels of 4 bytes make 32; one byte less or one pixel more is refused. -4 x -2 also
// multiplies to 32 bytes, so the signs matter and not just the product. 65536 x 65536 needs 2^34
// bytes, more than 32 bits can count.
INSTANTIATE_TEST_SUITE_P(
    Snapshots, Drawable,
    testing::Values(FrameCase{4, 2, 32, true}, FrameCase{4, 2, 31, false}, FrameCase{4, 2, 36, false},
                    FrameCase{0, 0, 0, false}, FrameCase{0, 2, 0, false}, FrameCase{4, 0, 0, false},
                    FrameCase{-4, -2, 32, false}, FrameCase{-1, 2, 0, false}, FrameCase{1, 1, 4, true},
                    FrameCase{65536, 65536, 64, false}));

struct IdleCase {
  bool recordingOnly, connected, streaming, recording;
  const wchar_t* headline;
  const wchar_t* hint;
};

class Idle : public testing::TestWithParam<IdleCase> {};

TEST_P(Idle, LinesFollowTheState) {
  const IdleCase& c = GetParam();
  EXPECT_EQ(vl::previewIdleText(c.recordingOnly, c.connected, c.streaming, c.recording),
            (vl::PreviewIdleText{c.headline, c.hint}));
}

const wchar_t* kNetworkHint = L"Connect over your network or USB to begin.";
const wchar_t* kOnlyHint = L"Connect, record, then download the original.";

// The hint follows recordingOnly alone. In that mode recording wins over streaming for the
// headline; otherwise being connected is enough for the connecting line, even with streaming and
// recording set.
INSTANTIATE_TEST_SUITE_P(
    States, Idle,
    testing::Values(IdleCase{false, false, false, false, L"Your next frame starts here", kNetworkHint},
                    IdleCase{false, true, false, false, L"Connecting to your headset", kNetworkHint},
                    IdleCase{false, true, true, true, L"Connecting to your headset", kNetworkHint},
                    IdleCase{true, true, true, true, L"Recording on your headset", kOnlyHint},
                    IdleCase{true, true, false, true, L"Recording on your headset", kOnlyHint},
                    IdleCase{true, true, true, false, L"Ready to record", kOnlyHint},
                    IdleCase{true, true, false, false, L"Recording only", kOnlyHint},
                    IdleCase{true, false, false, false, L"Recording only", kOnlyHint}));

using vl::ButtonFill;
using vl::ButtonText;

struct LookCase {
  int id;
  bool connected, recording, highContrast, enabled, pressed, cursorInside;
  // In the table below, the number that closes the look is 0 or 1 for id 200, by connected; 2 or 3
  // for 201, by recording; and 4 for 202.
  vl::ButtonLook look;
};

class Look : public testing::TestWithParam<LookCase> {};

TEST_P(Look, FollowsTheButtonsState) {
  const LookCase& c = GetParam();
  EXPECT_EQ(vl::buttonLook(c.id, c.connected, c.recording, c.highContrast, c.enabled, c.pressed, c.cursorInside), c.look)
      << c.id;
}

// Disabled wins over pressed and hover, and pressed wins over hover. In these rows the accent goes
// to id 200 while it is enabled, not connected and outside high contrast; otherwise it takes a
// themed fill.
INSTANTIATE_TEST_SUITE_P(
    Buttons, Look,
    testing::Values(
        LookCase{200, false, false, false, true, false, false, {ButtonFill::AccentNormal, ButtonText::White, 0}},
        LookCase{200, false, false, false, true, false, true, {ButtonFill::AccentHover, ButtonText::White, 0}},
        LookCase{200, false, false, false, true, true, true, {ButtonFill::AccentPressed, ButtonText::White, 0}},
        LookCase{200, false, false, false, false, false, true, {ButtonFill::ThemedDisabled, ButtonText::Muted, 0}},
        LookCase{200, false, false, true, true, false, false, {ButtonFill::ThemedNormal, ButtonText::Normal, 0}},
        LookCase{200, true, false, false, true, false, false, {ButtonFill::ThemedNormal, ButtonText::Normal, 1}},
        LookCase{200, true, false, false, false, false, false, {ButtonFill::ThemedDisabled, ButtonText::Muted, 1}},
        LookCase{201, true, false, false, true, false, true, {ButtonFill::ThemedHot, ButtonText::Normal, 2}},
        LookCase{201, true, true, false, true, true, true, {ButtonFill::ThemedPressed, ButtonText::Normal, 3}},
        LookCase{201, false, false, false, false, true, false, {ButtonFill::ThemedDisabled, ButtonText::Muted, 2}},
        LookCase{202, true, true, true, true, false, false, {ButtonFill::ThemedNormal, ButtonText::Normal, 4}},
        LookCase{202, false, false, false, false, false, true, {ButtonFill::ThemedDisabled, ButtonText::Muted, 4}}));

}  // namespace
