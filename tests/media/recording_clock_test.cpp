/*
 * Pins down the arithmetic that places samples on a recording's timeline, with times in units of
 * 100 ns, as well as the bit rate and the AAC user data. The video steps form a chain in which
 * each result is passed on as the last time, while the other cases stand alone.
 */
#include <gtest/gtest.h>

#include <vector>

#include "native/media/aac_config.h"
#include "native/media/recording_clock.h"

namespace {

TEST(RecordingClock, VideoTimesStartAtZeroAndAlwaysIncrease) {
  const std::int64_t first = 5000000;
  struct Step {
    std::int64_t sampleTime, expected;
  } steps[] = {
      {5000000, 0},        // the first frame
      {5500000, 500000},
      {5500000, 500001},   // repeated decoder time
      {5200000, 500002},   // backwards
      {6000000, 1000000},
  };
  // -1 stands for nothing written yet, so the first result, 0, already counts as later.
  std::int64_t last = -1;
  for (const auto& s : steps) {
    // A time that doesn't advance becomes last + 1: 5200000 - 5000000 is 200000, but the last was
    // 500001, so 500002 results.
    last = vl::nextVideoTime(s.sampleTime, first, last);
    EXPECT_EQ(last, s.expected);
  }
}

TEST(RecordingClock, AudioIsWrittenOnlyFromTheFirstFrameOnAndAlwaysLater) {
  struct Case {
    std::int64_t pts, firstVideo, lastAudio;
    std::optional<std::int64_t> time;
  } cases[] = {
      {100, -1, -1, std::nullopt},     // no video written yet
      {99, 100, -1, std::nullopt},     // before the first frame
      {100, 100, -1, 0},               // at the first frame
      {313433, 100, -1, 313333},
      {313433, 100, 313333, std::nullopt},  // not later than the last
      {313432, 100, 313333, std::nullopt},
      {526766, 100, 313333, 526666},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(vl::audioRecordingTime(c.pts, c.firstVideo, c.lastAudio), c.time) << c.pts;
  }
}

// Fractions are dropped: 1024 samples at 44100 Hz last 232199.5 units, giving 232199.
TEST(RecordingClock, Durations) {
  EXPECT_EQ(vl::videoSampleDuration(30), 333333);
  EXPECT_EQ(vl::videoSampleDuration(20), 500000);
  EXPECT_EQ(vl::aacFrameDuration(48000), 213333);
  EXPECT_EQ(vl::aacFrameDuration(24000), 426666);
  EXPECT_EQ(vl::aacFrameDuration(44100), 232199);
}

// Width * height * rate / 5, but at least 4000000: 1280 x 720 at 20 gives 3686400 and is raised.
TEST(RecordingClock, BitrateHasAFloorAndGrowsWithThePicture) {
  EXPECT_EQ(vl::recordingBitrate(1280, 720, 20), 4000000u);
  EXPECT_EQ(vl::recordingBitrate(640, 480, 30), 4000000u);
  EXPECT_EQ(vl::recordingBitrate(1280, 720, 30), 5529600u);
  EXPECT_EQ(vl::recordingBitrate(1920, 1080, 30), 12441600u);
}

TEST(AacConfig, UserDataCarriesTheAudioSpecificConfig) {
  struct Case {
    int index, channels;
    std::uint8_t b12, b13;
  } cases[] = {{3, 2, 0x11, 0x90}, {6, 1, 0x13, 0x08}, {4, 2, 0x12, 0x10}, {11, 1, 0x15, 0x88}};
  for (const auto& c : cases) {
    const auto data = vl::aacUserData(c.index, c.channels);
    const std::array<std::uint8_t, 14> expected = {0, 0, 0x29, 0, 0, 0, 0, 0, 0, 0, 0, 0, c.b12, c.b13};
    EXPECT_EQ(data, expected) << c.index << " " << c.channels;
  }
}

}  // namespace
