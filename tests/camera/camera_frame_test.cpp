// What the camera source delivers and when: the choice per sample and the pacing.
#include <gtest/gtest.h>

#include "camera/frame_choice.h"
#include "camera/frame_pacer.h"

namespace vl::camera {
namespace {

struct ChoiceCase {
  bool lockGranted;
  std::uint64_t frameTick;
  std::uint64_t deliveredTick;
  FrameChoice expected;
};

TEST(FrameChoice, Table) {
  const ChoiceCase cases[] = {
      {true, 0, 0, FrameChoice::Zeros},       // nothing published yet
      {true, 0, 1234, FrameChoice::Zeros},    // cleared after a picture
      {true, 1234, 0, FrameChoice::Copy},     // the first picture
      {true, 1235, 1234, FrameChoice::Copy},  // a newer one
      {true, 1000, 1234, FrameChoice::Copy},  // a different tick, even an older one, is new
      {true, 1234, 1234, FrameChoice::Repeat},
      {false, 1235, 1234, FrameChoice::Repeat},  // the writer holds the range
      {false, 0, 1234, FrameChoice::Repeat},
      {false, 0, 0, FrameChoice::Repeat},
  };
  for (const ChoiceCase& c : cases) {
    EXPECT_EQ(chooseFrame(c.lockGranted, c.frameTick, c.deliveredTick), c.expected)
        << c.lockGranted << " " << c.frameTick << " " << c.deliveredTick;
  }
}

TEST(FramePacer, OnePictureAPeriodAndNoBurstAfterAPause) {
  using namespace std::chrono_literals;
  using Clock = FramePacer::Clock;
  FramePacer pacer(kFramePeriod);
  const Clock::time_point t0{1000s};
  struct Step {
    std::chrono::nanoseconds requested;  // after t0
    std::chrono::nanoseconds due;
  };
  const Step steps[] = {
      {0ms, 0ms},                                  // the first at once
      {1ms, kFramePeriod},                         // asked early: waits for the period
      {kFramePeriod + 40ms, kFramePeriod + 40ms},  // asked late: at once
      {kFramePeriod + 41ms, 2 * kFramePeriod + 40ms},
      {10s, 10s},  // after a pause, one picture at once, not the missed ones
      {10s, 10s + kFramePeriod},
  };
  for (const Step& step : steps) {
    const Clock::time_point due = pacer.due(t0 + step.requested);
    EXPECT_EQ(due - t0, step.due) << step.requested.count();
    pacer.delivered(due);
  }
  pacer.reset();
  EXPECT_EQ(pacer.due(t0 + 10s + 1ms), t0 + 10s + 1ms);
}

TEST(FramePacer, ThePeriodIsThirtyPicturesASecondInBothUnits) {
  EXPECT_EQ(kFramePeriod.count() / 100, kFrameDuration100ns);
  EXPECT_NEAR(1e9 / static_cast<double>(kFramePeriod.count()), 30.0, 1e-6);
}

}  // namespace
}  // namespace vl::camera
