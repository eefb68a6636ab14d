#include "native/app/taskbar_message.h"

namespace vl {

UINT WM_TASKBAR_BUTTON_CREATED = 0;

void registerTaskbarButtonCreated() {
  WM_TASKBAR_BUTTON_CREATED = RegisterWindowMessageW(L"TaskbarButtonCreated");
}

namespace {
// In every process that loads the library, before VistrelMain, whether or not it makes a window.
const bool registered = (registerTaskbarButtonCreated(), true);
}  // namespace

}  // namespace vl
