// One collapsible section of the settings panel: its header and the content rows it hides.
#pragma once

#include <string>

namespace vl {

struct Section {
  int id = 0;          // the header's ControlId (400 to 405)
  int top = 0;         // content y where the section's own controls begin (header y + 42)
  int bottom = 0;      // content y just below its last control and that control's spacing
  std::wstring label;  // the section's name, without the arrow
  bool expanded = false;
};

}  // namespace vl
