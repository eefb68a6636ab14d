/*
 * Works out where a frame lands in the preview window, which strips around it need painting,
 * whether a snapshot's bytes match its sizes, and which idle lines stand in for a picture. The
 * functions share no state; a rectangle from fitPreview is in the form previewBars takes as its
 * picture.
 */
#include "native/app/preview_fit.h"

#include <algorithm>
#include <cstdint>

namespace vl {

PreviewRect fitPreview(int frameWidth, int frameHeight, int windowWidth, int windowHeight) {
  // A 1600x800 frame in an 800x600 window has ratios 0.75 and 0.5; the smaller gives 800x400 at
  // left 0, top 100.
  const double scale = std::min(static_cast<double>(windowHeight) / frameHeight,
                                static_cast<double>(windowWidth) / frameWidth);
  PreviewRect rect;
  rect.width = static_cast<int>(scale * frameWidth);
  rect.height = static_cast<int>(scale * frameHeight);
  rect.left = (windowWidth - rect.width) / 2;
  rect.top = (windowHeight - rect.height) / 2;
  return rect;
}

std::vector<PreviewRect> previewBars(const PreviewRect& picture, int windowWidth, int windowHeight) {
  const int bottom = picture.top + picture.height;
  const int right = picture.left + picture.width;
  const PreviewRect candidates[] = {{0, 0, windowWidth, picture.top},
                                    {0, bottom, windowWidth, windowHeight - bottom},
                                    {0, picture.top, picture.left, picture.height},
                                    {right, picture.top, windowWidth - right, picture.height}};
  std::vector<PreviewRect> bars;
  for (const PreviewRect& bar : candidates) {
    // A picture as wide as the window makes both side strips zero wide, so they are dropped here.
    if (bar.width > 0 && bar.height > 0) bars.push_back(bar);
  }
  return bars;
}

bool drawableFrame(const FrameSnapshot& frame) {
  if (frame.width <= 0 || frame.height <= 0) return false;
  // Widened before multiplying, since large sizes would overflow int; the sign check above must
  // come first, as a negative size would convert to a huge one.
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
