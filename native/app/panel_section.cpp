/*
 * Sums the spans of collapsed sections, so that the rows below and the total height can close up.
 */
#include "native/app/panel_section.h"

namespace vl {

int collapsedAbove(const std::vector<Section>& sections, int y) {
  int moved = 0;
  for (const Section& section : sections) {
    // Equality counts, because the next header sits exactly at this section's bottom.
    if (!section.expanded && section.bottom <= y) {
      moved += section.bottom - section.top;
    }
  }
  return moved;
}

int visibleContentHeight(const std::vector<Section>& sections, int contentHeight) {
  int height = contentHeight;
  for (const Section& section : sections) {
    if (!section.expanded) {
      height -= section.bottom - section.top;
    }
  }
  return height;
}

}  // namespace vl
