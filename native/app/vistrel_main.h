// The application library's only export. Every process that loads Vistrel.Native enters here:
// the launcher (desktop application and command-line self-tests) and its copy VistrelAskPass
// (ssh's password prompt). Returns the process exit code; 1 after a reported failure, whose
// text goes to last-error.txt and, for a start without arguments, to a message box.
#pragma once

#include <windows.h>

#include "common/updater_api.h"

extern "C" int VistrelMain(HINSTANCE instance, int showCommand, const vl::UpdaterApi* updater);
