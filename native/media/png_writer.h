// Screenshots: one frame as a PNG file, written beside its destination and moved into place.
#pragma once

#include <filesystem>

#include "native/media/frame_snapshot.h"

namespace vl {

// Writes `frame` (32-bit BGRA with its opaque alpha) to `destination` through WIC, replacing an
// existing file. Throws std::runtime_error naming the failed step. COM must be initialised.
void savePng(const FrameSnapshot& frame, const std::filesystem::path& destination);

}  // namespace vl
