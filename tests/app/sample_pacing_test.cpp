// The sample video's pacing on the real clock and decoder under Wine: a one-second stream
// without B-frames, played three times through the sample player into a Media.
#include <windows.h>
// windows.h first.
#include <objbase.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "native/app/sample_playback.h"
#include "native/app/sample_timeline.h"
#include "native/media/media.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Unit {
  std::int64_t pts;
  Clock::time_point at;
};

TEST(SamplePacing, NoUnitEarlyAndEachPassNearItsNominalLength) {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  const char* fixtures = std::getenv("VL_SAMPLE_FIXTURE");
  ASSERT_NE(fixtures, nullptr);
  vl::Media media(30);
  std::atomic<bool> stop{false};
  std::vector<Unit> units;
  int frames = 0;
  media.onFrame = [&] { ++frames; };
  constexpr std::size_t kUnitsPerPass = 30;
  constexpr int kPasses = 3;
  // The real clock, watched: each pass starts with a reading of it, the first one after the
  // previous pass's last unit. Due times are measured from there, so a first unit delayed by a
  // loaded machine does not make the later ones look early.
  const vl::SampleClock real = vl::steadySampleClock();
  std::vector<Clock::time_point> passStarts;
  bool passOpen = false;
  const vl::SampleClock watched{[&] {
                                  const auto now = real.now();
                                  if (!passOpen) passStarts.push_back(now);
                                  passOpen = true;
                                  return now;
                                },
                                real.sleepUntil};
  vl::SampleSink sink{[&](const std::vector<std::uint8_t>& unit, std::int64_t pts) {
                        units.push_back({pts, Clock::now()});
                        media.decode(unit, pts);
                        if (units.size() % kUnitsPerPass == 0) passOpen = false;
                        if (units.size() == kUnitsPerPass * kPasses + 1) stop = true;  // the 4th pass's first
                      },
                      [&](const vl::AudioPacket& packet) { media.writeAudio(packet); }};
  vl::playSample(fixtures, stop, watched, sink);
  ASSERT_EQ(units.size(), kUnitsPerPass * kPasses + 1);
  ASSERT_GE(passStarts.size(), static_cast<std::size_t>(kPasses + 1));
  EXPECT_GE(frames, 60);
  EXPECT_EQ(media.snapshot().width, 320);

  // A pass lasts as long as its units' times span (29 frames); the time line meanwhile moves on
  // by one more frame, so that the next pass's first unit does not repeat the last one's time.
  const auto nominal = std::chrono::nanoseconds((units[kUnitsPerPass - 1].pts - units[0].pts) * 100);
  EXPECT_EQ(std::chrono::duration_cast<std::chrono::milliseconds>(nominal).count(), 966);
  for (int pass = 0; pass < kPasses; ++pass) {
    const Unit& first = units[pass * kUnitsPerPass];
    const Unit& next = units[(pass + 1) * kUnitsPerPass];
    // One frame after the previous pass's largest time: the time line keeps rising.
    EXPECT_EQ(next.pts, units[(pass + 1) * kUnitsPerPass - 1].pts + vl::kSampleFrameTime) << "pass " << pass;
    const auto start = passStarts[pass];
    const auto length = passStarts[pass + 1] - start;
    EXPECT_GE(length, nominal) << "pass " << pass;
    EXPECT_LE(length, nominal + std::chrono::milliseconds(500)) << "pass " << pass;
    for (std::size_t i = 0; i < kUnitsPerPass; ++i) {
      const Unit& unit = units[pass * kUnitsPerPass + i];
      const auto due = std::chrono::nanoseconds((unit.pts - first.pts) * 100);
      EXPECT_GE(unit.at - start, due) << "pass " << pass << " unit " << i;
    }
  }
  CoUninitialize();
}

}  // namespace
