// The "TaskbarButtonCreated" message, registered when the application library is loaded.
#pragma once

#include <windows.h>

namespace vl {

// 0 until the library is loaded; then the process-wide value the main window compares with.
extern UINT WM_TASKBAR_BUTTON_CREATED;

// Stores RegisterWindowMessageW("TaskbarButtonCreated"); runs as the library's static initializer.
void registerTaskbarButtonCreated();

}  // namespace vl
