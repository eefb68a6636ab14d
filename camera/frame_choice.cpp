#include "camera/frame_choice.h"

namespace vl::camera {

FrameChoice chooseFrame(bool lockGranted, std::uint64_t frameTick, std::uint64_t deliveredTick) {
  // Never wait for the writer: a busy range shows the last picture again.
  if (!lockGranted) {
    return FrameChoice::Repeat;
  }
  // Zero bytes rather than black pixels: readers tell "nothing yet" from a black picture.
  if (frameTick == 0) {
    return FrameChoice::Zeros;
  }
  return frameTick == deliveredTick ? FrameChoice::Repeat : FrameChoice::Copy;
}

}  // namespace vl::camera
