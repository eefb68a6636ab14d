// One decoded picture as top-down BGRA, a deep copy that needs no lock.
#pragma once

#include <cstdint>
#include <vector>

namespace vl {

struct FrameSnapshot {
  std::int32_t width = 0;   // visible width
  std::int32_t height = 0;  // visible height
  std::int64_t time = 0;    // decoder output time, 100 ns
  // height rows of width * 4 bytes, top row first, blue, green, red, alpha (always 255);
  // empty when there is no frame.
  std::vector<std::uint8_t> bgra;
};

}  // namespace vl
