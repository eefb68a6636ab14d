// A decoded frame scaled into the camera mailbox's 1280 x 720 picture: the largest size that
// keeps the frame's aspect, centred, nearest-neighbour sampled, all-zero bytes in the bars.
#pragma once

#include <cstdint>
#include <vector>

#include "native/media/frame_snapshot.h"

namespace vl {

struct LetterboxFit {
  std::int32_t rows = 0;  // picture rows in the mailbox
  std::int32_t cols = 0;  // picture columns in the mailbox
  std::int32_t top = 0;   // first picture row
  std::int32_t left = 0;  // first picture column
  bool operator==(const LetterboxFit&) const = default;
};

// The fit for a source of width x height (both above 0), worked out in integers so that an
// exact 16:9 source fills the whole picture.
LetterboxFit letterboxFit(std::int32_t width, std::int32_t height);

// A frame that can be drawn: positive size and exactly width x height x 4 bytes.
bool letterboxable(const FrameSnapshot& frame);

// The plain way: zero the whole pixel area (1280 x 720 x 4 bytes at `pixels`), then copy every
// picture pixel from its source pixel. `frame` must be letterboxable.
void drawLetterboxPlain(const FrameSnapshot& frame, std::uint8_t* pixels);

// The same bytes as drawLetterboxPlain, fast enough for the UI thread: the column map is kept
// for the latest source size (with its period, for the usual ratios), only the bars are zeroed
// and a row that samples the same source row as the one before is copied from it.
class CameraLetterbox {
 public:
  CameraLetterbox();
  // `frame` must be letterboxable.
  void draw(const FrameSnapshot& frame, std::uint8_t* pixels);

 private:
  std::int32_t width_ = 0;
  std::int32_t height_ = 0;
  LetterboxFit fit_;
  void drawRow(const std::uint8_t* source, std::uint8_t* out) const;

  std::vector<std::uint32_t> columns_;  // source column of each picture column
  std::int32_t period_ = 1;  // the column map repeats every period_ columns ...
  std::int32_t step_ = 1;    // ... advancing step_ source columns
};

}  // namespace vl
