// Commands of the main window (buttons, panel controls, accelerators, section headers) and the
// action verbs from "--action", a second launcher and the jump list.
#include <windows.h>
// windows.h first.
#include <shellapi.h>

#include <stdexcept>
#include <string>

#include "build_settings.h"
#include "common/window_messages.h"
#include "native/app/action_request.h"
#include "native/app/app.h"
#include "native/app/command_route.h"
#include "native/app/control_id.h"
#include "native/link/names.h"
#include "native/link/text.h"

namespace vl {

// Turns a control id or a verb into one call on the App. Both entry points work alike: they copy
// the App's flags into a small state struct, let a routing function pick an enum value from it,
// and act on that value in a switch. The decision about what is allowed now therefore sits in
// routeCommand and chooseAction, while the switches only carry it out. Stream and record go
// through the same toggles, connect() and record(), from either entry point; a verb passes true to
// record() and screenshot() where a button passes false.
static_assert(COPYDATA_ACTION_TAG == kActionRequestTag);

void App::command(int id, int notification) {
  CommandState state;
  state.updating = updating;
  state.connected = connected;
  state.busy = busy;
  state.recording = recording;
  state.installing = installing;
  state.cameraBusy = cameraBusy;
  // An id without a window leaves buttonEnabled at its default.
  if (HWND button = control(id)) state.buttonEnabled = IsWindowEnabled(button) != FALSE;

  switch (routeCommand(id, notification, state)) {
    case CommandRoute::Ignore:
      return;
    case CommandRoute::SectionHeader:
      for (Section& section : sections) {
        if (section.id != id) continue;
        HWND header = control(id);
        // The header is an auto check box, so Windows has already flipped its check mark when the
        // click arrives. The section copies that state instead of toggling its own, which keeps
        // the two from drifting apart.
        section.expanded = SendMessageW(header, BM_GETCHECK, 0, 0) == BST_CHECKED;
        SetWindowTextW(header, ((section.expanded ? L"\u25BE " : L"\u25B8 ") + section.label).c_str());
      }
      // Positions must be settled before the focus check, which may scroll the panel and lay it
      // out once more.
      layout();
      keepFocusVisible();
      return;
    case CommandRoute::Stream:
      connect();
      return;
    case CommandRoute::Record:
      record(false);
      return;
    case CommandRoute::Screenshot:
      screenshot(false);
      return;
    case CommandRoute::FullScreen:
      toggleFullScreen();
      return;
    case CommandRoute::ToggleSettings:
      settingsVisible = !settingsVisible;
      layout();
      return;
    case CommandRoute::Captures:
      library();
      return;
    case CommandRoute::ShowLastCapture:
      if (!lastSaved.empty()) {
        // By its full path: a bare name would also be looked for in the current folder.
        wchar_t windowsFolder[MAX_PATH] = {};
        const UINT length = GetSystemWindowsDirectoryW(windowsFolder, MAX_PATH);
        // Zero means failure, and a result of MAX_PATH or more means the path did not fit, so the
        // buffer holds nothing usable.
        if (length == 0 || length >= MAX_PATH) return;
        const std::wstring explorer = std::wstring(windowsFolder, length) + L"\\explorer.exe";
        // Quoting keeps a path with spaces together as one argument.
        const std::wstring parameters = L"/select," + quoteWindowsArg(lastSaved);
        ShellExecuteW(window, L"open", explorer.c_str(), parameters.c_str(), nullptr, SW_SHOWNORMAL);
      }
      return;
    case CommandRoute::SetupGuide: {
      const std::wstring guide = (exeDir() / L"Setup.html").wstring();
      ShellExecuteW(window, L"open", guide.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
      return;
    }
    case CommandRoute::SampleVideo:
      demo();
      return;
    case CommandRoute::Trust:
      // During a connection the settings stay as they were last read. Otherwise the panel is read
      // first, so the key goes to the address now on screen.
      if (!connected) readSettings();
      if (settings.usb) throw std::runtime_error("Select Network (SSH) to trust this PC.");
      if (MessageBoxW(window,
                      L"Add this PC\u2019s dedicated public key to the headset? Future connections can sign in "
                      L"without a password. The private key stays in your Windows account. Remove the Vistrel "
                      L"key from the headset\u2019s authorized_keys to revoke access.",
                      L"Trust this PC", MB_YESNO | MB_ICONQUESTION) == IDYES) {
        trust();
      }
      return;
    case CommandRoute::CheckUpdates:
      if (updaterAvailable) {
        updater->checkNow();
      } else {
        const std::wstring message = L"Automatic updates are available in the signed installer edition. "
                                     L"Download it from " + fromUtf8(build::kDownloadSite) + L".";
        MessageBoxW(window, message.c_str(), L"Vistrel updates", MB_ICONINFORMATION);
      }
      return;
    case CommandRoute::AutomaticUpdates:
      // The updater is only dereferenced when updaterAvailable is set; without it the click has no
      // effect.
      if (updaterAvailable) updater->setAutomatic(isChecked(ControlId::AutoUpdates));
      return;
    case CommandRoute::Install:
      installHeadset();
      return;
    case CommandRoute::VirtualWebcam:
      cameraCommand();
      return;
    case CommandRoute::SettingsControl:
      readSettings();
      // Recording only implies recording on the headset, so the other box is ticked to match, as
      // onCreate does at startup.
      if (id == ControlId::RecordingOnly && settings.recordingOnly) {
        SendMessageW(control(ControlId::RecordOnHeadset), BM_SETCHECK, BST_CHECKED, 0);
      }
      updateControls();
      return;
  }
}

void App::action(const std::wstring& verb) {
  // The shared pointer keeps the media alive while its state is read, even if the session lets go
  // of it meanwhile.
  const std::shared_ptr<Media> media = currentMedia();
  ActionState state;
  state.connected = connected;
  state.streaming = streaming;
  state.recording = recording;
  state.busy = busy;
  state.disconnecting = disconnecting;
  state.stopped = closing || updating;
  state.live = media && media->hasFrame();
  state.recordingOnlyView = settings.recordingOnly && !demoMedia;

  switch (chooseAction(verb, state)) {
    case ActionVerb::Activate:
      // SW_RESTORE is kept for a minimized window, because it would also shrink a maximized one;
      // SW_SHOW leaves the size alone.
      ShowWindow(window, IsIconic(window) ? SW_RESTORE : SW_SHOW);
      SetForegroundWindow(window);
      return;
    case ActionVerb::StartStream:
      // So the session streams a preview even if the user had chosen recording only.
      SendMessageW(control(ControlId::RecordingOnly), BM_SETCHECK, BST_UNCHECKED, 0);
      // connect() reads the panel again, so the box must be cleared before this call. BM_SETCHECK
      // sends no click notification, so the settings are not read twice.
      connect();
      return;
    case ActionVerb::StopStream:
      // The same toggle as for starting: with a session connected, connect() takes its ending
      // branch.
      connect();
      return;
    case ActionVerb::StartRecording:
    case ActionVerb::StopRecording:
      // One call serves both verbs, since record() picks start or stop from the current flags.
      // Passing true saves to capturePath instead of opening the save dialog.
      record(true);
      return;
    case ActionVerb::Screenshot:
      screenshot(true);
      return;
    case ActionVerb::None:
      return;
  }
}

}  // namespace vl
