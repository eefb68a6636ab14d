// The bridge to the update library WinSparkle ("WinSparkle.dll" beside the launcher, an outside
// library loaded only when the application asks for it). The library reaches the application
// only through messages to its main window (common/window_messages.h).
#pragma once

#include "common/updater_api.h"

namespace vl {

// The launcher's constant table; it lives as long as the process.
const UpdaterApi* getUpdaterApi();

}  // namespace vl
