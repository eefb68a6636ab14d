#include "native/app/captures_menu.h"

#include <cstdio>

#include "native/app/event_outcome.h"

namespace vl {

std::string captureListingText(const std::vector<Capture>& captures) {
  std::string text;
  for (const Capture& c : captures) {
    // Sized first: "%f" of a large time has many digits.
    std::string mtime(static_cast<std::size_t>(std::snprintf(nullptr, 0, "%f", c.mtime)), '\0');
    std::snprintf(mtime.data(), mtime.size() + 1, "%f", c.mtime);
    text += c.name + "\t" + std::to_string(c.size) + "\t" + mtime + "\t" + c.directory + "\n";
  }
  return text;
}

std::string captureMenuItemText(const Capture& capture) {
  return capture.name + "  \xC2\xB7  " + std::to_string(capture.size >> 20) + " MB";
}

bool capturesChoiceStands(const CapturesMenuState& opened, const CapturesMenuState& now) {
  const bool sameConnection = now.connected == opened.connected && now.disconnecting == opened.disconnecting &&
                              now.connections == opened.connections;
  return sameConnection && !now.busy && !now.recording && !now.closing && !now.updating;
}

std::optional<std::string> statusAfterCapturesMenu(const CapturesMenuState& now, const std::string& status) {
  if (now.connected || now.busy || status != kFinishingSave) return std::nullopt;
  return kDisconnected;
}

}  // namespace vl
