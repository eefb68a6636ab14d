/*
 * Checks the text and the decisions behind the captures menu: how an item is labelled, how a
 * listing is written and read back, and what may still happen once the menu closes. The listing
 * tests feed captureListingText into parseLibrary, so writer and parser are held to one format.
 * The choice tests compare the state at opening with the state afterwards, and the last table says
 * when the status line is replaced.
 */
#include "native/app/captures_menu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vl {
namespace {

const std::string kId = "0123ABCD-ABCD-4EF0-9A1B-23456789ABCD";
const std::string kVideo = "Vistrel-2026-12-21_17-06-30+0100-" + kId + ".mp4";
const std::string kShot = "Vistrel-2026-12-21_17-07-00+0100-" + kId + ".png";

// Sizes are divided by 1048576 and rounded down: 5242879 is one byte short of 5 MB and shows 4 MB,
// and the largest 64-bit size gives 2^44 - 1.
TEST(CaptureMenuItem, NameAndWholeMebibytes) {
  struct Case {
    std::uint64_t size;
    std::string suffix;
  };
  const Case cases[] = {
      {0, "0 MB"},
      {1048575, "0 MB"},
      {1048576, "1 MB"},
      {5242880, "5 MB"},
      {5242879, "4 MB"},
      {18446744073709551615ull, "17592186044415 MB"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(captureMenuItemText({kVideo, c.size, 0, kVideoCaptureFolder}), kVideo + "  \u00B7  " + c.suffix)
        << c.size;
  }
}

TEST(CaptureListing, RoundTripsThroughTheParser) {
  // Times ending in .25 and .5 are exact both in binary and in the six decimals written, so the
  // round trip loses nothing.
  const std::vector<Capture> captures = {
      {kShot, 2048, 1766333220.25, kPictureCaptureFolder},
      {kVideo, 5242880, 1766333190.5, kVideoCaptureFolder},
  };
  const std::string text = captureListingText(captures);
  EXPECT_EQ(text.substr(0, text.find('\n') + 1),
            kShot + "\t2048\t1766333220.250000\t/home/steamos/Pictures/Vistrel\n");
  const std::vector<Capture> back = parseLibrary(text);
  ASSERT_EQ(back.size(), 2u);
  for (std::size_t i = 0; i < back.size(); ++i) {
    EXPECT_EQ(back[i].name, captures[i].name);
    EXPECT_EQ(back[i].size, captures[i].size);
    EXPECT_DOUBLE_EQ(back[i].mtime, captures[i].mtime);
    EXPECT_EQ(back[i].directory, captures[i].directory);
  }
  EXPECT_EQ(captureListingText({}), "");
}

TEST(CaptureListing, LargeTimesKeepEveryDigit) {
  // In fixed notation 1e300 takes 301 digits before the point, so a short fixed-size buffer would
  // cut the line.
  const std::string text = captureListingText({{kVideo, 1, 1e300, kVideoCaptureFolder}});
  const std::vector<Capture> back = parseLibrary(text);
  ASSERT_EQ(back.size(), 1u);
  EXPECT_DOUBLE_EQ(back[0].mtime, 1e300);
}

// The connections count tells apart states that otherwise look alike: a replaced session differs
// from live only by 3 against 2, and one that came and went leaves idle with 2 instead of 1.
TEST(CapturesChoice, GoesOnOnlyWhenNothingBeganOrEndedMeanwhile) {
  const CapturesMenuState idle{.connections = 1};
  const CapturesMenuState live{.connected = true, .connections = 2};
  struct Case {
    const char* what;
    CapturesMenuState opened;
    CapturesMenuState now;
    bool stands;
  };
  const Case cases[] = {
      {"nothing changed, disconnected", idle, idle, true},
      {"nothing changed, connected", live, live, true},
      {"the session ended", live, {.connections = 2}, false},
      {"a session began", idle, {.connected = true, .connections = 2}, false},
      {"one ended and another began", live, {.connected = true, .connections = 3}, false},
      {"one began and ended", idle, {.connections = 2}, false},
      {"End was asked for", live, {.connected = true, .disconnecting = true, .connections = 2}, false},
      {"a recording began", live, {.connected = true, .connections = 2, .recording = true}, false},
      {"an exclusive job began", live, {.connected = true, .connections = 2, .busy = true}, false},
      {"closing", live, {.connected = true, .connections = 2, .closing = true}, false},
      {"updating", idle, {.connections = 1, .updating = true}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(capturesChoiceStands(c.opened, c.now), c.stands) << c.what;
  }
}

TEST(CapturesChoice, StatusAfterTheMenuReplacesOnlyAnEndedSessionsWait) {
  struct Case {
    CapturesMenuState now;
    std::string status;
    std::optional<std::string> shown;
  };
  // An empty optional leaves the status as it is. The wait text gives way only when neither a
  // session nor a busy job is left.
  const Case cases[] = {
      {{}, "Finishing save…", "Disconnected"},
      {{.busy = true}, "Finishing save…", std::nullopt},  // another save still runs
      {{.connected = true}, "Finishing save…", std::nullopt},
      {{}, "Reading headset captures…", std::nullopt},
      {{.connected = true}, "Live preview · Silent", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(statusAfterCapturesMenu(c.now, c.status), c.shown) << c.status << c.now.connected << c.now.busy;
  }
}

}  // namespace
}  // namespace vl
