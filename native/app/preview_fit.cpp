#include "native/app/preview_fit.h"

#include <algorithm>
#include <cstdint>

namespace vl {

PreviewRect fitPreview(int frameWidth, int frameHeight, int windowWidth, int windowHeight) {
  const double scale = std::min(static_cast<double>(windowHeight) / frameHeight,
                                static_cast<double>(windowWidth) / frameWidth);
  PreviewRect rect;
  rect.width = static_cast<int>(scale * frameWidth);
  rect.height = static_cast<int>(scale * frameHeight);
  rect.left = (windowWidth - rect.width) / 2;
  rect.top = (windowHeight - rect.height) / 2;
  return rect;
}

bool drawableFrame(const FrameSnapshot& frame) {
  if (frame.width <= 0 || frame.height <= 0) return false;
  const std::uint64_t expected = static_cast<std::uint64_t>(frame.width) * static_cast<std::uint64_t>(frame.height) * 4;
  return frame.bgra.size() == expected;
}

PreviewIdleText previewIdleText(bool recordingOnly, bool connected, bool streaming, bool recording) {
  if (!recordingOnly) {
    return {connected ? L"Connecting to your headset" : L"Your next frame starts here",
            L"Connect over your network or USB to begin."};
  }
  const wchar_t* headline = recording ? L"Recording on your headset" : streaming ? L"Ready to record" : L"Recording only";
  return {headline, L"Connect, record, then download the original."};
}

}  // namespace vl
