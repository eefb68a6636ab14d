// The sample video's time line: each pass is paced from its own first video time stamp, and an
// offset that grows by one pass's length plus one frame keeps decoded times rising across loops.
#pragma once

#include <chrono>
#include <cstdint>

namespace vl {

// One frame at 30 frames per second, in 100 ns units.
inline constexpr std::int64_t kSampleFrameTime = 333333;

class SampleTimeline {
 public:
  using Clock = std::chrono::steady_clock;

  // A new pass starts at `start`: no first time stamp yet, largest time stamp 0.
  void beginPass(Clock::time_point start);
  // When the unit with this time stamp (100 ns, -1 when missing) is due; the first unit of a
  // pass fixes the pass's first time stamp. Earlier or missing times are due at the start.
  Clock::time_point due(std::int64_t pts);
  // The time handed on (decoder, audio): shifted by the offset; a missing time stays -1 so that
  // it does not become a made-up one.
  std::int64_t shifted(std::int64_t pts) const;
  // Every unit, decoded or not: keeps the largest time stamp of the pass.
  void seen(std::int64_t pts);
  // The next pass continues one frame after this pass's largest time stamp.
  void endPass();

  std::int64_t offset() const { return offset_; }

 private:
  std::int64_t offset_ = 0;
  std::int64_t firstPts_ = -1;
  std::int64_t lastPts_ = 0;
  Clock::time_point passStart_{};
};

}  // namespace vl
