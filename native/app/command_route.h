// Which handling a WM_COMMAND of the main window gets, after the guards that the App's state
// puts on it (updating, notification codes, disabled buttons, busy or recording).
#pragma once

namespace vl {

enum class CommandRoute {
  Ignore,
  SectionHeader,    // 400 to 405: expand or collapse a panel section
  Stream,           // 200
  Record,           // 201
  Screenshot,       // 202
  FullScreen,       // 203
  ToggleSettings,   // 204
  Captures,         // 220
  ShowLastCapture,  // 221
  SetupGuide,       // 222
  SampleVideo,      // 223
  Trust,            // 224
  CheckUpdates,     // 226
  AutomaticUpdates, // 227
  Install,          // 230
  VirtualWebcam,    // 231: start or close the virtual camera
  SettingsControl,  // every other id: read the panel back
};

struct CommandState {
  bool updating = false;
  bool connected = false;
  bool busy = false;
  bool recording = false;
  bool installing = false;
  bool cameraBusy = false;  // a camera start is in progress
  // For 200 to 202: the button with that id exists and is enabled (accelerators send the
  // command even when it is not).
  bool buttonEnabled = false;
};

// id: low word of wParam; code: high word (0 a click or menu, 1 an accelerator or a list's
// selection change; every other code is ignored).
CommandRoute routeCommand(int id, int code, const CommandState& state);

}  // namespace vl
