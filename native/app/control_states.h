// Which controls are enabled, and the texts that follow the App's flags.
#pragma once

#include <optional>
#include <string_view>

namespace vl {

struct ControlState {
  bool connected = false;
  bool streaming = false;
  bool recording = false;
  bool busy = false;
  bool closing = false;
  bool disconnecting = false;
  bool installing = false;
  bool updating = false;
  bool cameraBusy = false;
  bool live = false;             // the shown media has a frame
  bool sampleRunning = false;    // the sample video plays
  bool updaterAvailable = false;
  bool captureSaved = false;     // a capture has been saved in this run
  bool recordingOnlyChecked = false;  // the "Recording only" box, not the setting
  // The settings
  bool recordingOnly = false;
  bool audio = false;
  bool game = false;
  bool microphone = false;
  bool usb = false;
};

struct ControlLook {
  bool enabled = true;
  std::optional<std::wstring_view> text;  // nothing: the text is not the flags' to set
};

// The look of the control with `controlId` (labels, id 0, are never changed: enabled, no text).
// `inPanel` tells a child of the settings panel from a window control.
ControlLook controlLook(const ControlState& state, int controlId, bool inPanel);

}  // namespace vl
