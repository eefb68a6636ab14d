// Action requests from outside the window (a second launcher's WM_COPYDATA, "--action" at
// start-up, the jump list) and the state each verb needs before it runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vl {

inline constexpr std::uintptr_t kActionRequestTag = 0x564C4143;

// The verb of a WM_COPYDATA action request, or nothing when the request must be refused:
// the structure is missing, the tag is not kActionRequestTag, the data is missing, its size is
// not 2 to 256 bytes or odd, or its last UTF-16 unit is not 0. The verb is the text up to the
// first NUL; the data are little-endian UTF-16 units (one wchar_t each on Windows).
std::optional<std::wstring> actionRequestVerb(bool present, std::uintptr_t tag, const void* data,
                                              std::size_t size);

enum class ActionVerb { None, Activate, StartStream, StopStream, StartRecording, StopRecording, Screenshot };

// Exact comparison: length and every character, case-sensitive. Unknown verbs are None.
ActionVerb parseActionVerb(std::wstring_view verb);

// The App's state, read once when a verb arrives. stopped = closing or updating; live = the
// current media has a frame; recordingOnlyView = recording-only is set and no sample plays.
struct ActionState {
  bool connected = false;
  bool streaming = false;
  bool recording = false;
  bool busy = false;
  bool disconnecting = false;
  bool stopped = false;
  bool live = false;
  bool recordingOnlyView = false;
};

// The verb to carry out in this state: the parsed verb when its condition holds, else None.
ActionVerb chooseAction(std::wstring_view verb, const ActionState& state);

}  // namespace vl
