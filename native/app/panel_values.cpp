/*
 * Translates between the panel's controls and the settings in both directions. One side supplies
 * each list's items and the selection that shows a stored setting; the other takes the raw values
 * of the panel, turns list indexes and number texts back into settings and validates the result.
 * Both sides rely on the same item order.
 */
#include "native/app/panel_values.h"

#include <array>
#include <cstddef>

#include "native/app/control_id.h"
#include "native/app/mode_choice.h"

namespace vl {
namespace {

// The order of these tables must match listItems and initialSelection. Moving an entry in one
// place alone would store a different value from the one shown; index 0 here is Native, stored as
// height 0.
constexpr std::array<int, 3> kHeights = {0, 720, 480};
constexpr std::array<int, 3> kFrameRates = {15, 20, 30};
const std::array<std::string, 5> kPresets = {"ultrafast", "superfast", "veryfast", "fast", "medium"};

// The value at a list's selection, or `current` when nothing (or nothing known) is selected.
template <typename Table, typename Value>
Value atSelection(const Table& table, int selection, Value current) {
  if (selection < 0 || static_cast<std::size_t>(selection) >= table.size()) {
    return current;
  }
  return table[static_cast<std::size_t>(selection)];
}

// Lists whose index is the value itself (connection, audio quality, appearance).
int indexValue(int selection, int count, int current) {
  // The count must equal the number of items in the list, or a valid choice would be dropped in
  // favour of the current value.
  return selection >= 0 && selection < count ? selection : current;
}

}  // namespace

std::vector<std::wstring> listItems(int controlId) {
  switch (controlId) {
    case ControlId::Connection: return {L"Network (SSH)", L"USB (ADB)"};
    case ControlId::AudioQuality:
      return {L"Efficient · 24 kHz mono", L"Balanced · 48 kHz stereo", L"High · 48 kHz stereo"};
    case ControlId::Resolution: return {L"Native", L"720p", L"480p"};
    case ControlId::FrameRate: return {L"15 fps", L"20 fps (default)", L"30 fps"};
    case ControlId::Preset: return {L"ultrafast", L"superfast", L"veryfast", L"fast", L"medium"};
    case ControlId::Appearance: return {L"Use Windows appearance", L"Light", L"Dark"};
    default: return {};
  }
}

int initialSelection(int controlId, const Settings& settings) {
  switch (controlId) {
    case ControlId::Connection: return settings.usb ? 1 : 0;
    case ControlId::AudioQuality: return settings.audioQuality;
    // A height other than 0 and 720 selects 480p, and in the next case a rate other than 15 and 20
    // selects 30 fps.
    case ControlId::Resolution: return settings.height == 0 ? 0 : settings.height == 720 ? 1 : 2;
    case ControlId::FrameRate: return settings.fps == 15 ? 0 : settings.fps == 20 ? 1 : 2;
    case ControlId::Preset:
      for (std::size_t i = 0; i < kPresets.size(); ++i) {
        if (kPresets[i] == settings.preset) {
          return static_cast<int>(i);
        }
      }
      // A preset outside the table selects nothing, and atSelection then keeps the stored name
      // when the panel is read back.
      return -1;
    case ControlId::Appearance: return settings.appearance;
    default: return -1;
  }
}

// Writes field by field, and readDecimalInt throws on a text without digits. An empty port
// therefore leaves appearance, host and user already changed and the rest as it was; a caller that
// needs all or nothing passes a copy.
void readPanelValues(const PanelValues& values, Settings& settings) {
  settings.appearance = indexValue(values.appearance, 3, settings.appearance);
  settings.host = values.host;
  settings.user = values.user;
  settings.port = readDecimalInt(values.port);
  // Without a selection the connection type stays as it is, instead of falling back to the
  // network.
  if (values.connection == 0 || values.connection == 1) {
    settings.usb = values.connection == 1;
  }
  settings.recordingOnly = values.recordingOnly;
  settings.headset = values.headset;
  settings.height = atSelection(kHeights, values.resolution, settings.height);
  settings.fps = atSelection(kFrameRates, values.frameRate, settings.fps);
  settings.preset = atSelection(kPresets, values.preset, settings.preset);
  settings.crf = values.crf;
  settings.mix = values.mix;
  settings.audio = values.audio;
  settings.game = values.game;
  settings.microphone = values.microphone;
  settings.audioQuality = indexValue(values.audioQuality, 3, settings.audioQuality);
  settings.rtmpTarget = values.rtmpTarget;
  settings.rtmpKbps = readDecimalInt(values.rtmpKbps);
  // Comes last so that the check sees the complete new set of values.
  settings.validate();
}

std::wstring crfLabelText(int crf) { return L"Quality (CRF) · " + std::to_wstring(crf); }

std::wstring crfAccessibleName(int crf) { return L"Video quality · CRF " + std::to_wstring(crf); }

}  // namespace vl
