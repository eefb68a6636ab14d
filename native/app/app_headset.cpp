// The slow headset jobs and screenshots: each prepares its inputs here, runs one background
// task holding copies of them, and reports through an event that onEvent handles.
#include <cstddef>
#include <exception>
#include <stdexcept>
#include <utility>
#include <vector>

#include "native/app/app.h"
#include "native/app/captures_menu.h"
#include "native/app/save_locations.h"
#include "native/app/screenshot_failure.h"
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

// The capture chosen from the menu at the cursor, or null when it was dismissed.
const Capture* chooseFromMenu(HWND owner, const std::vector<Capture>& captures) {
  MenuHolder holder;
  for (std::size_t i = 0; i < captures.size(); ++i) {
    AppendMenuW(holder.menu, MF_STRING, i + 1, fromUtf8(captureMenuItemText(captures[i])).c_str());
  }
  POINT at{};
  GetCursorPos(&at);
  const int chosen = TrackPopupMenu(holder.menu, TPM_RETURNCMD | TPM_NONOTIFY, at.x, at.y, 0, owner, nullptr);
  return chosen >= 1 && static_cast<std::size_t>(chosen) <= captures.size() ? &captures[chosen - 1] : nullptr;
}

// What Windows can tell of a failed step of writing a screenshot whose pixels take
// `pictureBytes`. A generic failure (Wine's image encoder reports even a full disk so) is
// explained by the destination's folder and its drive.
ScreenshotFailure explainFailedSave(const HresultError& error, const std::filesystem::path& destination,
                                    std::size_t pictureBytes) {
  ScreenshotFailure failure;
  const std::filesystem::path folder = destination.parent_path();
  failure.destination = toUtf8(destination.wstring());
  failure.folder = toUtf8(folder.wstring());
  failure.detail = error.what();
  const DWORD attributes = GetFileAttributesW(folder.c_str());
  failure.folderMissing = attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  const HRESULT code = error.code();
  if (HRESULT_FACILITY(code) == FACILITY_WIN32 || HRESULT_FACILITY(code) == FACILITY_STORAGE) {
    failure.windowsReason = windowsErrorText(static_cast<DWORD>(code));
  }
  ULARGE_INTEGER room{};
  // A PNG is at most a little larger than its pixels.
  failure.driveFull = GetDiskFreeSpaceExW(folder.c_str(), &room, nullptr, nullptr) &&
                      room.QuadPart < pictureBytes + 65536;
  return failure;
}

CapturesMenuState capturesMenuState(const App& app) {
  return {app.connected, app.disconnecting, app.connections, app.busy, app.recording, app.closing, app.updating};
}

}  // namespace

void App::fetch(const std::string& name, const std::filesystem::path& destination,
                const std::string& folder) {
  recording = false;
  holdBusy(Job::Download);
  startStatus(L"Downloading and verifying capture…");
  const Settings copy = settings;
  // A session that has not run its route check yet knows no address: resolve it here then.
  std::string address = session ? session->address() : std::string();
  if (address.empty()) address = resolveRoute(copy).headsetAddress;
  async(Job::Download, [this, copy, address, capture = Capture{name, 0, 0, folder}, destination] {
    const std::filesystem::path saved = fetchCapture(copy, address, capture, destination);
    post(Event{FileSaved, toUtf8(saved.wstring())}, Job::Download);
  });
  updateControls();
}

void App::library() {
  if (busy) return;
  if (!connected) readSettings();
  holdBusy(Job::CapturesList);
  startStatus(L"Reading headset captures…");
  async(Job::CapturesList, [this, copy = settings] {
    const Route route = resolveRoute(copy);
    post(Event{TaskResult, "LIBRARY\n" + captureListingText(listCaptures(copy, route.headsetAddress))},
         Job::CapturesList);
  });
  updateControls();
}

void App::showCapturesMenu(const std::string& listing) {
  if (busyWith == Job::CapturesList) busy = false;
  const std::vector<Capture> captures = parseLibrary(listing);
  bool downloading = false;
  if (captures.empty()) {
    notice = L"No completed captures on the headset.";
  } else {
    // The menu and the save dialog let events and verbs through: each step checks again that
    // nothing began or ended meanwhile, and drops the choice quietly when something did.
    const CapturesMenuState opened = capturesMenuState(*this);
    const auto stands = [&] { return capturesChoiceStands(opened, capturesMenuState(*this)); };
    const Capture* capture = chooseFromMenu(window, captures);
    if (capture != nullptr && stands()) {
      const std::filesystem::path destination =
          chooseSavePath(captureSaveExtension(capture->name), fromUtf8(capture->name));
      if (!destination.empty() && stands()) {
        fetch(capture->name, destination, capture->directory);
        downloading = true;
      }
    }
  }
  if (!downloading) {
    if (const auto shown = statusAfterCapturesMenu(capturesMenuState(*this), toUtf8(status))) status = fromUtf8(*shown);
  }
  updateControls();
}

void App::trust() {
  holdBusy(Job::Trust);
  async(Job::Trust, [this, copy = settings] {
    trustHeadset(copy, resolveRoute(copy).headsetAddress);
    post(Event{TaskResult, "TRUSTED"}, Job::Trust);
  });
  updateControls();
}

void App::installHeadset() {
  if (busy || recording || installing) return;
  if (!connected) readSettings();
  holdBusy(Job::Install);
  installing = true;
  startStatus(L"Installing on Steam Frame… Runtime downloads may take several minutes.");
  async(Job::Install, [this, copy = settings] {
    post(Event{TaskResult, "INSTALLED\n" + installHeadsetApp(copy)}, Job::Install);
  });
  updateControls();
}

void App::screenshot(bool quick) {
  const std::shared_ptr<Media> media = currentMedia();
  if (!media) return;
  // Taken before the dialog: the picture shown when it was asked for.
  FrameSnapshot frame = media->snapshot();
  std::filesystem::path destination;
  try {
    destination = quick ? capturePath(false) : chooseSavePath(L"png", defaultSaveName(L"png"));
  } catch (const std::exception& error) {
    // Its own notice, and nothing of what else runs: a screenshot holds no state.
    notice = L"The screenshot could not be saved: " + fromUtf8(error.what());
    updateControls();
    return;
  }
  if (destination.empty()) return;
  async(Job::Screenshot, [this, frame = std::move(frame), destination] {
    try {
      savePng(frame, destination);
    } catch (const HresultError& error) {
      throw std::runtime_error(screenshotFailureText(explainFailedSave(error, destination, frame.bgra.size())));
    } catch (const std::exception& error) {
      // Its own words say what happened (where the finished picture lies, say).
      ScreenshotFailure failure;
      failure.destination = toUtf8(destination.wstring());
      failure.detail = error.what();
      throw std::runtime_error(screenshotFailureText(failure));
    }
    post(Event{TaskResult, "SHOT\n" + toUtf8(destination.wstring())}, Job::Screenshot);
  });
}

}  // namespace vl
