// What the camera source delivers for one sample, from what it finds in the camera mailbox.
#pragma once

#include <cstdint>

namespace vl::camera {

enum class FrameChoice {
  Zeros,   // no picture published (frameTick 0): all-zero bytes
  Copy,    // a new picture: copy it while holding the lock
  Repeat,  // the writer holds the range, or the picture is the one delivered last
};

// `lockGranted`: the reader's lock over the mailbox was granted at once; `frameTick` is only
// meaningful then. `deliveredTick`: the frameTick of the picture delivered last (0 = zeros).
FrameChoice chooseFrame(bool lockGranted, std::uint64_t frameTick, std::uint64_t deliveredTick);

}  // namespace vl::camera
