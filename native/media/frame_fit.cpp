/*
 * Copies the top-left overlap of a picture into a fixed-size buffer that starts out opaque black,
 * so larger pictures are cropped, smaller ones padded, and none is scaled.
 */
#include "native/media/frame_fit.h"

#include <algorithm>
#include <cstring>

namespace vl {

std::vector<std::uint8_t> fitFrame(const FrameSnapshot& frame, std::uint32_t width,
                                   std::uint32_t height) {
  std::vector<std::uint8_t> out(static_cast<std::size_t>(width) * height * 4, 0);
  for (std::size_t i = 3; i < out.size(); i += 4) {
    out[i] = 255;
  }
  const std::size_t frameWidth = frame.width > 0 ? static_cast<std::size_t>(frame.width) : 0;
  const std::size_t frameHeight = frame.height > 0 ? static_cast<std::size_t>(frame.height) : 0;
  if (frame.bgra.size() < frameWidth * frameHeight * 4) {
    return out;  // not a whole picture: nothing of it is trusted
  }
  const std::size_t rows = std::min<std::size_t>(height, frameHeight);
  // For a frame 4 pixels wide and a target of 6, each row copies 16 bytes while the target
  // advances 24, leaving two black pixels.
  const std::size_t rowBytes = std::min<std::size_t>(width, frameWidth) * 4;
  for (std::size_t y = 0; y < rows; ++y) {
    std::memcpy(out.data() + y * width * 4, frame.bgra.data() + y * frameWidth * 4, rowBytes);
  }
  return out;
}

}  // namespace vl
