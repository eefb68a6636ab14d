// Temporary definitions of the App operations that are not written yet, so that the
// application library links. Each owner deletes its bodies here when the real ones land.
#include "native/app/app.h"

namespace vl {

// --- wcore: main window and message loop, events ---
void App::onEvent(Event) {}
int App::run(HINSTANCE, int, bool, const UpdaterApi*, std::wstring) { return 1; }
LRESULT CALLBACK App::proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(hwnd, message, wParam, lParam);
}
LRESULT CALLBACK App::childProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(hwnd, message, wParam, lParam);
}
void App::toggleFullScreen() {}

}  // namespace vl
