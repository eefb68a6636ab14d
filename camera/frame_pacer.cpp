/*
 * Computes delivery times without waiting itself; a request later than one period goes unchanged.
 */
#include "camera/frame_pacer.h"

#include <algorithm>

namespace vl::camera {

FramePacer::Clock::time_point FramePacer::due(Clock::time_point requested) const {
  if (!last_) {
    return requested;
  }
  return std::max(requested, *last_ + period_);
}

}  // namespace vl::camera
