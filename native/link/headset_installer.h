// Installs the Vistrel desktop app on the headset: one bash script, sent through the command
// runner, that adds the maker's Flatpak remote and installs the app into the store of the
// headset's desktop account ("steamos"), also from a root adb shell.
#pragma once

#include <string>

#include "native/link/settings.h"

namespace vl {

// The installer script (48 lines) with the Flatpak addresses of this build.
const std::string& installerScript();

// The remote command: the script under a 1800-second headset-side limit.
std::string installerCommand();

// The user message for the script's output: already installed or installed (by the marker lines
// the script prints last); throws std::runtime_error when neither marker is there.
std::string installerResultMessage(const std::string& output);

#ifdef _WIN32
// Runs the installer on the headset (ssh or adb, after the route check; Winsock must be
// started) and returns the user message; throws std::runtime_error with the script's error
// output, the route check's or the runner's message.
std::string installHeadsetApp(const Settings& settings);
#endif

}  // namespace vl
