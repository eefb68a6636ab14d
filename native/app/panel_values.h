// The settings panel's values: the items of its lists, the selections and texts that the
// settings give at creation, and the raw values read back into Settings.
#pragma once

#include <string>
#include <vector>

#include "native/link/settings.h"

namespace vl {

// The items of a drop-down list, by control id (empty for any other id).
std::vector<std::wstring> listItems(int controlId);

// The item a list starts with for `settings` (-1 for none, as for a preset no item equals).
int initialSelection(int controlId, const Settings& settings);

// What the panel's controls hold, as read from them. Lists give their selected index (-1 for
// none); texts are UTF-8.
struct PanelValues {
  int appearance = -1;
  std::string host;
  std::string user;
  std::string port;
  int connection = -1;
  bool recordingOnly = false;
  bool headset = false;
  int resolution = -1;
  int frameRate = -1;
  int preset = -1;
  int crf = 0;
  int mix = 0;
  bool audio = false;
  bool game = false;
  bool microphone = false;
  int audioQuality = -1;
  std::string rtmpTarget;
  std::string rtmpKbps;
};

// Reads the values into `settings` field by field, then validates. A list without a selection
// keeps the field's current value. Throws the number conversion's or the validation's message;
// fields read before the failure stay in `settings`.
void readPanelValues(const PanelValues& values, Settings& settings);

// "Quality (CRF) · N" for the slider's label and "Video quality · CRF N" for its accessible name.
std::wstring crfLabelText(int crf);
std::wstring crfAccessibleName(int crf);

}  // namespace vl
