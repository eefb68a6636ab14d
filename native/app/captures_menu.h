// The headset captures as the captures menu shows them, and the listing text the captures-list
// task hands to the window (the headset's CaptureListing lines, rebuilt from parsed captures).
#pragma once

#include <string>
#include <vector>

#include "native/session/capture_library.h"

namespace vl {

// One line per capture, in the given order: name, size in bytes, mtime with six decimals and
// folder, separated by tabs, each ended by a line feed. No captures: the empty text.
std::string captureListingText(const std::vector<Capture>& captures);

// A menu item, UTF-8: the name, "  ·  ", the size in whole mebibytes (rounded down) and " MB".
std::string captureMenuItemText(const Capture& capture);

}  // namespace vl
