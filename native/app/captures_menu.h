// The headset captures as the captures menu shows them, the listing text the captures-list
// task hands to the window (the headset's CaptureListing lines, rebuilt from parsed captures),
// and what a choice from the menu still depends on once its modal steps are over.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "native/session/capture_library.h"

namespace vl {

// One line per capture, in the given order: name, size in bytes, mtime with six decimals and
// folder, separated by tabs, each ended by a line feed. No captures: the empty text.
std::string captureListingText(const std::vector<Capture>& captures);

// A menu item, UTF-8: the name, "  ·  ", the size in whole mebibytes (rounded down) and " MB".
std::string captureMenuItemText(const Capture& capture);

// The App's flags that a choice from the captures menu depends on. The menu and then the save
// dialog are modal and dispatch the thread's messages, so events and action verbs may change
// them while either is open.
struct CapturesMenuState {
  bool connected = false;
  bool disconnecting = false;
  std::uint64_t connections = 0;  // sessions and sample videos begun so far
  bool busy = false;
  bool recording = false;
  bool closing = false;
  bool updating = false;
};

// After each modal step: the choice goes on only on the connection the menu opened on (none
// begun, ended or asked to end meanwhile), with nothing exclusive running (a download, a
// recording, its start or its finish), not closing and not updating. Otherwise it is dropped
// quietly and what the other operation set stays as it is.
bool capturesChoiceStands(const CapturesMenuState& opened, const CapturesMenuState& now);

// The status once the menu has ended without a download, or nothing when it stays as it is.
// An End while the list was read leaves the session's end waiting for the listing's busy with
// "Finishing save…"; disconnected with nothing else busy, that now reads "Disconnected".
// While connected the status is not the menu's to change.
std::optional<std::string> statusAfterCapturesMenu(const CapturesMenuState& now, const std::string& status);

}  // namespace vl
