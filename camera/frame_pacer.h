// Paces the camera's pictures: at most one per period, and no burst after a pause in requests.
#pragma once

#include <chrono>
#include <optional>

namespace vl::camera {

class FramePacer {
 public:
  using Clock = std::chrono::steady_clock;

  explicit FramePacer(Clock::duration period) : period_(period) {}

  // When the picture asked for at `requested` may be delivered: at once for the first, otherwise
  // no earlier than one period after the previous delivery.
  Clock::time_point due(Clock::time_point requested) const;
  void delivered(Clock::time_point at) { last_ = at; }
  // Forgets the previous delivery (the stream was stopped).
  void reset() { last_.reset(); }

 private:
  Clock::duration period_;
  std::optional<Clock::time_point> last_;
};

// 30 pictures a second.
inline constexpr std::chrono::nanoseconds kFramePeriod{33'333'333};
// The same period in Media Foundation's 100-nanosecond units.
inline constexpr long long kFrameDuration100ns = 333'333;

}  // namespace vl::camera
