// The slow headset jobs and screenshots: each prepares its inputs here, runs one background
// task holding copies of them, and reports through an event that onEvent handles.
#include <utility>
#include <vector>

#include "native/app/app.h"
#include "native/app/captures_menu.h"
#include "native/app/save_locations.h"
#include "native/link/headset_installer.h"
#include "native/link/route.h"
#include "native/link/text.h"
#include "native/link/trust.h"
#include "native/media/png_writer.h"
#include "native/session/capture_download.h"
#include "native/session/capture_library.h"

namespace vl {

namespace {

// Destroys the popup menu on every way out.
struct MenuHolder {
  HMENU menu = CreatePopupMenu();
  ~MenuHolder() {
    if (menu != nullptr) DestroyMenu(menu);
  }
};

}  // namespace

void App::fetch(const std::string& name, const std::filesystem::path& destination,
                const std::string& folder) {
  recording = false;
  busy = true;
  startStatus(L"Downloading and verifying capture…");
  const Settings copy = settings;
  // A session that has not run its route check yet knows no address: resolve it here then.
  std::string address = session ? session->address() : std::string();
  if (address.empty()) address = resolveRoute(copy).headsetAddress;
  async([this, copy, address, capture = Capture{name, 0, 0, folder}, destination] {
    const std::filesystem::path saved = fetchCapture(copy, address, capture, destination);
    post(Event{FileSaved, toUtf8(saved.wstring())});
  });
  updateControls();
}

void App::library() {
  if (busy) return;
  if (!connected) readSettings();
  busy = true;
  startStatus(L"Reading headset captures…");
  async([this, copy = settings] {
    const Route route = resolveRoute(copy);
    post(Event{TaskResult, "LIBRARY\n" + captureListingText(listCaptures(copy, route.headsetAddress))});
  });
  updateControls();
}

void App::showCapturesMenu(const std::string& listing) {
  busy = false;
  const std::vector<Capture> captures = parseLibrary(listing);
  if (captures.empty()) {
    notice = L"No completed captures on the headset.";
    updateControls();
    return;
  }
  int chosen = 0;
  {
    MenuHolder holder;
    for (std::size_t i = 0; i < captures.size(); ++i) {
      AppendMenuW(holder.menu, MF_STRING, i + 1, fromUtf8(captureMenuItemText(captures[i])).c_str());
    }
    POINT at{};
    GetCursorPos(&at);
    chosen = TrackPopupMenu(holder.menu, TPM_RETURNCMD | TPM_NONOTIFY, at.x, at.y, 0, window, nullptr);
  }
  if (chosen >= 1 && static_cast<std::size_t>(chosen) <= captures.size()) {
    const Capture& capture = captures[chosen - 1];
    const std::filesystem::path destination =
        chooseSavePath(captureSaveExtension(capture.name), fromUtf8(capture.name));
    if (!destination.empty()) fetch(capture.name, destination, capture.directory);
  }
  updateControls();
}

void App::trust() {
  busy = true;
  async([this, copy = settings] {
    trustHeadset(copy, resolveRoute(copy).headsetAddress);
    post(Event{TaskResult, "TRUSTED"});
  });
  updateControls();
}

void App::installHeadset() {
  if (busy || recording || installing) return;
  if (!connected) readSettings();
  busy = true;
  installing = true;
  startStatus(L"Installing on Steam Frame… Runtime downloads may take several minutes.");
  async([this, copy = settings] { post(Event{TaskResult, "INSTALLED\n" + installHeadsetApp(copy)}); });
  updateControls();
}

void App::screenshot(bool quick) {
  const std::shared_ptr<Media> media = currentMedia();
  if (!media) return;
  // Taken before the dialog: the picture shown when it was asked for.
  FrameSnapshot frame = media->snapshot();
  const std::filesystem::path destination =
      quick ? capturePath(false) : chooseSavePath(L"png", defaultSaveName(L"png"));
  if (destination.empty()) return;
  async([this, frame = std::move(frame), destination] {
    savePng(frame, destination);
    post(Event{TaskResult, "SHOT\n" + toUtf8(destination.wstring())});
  });
}

}  // namespace vl
