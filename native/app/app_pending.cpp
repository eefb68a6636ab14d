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

// --- wops: connecting and recording, headset operations, save locations ---
void App::connect() {}
void App::record(bool) {}
void App::finishLocal(std::shared_ptr<Media>) {}
void App::fetch(const std::string&, const std::filesystem::path&, const std::string&) {}
void App::library() {}
void App::showCapturesMenu(const std::string&) {}
void App::trust() {}
void App::installHeadset() {}
void App::screenshot(bool) {}
std::filesystem::path App::chooseSavePath(const std::wstring&, const std::wstring&) {
  return {};
}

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

// --- wpaint: painting, sample video, commands and action verbs ---
void App::paint() {}
void App::drawButton(const DRAWITEMSTRUCT&) {}
void App::drawGlyph(HDC, int, int, int, COLORREF) {}
void App::paintPreview(HWND) {}
LRESULT CALLBACK App::buttonProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                 DWORD_PTR) {
  return DefWindowProcW(hwnd, message, wParam, lParam);
}
void App::demo() {}
void App::command(int, int) {}
void App::action(const std::wstring&) {}

}  // namespace vl
