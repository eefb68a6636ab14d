// Fitting a picture into a fixed frame size (a recording keeps the size it started with).
#pragma once

#include <cstdint>
#include <vector>

#include "native/media/frame_snapshot.h"

namespace vl {

// A BGRA picture of width x height: the top-left part of `frame` that fits, opaque black
// where the frame does not reach.
std::vector<std::uint8_t> fitFrame(const FrameSnapshot& frame, std::uint32_t width,
                                   std::uint32_t height);

}  // namespace vl
