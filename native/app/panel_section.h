// One collapsible section of the settings panel: its header and the content rows it hides, and
// the arithmetic of taking collapsed sections out of the panel's content.
#pragma once

#include <string>
#include <vector>

namespace vl {

struct Section {
  int id = 0;          // the header's ControlId (400 to 405)
  int top = 0;         // content y where the section's own controls begin (header y + 42)
  int bottom = 0;      // content y just below its last control and that control's spacing
  std::wstring label;  // the section's name, without the arrow
  bool expanded = false;
};

// How far content at `y` moves up: the heights of the collapsed sections ending at or above it.
int collapsedAbove(const std::vector<Section>& sections, int y);

// The content height with every collapsed section taken out (units).
int visibleContentHeight(const std::vector<Section>& sections, int contentHeight);

}  // namespace vl
