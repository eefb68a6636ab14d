/*
 * Keeps the arithmetic that maps time stamps to wall-clock due times and to times that rise across
 * passes.
 */
#include "native/app/sample_timeline.h"

#include <algorithm>

namespace vl {

void SampleTimeline::beginPass(Clock::time_point start) {
  firstPts_ = -1;
  lastPts_ = 0;
  passStart_ = start;
}

SampleTimeline::Clock::time_point SampleTimeline::due(std::int64_t pts) {
  if (firstPts_ < 0) firstPts_ = pts;
  const std::int64_t ticks = std::max<std::int64_t>(0, pts - firstPts_);
  return passStart_ + std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(ticks * 100));
}

std::int64_t SampleTimeline::shifted(std::int64_t pts) const { return pts < 0 ? pts : pts + offset_; }

void SampleTimeline::seen(std::int64_t pts) { lastPts_ = std::max(lastPts_, pts); }

// With first 900000 and last 3900000 the offset grows by 3333333, so the next pass starts at
// 4233333, one frame after 3900000.
void SampleTimeline::endPass() { offset_ += lastPts_ - firstPts_ + kSampleFrameTime; }

}  // namespace vl
