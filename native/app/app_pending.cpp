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

// --- wpanel: controls, settings panel, layout, appearance and fonts ---
void App::onCreate() {}
HWND App::addControl(int, const std::wstring&, const std::wstring&, DWORD, int, int, int, int,
                     HWND) {
  return nullptr;
}
HWND App::addLabel(const std::wstring&, int, int, int, HWND) { return nullptr; }
HWND App::control(int) const { return nullptr; }
bool App::isChecked(int) const { return false; }
std::string App::controlText(int) const { return {}; }
void App::readSettings() {}
void App::updateControls() {}
void App::updateCrfLabel() {}
void App::keepFocusVisible() {}
void App::layout() {}
void App::applyAppearance() {}
void App::createFonts() {}

// --- shell14: taskbar and jump list ---
void App::updateShell(bool) {}
HICON App::badgeIcon(int, bool, bool, bool) { return nullptr; }

}  // namespace vl
