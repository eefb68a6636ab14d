// What the preview window shows: the latest frame fitted into it, or two idle lines.
#pragma once

#include <string>
#include <vector>

#include "native/media/frame_snapshot.h"

namespace vl {

struct PreviewRect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  bool operator==(const PreviewRect&) const = default;
};

// The frame scaled by the smaller of the two ratios (aspect kept), sizes truncated, centred by
// integer division; the rest of the window stays as black bars. Sizes must be positive.
PreviewRect fitPreview(int frameWidth, int frameHeight, int windowWidth, int windowHeight);

// The parts of the window that `picture` (inside it) leaves uncovered, at most four and none
// empty: bands above and below across the whole width, and beside it at its height. Painting
// only these keeps the picture's pixels from ever showing black between two frames.
std::vector<PreviewRect> previewBars(const PreviewRect& picture, int windowWidth, int windowHeight);

// A snapshot can be drawn only when both sizes are positive and it holds exactly
// width x height x 4 bytes (a torn or empty snapshot must not reach StretchDIBits).
bool drawableFrame(const FrameSnapshot& frame);

struct PreviewIdleText {
  std::wstring headline;
  std::wstring hint;
  bool operator==(const PreviewIdleText&) const = default;
};

// The idle lines by the recording-only setting and the App's state.
PreviewIdleText previewIdleText(bool recordingOnly, bool connected, bool streaming, bool recording);

}  // namespace vl
