// The table of update functions the launcher hands to the application library. The launcher
// owns the update library; the application calls these from its UI thread only.
#pragma once

#include <windows.h>

namespace vl {

struct UpdaterApi {
  // Loads and starts the update library for this main window; false: the program runs
  // without updates (the other slots then do nothing or answer false).
  bool (*init)(HWND mainWindow);
  void (*checkNow)();
  void (*setAutomatic)(bool on);
  bool (*getAutomatic)();
  // Stops the library; once, after the message loop has ended.
  void (*shutdown)();
};

}  // namespace vl
