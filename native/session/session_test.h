// The headset session self-test: one whole session without the user interface, checked end to
// end against a real headset (or the test headset).
#pragma once

#include <filesystem>

#include "native/link/settings.h"

namespace vl {

// Runs the mode the settings choose (RTMP, USB, SSH with headset recording, recording-only),
// writes "session-report.txt" into `outputFolder` when everything passed and returns 0; every
// failure throws with a message naming what failed.
int sessionTest(const Settings& settings, const std::filesystem::path& outputFolder);

}  // namespace vl
