// What the window builds: the window controls in creation (and keyboard) order, and the rows
// of the settings panel with their content places. Sizes and places are in 96-dpi units.
#pragma once

#include <string>
#include <vector>

#include "native/app/panel_section.h"

namespace vl {

enum class RowKind {
  Label,         // one-line text label, no id
  CrfLabel,      // the quality slider's label, empty until the slider exists
  Hint,          // multi-line text label, no id
  Header,        // section header: a push-like toggle
  CheckBox,
  DropList,      // drop-down list
  Slider,        // trackbar with ticks and tool tips
  Edit,          // one-line edit field
  PasswordEdit,  // one-line edit field that hides its text
  NumberEdit,    // edit field that takes digits only
  PushButton,
  OwnerButton,   // owner-drawn button of the window
  ComboList,     // the window's connection list
};

struct ControlRow {
  RowKind kind = RowKind::Label;
  int id = 0;         // 0 for labels
  std::wstring text;  // window text (a header's includes its arrow)
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  int section = -1;   // index into the plan's sections; -1 for none and for headers
};

// The seven window controls in creation order: Record, Screenshot, Full Screen, Settings,
// connection list, address field, Stream. x and y are 0: the layout places them.
std::vector<ControlRow> windowControlRows();

struct PanelPlan {
  std::vector<ControlRow> rows;   // in building order
  std::vector<Section> sections;  // in building order, all collapsed
  int contentHeight = 0;          // the last row's y + 56
};

// The settings panel. `withCamera` adds the two virtual-webcam rows (82 units).
PanelPlan planPanel(bool withCamera, const std::wstring& versionLabel);

// "▸ " followed by the section's label.
std::wstring headerText(const std::wstring& label);

}  // namespace vl
