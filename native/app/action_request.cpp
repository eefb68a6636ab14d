/*
 * Turns a request from outside the window into an action the application may carry out now.
 * actionRequestVerb checks the raw bytes and extracts the text; chooseAction then parses it and
 * tests it against the given state. Nothing is stored between calls, and a refusal is a return
 * value, nullopt or None.
 */
#include "native/app/action_request.h"

#include <array>
#include <utility>

namespace vl {

std::optional<std::wstring> actionRequestVerb(bool present, std::uintptr_t tag, const void* data,
                                              std::size_t size) {
  // The minimum of 2 bytes gives at least one unit, so units - 1 below cannot wrap around.
  if (!present || tag != kActionRequestTag || data == nullptr || size < 2 || size > 256 || size % 2 != 0) {
    return std::nullopt;
  }
  const auto* bytes = static_cast<const unsigned char*>(data);
  const std::size_t units = size / 2;
  // Joined from single bytes, low byte first, so the data need no alignment: 0x61 0x00 gives 'a'.
  auto unit = [bytes](std::size_t i) { return static_cast<wchar_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8)); };
  if (unit(units - 1) != 0) return std::nullopt;
  std::wstring verb;
  // A lone NUL yields an empty verb, which later parses as None.
  for (std::size_t i = 0; i < units && unit(i) != 0; ++i) verb.push_back(unit(i));
  return verb;
}

ActionVerb parseActionVerb(std::wstring_view verb) {
  static constexpr std::array<std::pair<std::wstring_view, ActionVerb>, 6> kVerbs{{
      {L"activate", ActionVerb::Activate},
      {L"start-stream", ActionVerb::StartStream},
      {L"stop-stream", ActionVerb::StopStream},
      {L"start-recording", ActionVerb::StartRecording},
      {L"stop-recording", ActionVerb::StopRecording},
      {L"screenshot", ActionVerb::Screenshot},
  }};
  for (const auto& [name, value] : kVerbs) {
    if (verb == name) return value;
  }
  return ActionVerb::None;
}

namespace {

// A new verb needs a case here as well as a table entry, or it is refused. With connected,
// streaming, live and busy set, StartRecording is refused but Screenshot and StopStream are
// allowed, since those two do not test busy.
bool allowed(ActionVerb verb, const ActionState& s) {
  switch (verb) {
    case ActionVerb::Activate:
      return true;
    case ActionVerb::StartStream:
      return !s.connected && !s.busy && !s.stopped;
    case ActionVerb::StopStream:
      return s.connected && !s.disconnecting && !s.stopped;
    case ActionVerb::StartRecording:
      return s.connected && s.streaming && !s.recording && !s.busy && !s.disconnecting && !s.stopped &&
             (s.live || s.recordingOnlyView);
    case ActionVerb::StopRecording:
      return s.connected && s.recording && !s.busy && !s.disconnecting && !s.stopped;
    case ActionVerb::Screenshot:
      return s.connected && s.streaming && s.live && !s.recordingOnlyView && !s.disconnecting && !s.stopped;
    case ActionVerb::None:
      break;
  }
  return false;
}

}  // namespace

ActionVerb chooseAction(std::wstring_view verb, const ActionState& state) {
  const ActionVerb parsed = parseActionVerb(verb);
  return allowed(parsed, state) ? parsed : ActionVerb::None;
}

}  // namespace vl
