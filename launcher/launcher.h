// The launcher: restricts where DLLs may come from, loads the application library from its own
// folder, keeps one desktop instance per logon session (a second start forwards its action to
// the running window) and runs the library's entry.
#pragma once

#include <windows.h>

namespace vl {

// The whole program; the result is the process exit code: 1 when the library cannot be loaded,
// lacks its entry or the single-instance mutex cannot be made, 0 after forwarding to a running
// instance, otherwise what the library's entry returns.
int runLauncher(HINSTANCE instance, int showCommand);

}  // namespace vl
