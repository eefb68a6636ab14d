/*
 * Checks, without a window, the functions that decide what the shell shows. Flags become one
 * integer key, and the jump-list tasks, the overlay text and the two dots are then read from that
 * key alone, so the state table follows each case down that path. The gate table covers when a
 * refresh is due, given the new key, the key already shown, the time and the retry time. The
 * geometry table covers where the dots sit for each icon size.
 */
#include "native/app/shell_state.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using vl::ShellFlags;

// Flags in key order: C S L V R B D X.
ShellFlags flags(const char* bits) {
  // Reads eight positions without checking the length, so a case must spell out all eight
  // characters. The values fill ShellFlags by position, which ties this order to the order of its
  // fields.
  auto on = [&](int i) { return bits[i] == '1'; };
  return ShellFlags{on(0), on(1), on(2), on(3), on(4), on(5), on(6), on(7)};
}

struct ShellCase {
  const char* name;
  const char* flags;
  // The sum of the key bits listed above the table: "11100000" (C, S and L) gives 1 + 4 + 8 + 32 +
  // 64 = 109.
  int key;
  std::vector<std::wstring> tasks;  // "Title=verb"
  std::wstring overlay;
  bool liveDot;
  bool recordingDot;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name in place of the raw
// bytes of the struct.
void PrintTo(const ShellCase& c, std::ostream* os) { *os << c.name; }

class ShellState : public testing::TestWithParam<ShellCase> {};

TEST_P(ShellState, KeyTasksOverlayAndDots) {
  const ShellCase& c = GetParam();
  const int key = vl::shellStateKey(flags(c.flags));
  EXPECT_EQ(key, c.key);
  std::vector<std::wstring> tasks;
  // The tasks come from the computed key, not from c.key, so a wrong key also shows what the user
  // would have seen.
  for (const auto& t : vl::jumpListTasks(key)) {
    tasks.push_back(std::wstring(t.title) + L"=" + t.verb);
  }
  EXPECT_EQ(tasks, c.tasks);
  EXPECT_EQ(std::wstring(vl::overlayDescription(key)), c.overlay);
  EXPECT_EQ(vl::shellShowsLiveDot(key), c.liveDot);
  EXPECT_EQ(vl::shellShowsRecordingDot(key), c.recordingDot);
}

const std::wstring kOpen = L"Open Vistrel=activate";
const std::wstring kStart = L"Start Streaming=start-stream";
const std::wstring kStop = L"Stop Streaming=stop-stream";
const std::wstring kEnd = L"End Capture=stop-stream";
const std::wstring kRecord = L"Start Recording=start-recording";
const std::wstring kStopRecord = L"Stop Recording=stop-recording";
const std::wstring kShot = L"Take Screenshot=screenshot";

// Key bits: 1 C, 2 R, 4 record, 8 screenshot, 16 start, 32 stop, 64 live, 128 V.
INSTANTIATE_TEST_SUITE_P(
    States, ShellState,
    testing::Values(
        ShellCase{"Idle", "00000000", 16, {kOpen, kStart}, L"Ready", false, false},
        ShellCase{"IdleBusy", "00000100", 0, {kOpen}, L"Ready", false, false},
        ShellCase{"IdleClosing", "00000001", 0, {kOpen}, L"Ready", false, false},
        ShellCase{"ConnectedNoFrameYet", "11000000", 1 + 32, {kOpen, kStop}, L"Ready", false, false},
        ShellCase{"Live", "11100000", 1 + 4 + 8 + 32 + 64, {kOpen, kStop, kRecord, kShot}, L"Streaming",
                  true, false},
        ShellCase{"RecordingWhileLive", "11101000", 1 + 2 + 4 + 8 + 32 + 64,
                  {kOpen, kStop, kStopRecord, kShot}, L"Streaming and recording", true, true},
        ShellCase{"RecordingOnlyView", "11011000", 1 + 2 + 4 + 32 + 128, {kOpen, kEnd, kStopRecord},
                  L"Recording", false, true},
        ShellCase{"RecordingOnlyViewStreaming", "11010000", 1 + 4 + 32 + 128, {kOpen, kEnd, kRecord},
                  L"Ready", false, false},
        ShellCase{"RecordingOnlyViewConnecting", "10010000", 1 + 32 + 128, {kOpen, kEnd}, L"Ready", false,
                  false},
        ShellCase{"BusyWhileLive", "11100100", 1 + 8 + 32 + 64, {kOpen, kStop, kShot}, L"Streaming", true,
                  false},
        ShellCase{"BusyWhileRecording", "11101100", 1 + 2 + 8 + 32 + 64, {kOpen, kStop, kShot},
                  L"Streaming and recording", true, true},
        ShellCase{"Disconnecting", "11101010", 1 + 2, {kOpen}, L"Recording", false, true},
        ShellCase{"UpdatingWhileLive", "11100001", 1 + 64, {kOpen}, L"Streaming", true, false},
        ShellCase{"RecordingStreamNotLive", "11001000", 1 + 2 + 4 + 32, {kOpen, kStop, kStopRecord},
                  L"Recording", false, true}),
    [](const testing::TestParamInfo<ShellCase>& info) { return std::string(info.param.name); });

TEST(ShellState, EveryKeyBitComesFromItsOwnCondition) {
  // Each bit changes alone when its one input changes and nothing else decides it.
  EXPECT_EQ(vl::shellStateKey(flags("10000000")) ^ vl::shellStateKey(flags("10000001")), 32);
  // V trades two bits for one: 1 + 4 + 8 + 32 + 64 = 109 becomes 1 + 4 + 32 + 128 = 165, and 109 ^
  // 165 = 200 = 64 + 8 + 128. Start Recording and stop stay as they were.
  EXPECT_EQ(vl::shellStateKey(flags("11100000")) ^ vl::shellStateKey(flags("11110000")), 64 + 8 + 128);
  EXPECT_EQ(vl::shellStateKey(flags("00000000")) ^ vl::shellStateKey(flags("00001000")), 2);
}

struct GateCase {
  int key;
  int shown;
  uint64_t now;
  uint64_t retry;
  bool due;
};

TEST(ShellState, RefreshIsDueOnlyForANewKeyAfterTheGate) {
  const GateCase cases[] = {
      {16, -1, 0, 0, true},       {16, 16, 100, 0, false},     {17, 16, 100, 0, true},
      {17, 16, 4999, 5000, false}, {17, 16, 5000, 5000, true}, {16, 16, 9000, 5000, false},
  };
  // Due needs both a key other than the shown one and now >= retry: key 17 over 16 waits at 4999
  // and passes at exactly 5000, while 16 over 16 stays quiet even after the gate. A shown value of
  // -1 matches no key, so the first refresh is due.
  for (const auto& c : cases) {
    EXPECT_EQ(vl::shellRefreshDue(c.key, c.shown, c.now, c.retry), c.due)
        << c.key << " " << c.shown << " " << c.now << " " << c.retry;
  }
}

struct GeometryCase {
  int size;
  bool overlay;
  vl::BadgeGeometry g;
};

TEST(BadgeGeometry, DotsSitAtTheBottomEdge) {
  const GeometryCase cases[] = {
      {32, true, {17.92f, 1.28f, 12.8f, 12.8f, 1.3333334f}},
      {32, false, {12.16f, 1.28f, 18.56f, 18.56f, 1.3333334f}},
      {16, false, {6.08f, 0.64f, 9.28f, 9.28f, 0.6666667f}},
      {48, false, {18.24f, 1.92f, 27.84f, 27.84f, 2.0f}},
      {24, false, {9.12f, 0.96f, 13.92f, 13.92f, 1.0f}},
  };
  // At 32 with the overlay, a diameter of 17.92 and a margin of 1.28 put both top and
  // recordingLeft at 32 - 1.28 - 17.92 = 12.8. The comparison is approximate because the decimals
  // have no exact float form.
  for (const auto& c : cases) {
    const auto g = vl::badgeGeometry(c.size, c.overlay);
    EXPECT_FLOAT_EQ(g.diameter, c.g.diameter) << c.size;
    EXPECT_FLOAT_EQ(g.liveLeft, c.g.liveLeft) << c.size;
    EXPECT_FLOAT_EQ(g.recordingLeft, c.g.recordingLeft) << c.size;
    EXPECT_FLOAT_EQ(g.top, c.g.top) << c.size;
    EXPECT_FLOAT_EQ(g.penWidth, c.g.penWidth) << c.size;
  }
}

}  // namespace
