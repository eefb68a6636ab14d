// The sample video's pacing and looping on hand-built streams with a clock that only moves when
// the player sleeps, so every decode time is exact.
#include "native/app/sample_playback.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "media/ts_demuxer_builder.h"

namespace vl::test {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kPmtPid = 0x1000;
constexpr int kVideoPid = 0x100;
constexpr int kAudioPid = 0x101;

// A stream with one video unit per entry (90 kHz time stamps; nullopt: no PTS) and one AAC
// frame at 90 kHz time 0 before the video.
Bytes sampleStream(const std::vector<std::optional<std::int64_t>>& video) {
  Bytes stream;
  int patCounter = 0, pmtCounter = 0, videoCounter = 0, audioCounter = 0;
  append(stream, packetize(0, patCounter, pat({{1, kPmtPid}}), true));
  append(stream, packetize(kPmtPid, pmtCounter, pmt({{0x1B, kVideoPid}, {0x0F, kAudioPid}}), true));
  append(stream, packetize(kAudioPid, audioCounter, pes(0xC0, adts(Bytes(20, 0x11)), 0)));
  for (std::size_t i = 0; i < video.size(); ++i) {
    append(stream, packetize(kVideoPid, videoCounter, pes(0xE0, Bytes{0, 0, 0, 1, 0x65, static_cast<std::uint8_t>(i)}, video[i])));
  }
  return stream;
}

std::filesystem::path writeStream(const std::string& name, const Bytes& bytes) {
  const std::filesystem::path path = std::filesystem::temp_directory_path() / ("vistrel-sample-" + name + ".ts");
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return path;
}

struct Decoded {
  std::int64_t pts;
  Clock::duration at;  // since playing started
  std::uint8_t index;  // which unit of the file
};

struct Played {
  std::vector<Decoded> video;
  std::vector<std::int64_t> audio;
  int sleeps = 0;
};

// Plays until `units` video units were decoded, or `sleepLimit` sleeps passed.
Played play(const std::filesystem::path& file, std::size_t units, int sleepLimit = 100000,
            std::function<void(std::atomic<bool>&, Clock::time_point)> onSleep = {}) {
  std::atomic<bool> stop{false};
  const Clock::time_point start{std::chrono::hours(1)};
  Clock::time_point now = start;
  Played played;
  SampleClock clock{[&] { return now; },
                    [&](Clock::time_point until) {
                      now = until;
                      if (onSleep) onSleep(stop, now);
                      if (++played.sleeps >= sleepLimit) stop = true;
                    }};
  SampleSink sink{[&](const Bytes& unit, std::int64_t pts) {
                    played.video.push_back({pts, now - start, unit.back()});
                    if (played.video.size() >= units) stop = true;
                  },
                  [&](const AudioPacket& packet) { played.audio.push_back(packet.pts); }};
  playSample(file, stop, clock, sink);
  return played;
}

struct PacingCase {
  const char* name;
  std::vector<std::optional<std::int64_t>> units;      // 90 kHz
  std::vector<std::chrono::milliseconds> atInPass;     // decode time after the pass began
  std::vector<std::int64_t> firstPass, secondPass;     // decoded times, 100 ns
};

class Pacing : public testing::TestWithParam<PacingCase> {};

TEST_P(Pacing, DecodesEachUnitAtItsTimeAndKeepsTheTimeLineRising) {
  const PacingCase& c = GetParam();
  const std::size_t n = c.units.size();
  const Played played = play(writeStream(c.name, sampleStream(c.units)), 2 * n);
  ASSERT_EQ(played.video.size(), 2 * n);
  const Clock::duration secondStart = played.video[n - 1].at;  // the pass ends on its last unit
  for (std::size_t i = 0; i < n; ++i) {
    EXPECT_EQ(played.video[i].index, i);
    EXPECT_EQ(played.video[i].pts, c.firstPass[i]) << "first pass, unit " << i;
    EXPECT_EQ(played.video[i].at, Clock::duration(c.atInPass[i])) << "first pass, unit " << i;
    EXPECT_EQ(played.video[n + i].index, i);
    EXPECT_EQ(played.video[n + i].pts, c.secondPass[i]) << "second pass, unit " << i;
    EXPECT_EQ(played.video[n + i].at - secondStart, Clock::duration(c.atInPass[i])) << "second pass, unit " << i;
  }
  // Audio follows the video's offset: the first pass unshifted, the second by the same amount.
  ASSERT_GE(played.audio.size(), 2u);
  EXPECT_EQ(played.audio[0], 0);
  const std::size_t firstTimed = c.units[0] ? 0 : 1;
  EXPECT_EQ(played.audio[1], c.secondPass[firstTimed] - c.firstPass[firstTimed]);
}

// 3000 ticks of 90 kHz = 333333 in 100 ns; the 2 ms sleep steps put a unit due at 33.3 ms at 34 ms.
INSTANTIATE_TEST_SUITE_P(
    Streams, Pacing,
    testing::Values(
        PacingCase{"from-zero", {0, 3000, 6000}, {0ms, 34ms, 68ms},
                   {0, 333333, 666666}, {999999, 1333332, 1666665}},
        PacingCase{"from-ten-seconds", {900000, 903000, 906000}, {0ms, 34ms, 68ms},
                   {100000000, 100333333, 100666666}, {100999999, 101333332, 101666665}},
        // Decode order of B-frames: a unit whose time has passed goes at once, and the pass
        // length is its largest time stamp, not its last.
        PacingCase{"b-frame-order", {0, 9000, 3000, 6000}, {0ms, 100ms, 100ms, 100ms},
                   {0, 1000000, 333333, 666666}, {1333333, 2333333, 1666666, 1999999}},
        // A missing time stamp passes through as -1 and is decoded at once.
        PacingCase{"missing-first", {std::nullopt, 0, 3000}, {0ms, 0ms, 34ms},
                   {-1, 0, 333333}, {-1, 666666, 999999}},
        PacingCase{"missing-middle", {0, std::nullopt, 6000}, {0ms, 0ms, 68ms},
                   {0, -1, 666666}, {999999, -1, 1666665}}));

TEST(SamplePlayback, StopWhileAUnitWaitsDropsItAndEndsThePass) {
  const auto file = writeStream("stop", sampleStream({0, 90000, 180000}));
  const Played played = play(file, 100, 100000, [&](std::atomic<bool>& stop, Clock::time_point now) {
    if (!stop && now - Clock::time_point{std::chrono::hours(1)} >= 500ms) {
      stop = true;
    }
  });
  ASSERT_EQ(played.video.size(), 1u);  // the unit due at 1 s never came
  EXPECT_EQ(played.sleeps, 250);       // 500 ms in 2 ms steps, then no further wait
}

TEST(SamplePlayback, MissingFileIsReported) {
  std::atomic<bool> stop{false};
  SampleSink sink{[](const Bytes&, std::int64_t) {}, [](const AudioPacket&) {}};
  try {
    playSample(std::filesystem::temp_directory_path() / "vistrel-no-such-sample.ts", stop, steadySampleClock(), sink);
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Sample video is missing");
  }
}

TEST(SamplePlayback, ASinkFailureEndsPlaying) {
  const auto file = writeStream("fail", sampleStream({0, 3000}));
  std::atomic<bool> stop{false};
  int calls = 0;
  SampleSink sink{[&](const Bytes&, std::int64_t) {
                    ++calls;
                    throw std::runtime_error("decoder broke");
                  },
                  [](const AudioPacket&) {}};
  EXPECT_THROW(playSample(file, stop, steadySampleClock(), sink), std::runtime_error);
  EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace vl::test
