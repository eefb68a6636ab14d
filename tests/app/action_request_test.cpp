#include "native/app/action_request.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "native/app/command_route.h"

namespace {

using vl::ActionState;
using vl::ActionVerb;

// Little-endian UTF-16 bytes of `text`, as a launcher sends them (no NUL added).
std::vector<unsigned char> utf16(const std::u16string& text) {
  std::vector<unsigned char> bytes;
  for (char16_t unit : text) {
    bytes.push_back(static_cast<unsigned char>(unit & 0xFF));
    bytes.push_back(static_cast<unsigned char>(unit >> 8));
  }
  return bytes;
}

struct RequestCase {
  const char* name;
  bool present;
  std::uintptr_t tag;
  std::vector<unsigned char> data;
  bool nullData;
  std::size_t size;  // bytes claimed; SIZE_MAX = the data's own size
  std::optional<std::wstring> verb;
};

class ActionRequest : public testing::TestWithParam<RequestCase> {};

TEST_P(ActionRequest, TakesOnlyWellFormedRequests) {
  const RequestCase& c = GetParam();
  const std::size_t size = c.size == SIZE_MAX ? c.data.size() : c.size;
  EXPECT_EQ(vl::actionRequestVerb(c.present, c.tag, c.nullData ? nullptr : c.data.data(), size), c.verb) << c.name;
}

const std::uintptr_t kTag = 0x564C4143;
const std::u16string kLong(127, u'a');  // 127 units and a NUL: 256 bytes

INSTANTIATE_TEST_SUITE_P(
    Requests, ActionRequest,
    testing::Values(
        RequestCase{"activate", true, kTag, utf16(std::u16string(u"activate") + u'\0'), false, SIZE_MAX, L"activate"},
        RequestCase{"no structure", false, kTag, utf16(std::u16string(u"activate") + u'\0'), false, SIZE_MAX, std::nullopt},
        RequestCase{"other tag", true, 0x564C4144, utf16(std::u16string(u"activate") + u'\0'), false, SIZE_MAX, std::nullopt},
        RequestCase{"tag in low bits only", true, kTag | (std::uintptr_t{1} << 31), utf16(std::u16string(u"activate") + u'\0'), false, SIZE_MAX, std::nullopt},
        RequestCase{"no data", true, kTag, {}, true, 18, std::nullopt},
        RequestCase{"empty", true, kTag, {}, false, 0, std::nullopt},
        RequestCase{"only the NUL", true, kTag, utf16(std::u16string(1, u'\0')), false, SIZE_MAX, L""},
        RequestCase{"one byte", true, kTag, {0}, false, 1, std::nullopt},
        RequestCase{"odd size", true, kTag, utf16(std::u16string(u"activate") + u'\0'), false, 17, std::nullopt},
        RequestCase{"no NUL", true, kTag, utf16(u"activate"), false, SIZE_MAX, std::nullopt},
        RequestCase{"NUL with high byte set", true, kTag, {'a', 0, 0, 1}, false, SIZE_MAX, std::nullopt},
        RequestCase{"256 bytes", true, kTag, utf16(kLong + u'\0'), false, SIZE_MAX, std::wstring(127, L'a')},
        RequestCase{"258 bytes", true, kTag, utf16(kLong + u"a" + u'\0'), false, SIZE_MAX, std::nullopt},
        RequestCase{"text after a NUL", true, kTag, utf16(std::u16string(u"screenshot\0junk\0", 16)), false, SIZE_MAX, L"screenshot"},
        RequestCase{"non-ASCII unit", true, kTag, utf16(std::u16string(u"\u00e9") + u'\0'), false, SIZE_MAX, L"\u00e9"}));

struct VerbCase {
  const wchar_t* verb;
  ActionState state;
  ActionVerb expected;
};

class ActionGuard : public testing::TestWithParam<VerbCase> {};

TEST_P(ActionGuard, RunsAVerbOnlyWhenItsStateAllows) {
  EXPECT_EQ(vl::chooseAction(GetParam().verb, GetParam().state), GetParam().expected) << GetParam().verb;
}

// Field order: connected, streaming, recording, busy, disconnecting, stopped, live, recordingOnlyView.
const ActionState kIdle{};
const ActionState kLive{true, true, false, false, false, false, true, false};
const ActionState kLiveBusy{true, true, false, true, false, false, true, false};
const ActionState kRecording{true, true, true, false, false, false, true, false};
const ActionState kRecordingOnly{true, true, false, false, false, false, false, true};
const ActionState kWaiting{true, true, false, false, false, false, false, false};
const ActionState kConnecting{true, false, false, false, false, false, false, false};
const ActionState kEnding{true, true, false, false, true, false, true, false};
const ActionState kClosing{true, true, false, false, false, true, true, false};
const ActionState kClosingIdle{false, false, false, false, false, true, false, false};
const ActionState kIdleBusy{false, false, false, true, false, false, false, false};

INSTANTIATE_TEST_SUITE_P(
    Verbs, ActionGuard,
    testing::Values(
        VerbCase{L"activate", kIdle, ActionVerb::Activate},
        VerbCase{L"activate", kClosing, ActionVerb::Activate},
        VerbCase{L"Activate", kIdle, ActionVerb::None},
        VerbCase{L"activate ", kIdle, ActionVerb::None},
        VerbCase{L"activat", kIdle, ActionVerb::None},
        VerbCase{L"", kIdle, ActionVerb::None},
        VerbCase{L"START-STREAM", kIdle, ActionVerb::None},
        VerbCase{L"start-stream", kIdle, ActionVerb::StartStream},
        VerbCase{L"start-stream", kLive, ActionVerb::None},
        VerbCase{L"start-stream", kIdleBusy, ActionVerb::None},
        VerbCase{L"start-stream", kClosingIdle, ActionVerb::None},
        VerbCase{L"stop-stream", kLive, ActionVerb::StopStream},
        VerbCase{L"stop-stream", kConnecting, ActionVerb::StopStream},
        VerbCase{L"stop-stream", kIdle, ActionVerb::None},
        VerbCase{L"stop-stream", kEnding, ActionVerb::None},
        VerbCase{L"stop-stream", kClosing, ActionVerb::None},
        VerbCase{L"start-recording", kLive, ActionVerb::StartRecording},
        VerbCase{L"start-recording", kRecordingOnly, ActionVerb::StartRecording},
        VerbCase{L"start-recording", kWaiting, ActionVerb::None},
        VerbCase{L"start-recording", kConnecting, ActionVerb::None},
        VerbCase{L"start-recording", kLiveBusy, ActionVerb::None},
        VerbCase{L"start-recording", kRecording, ActionVerb::None},
        VerbCase{L"start-recording", kEnding, ActionVerb::None},
        VerbCase{L"start-recording", kClosing, ActionVerb::None},
        VerbCase{L"stop-recording", kRecording, ActionVerb::StopRecording},
        VerbCase{L"stop-recording", kLive, ActionVerb::None},
        VerbCase{L"stop-recording", ActionState{true, true, true, true, false, false, true, false}, ActionVerb::None},
        VerbCase{L"stop-recording", ActionState{true, true, true, false, false, true, true, false}, ActionVerb::None},
        VerbCase{L"screenshot", kLive, ActionVerb::Screenshot},
        VerbCase{L"screenshot", kLiveBusy, ActionVerb::Screenshot},
        VerbCase{L"screenshot", kRecording, ActionVerb::Screenshot},
        VerbCase{L"screenshot", kWaiting, ActionVerb::None},
        VerbCase{L"screenshot", kRecordingOnly, ActionVerb::None},
        VerbCase{L"screenshot", ActionState{true, true, false, false, false, false, true, true}, ActionVerb::None},
        VerbCase{L"screenshot", kEnding, ActionVerb::None},
        VerbCase{L"screenshot", kClosing, ActionVerb::None}));

using vl::CommandRoute;
using vl::CommandState;

struct CommandCase {
  int id;
  int code;
  CommandState state;
  CommandRoute expected;
};

class Commands : public testing::TestWithParam<CommandCase> {};

TEST_P(Commands, RouteAfterTheirGuards) {
  const CommandCase& c = GetParam();
  EXPECT_EQ(vl::routeCommand(c.id, c.code, c.state), c.expected) << c.id << " code " << c.code;
}

// Field order: updating, connected, busy, recording, installing, cameraBusy, buttonEnabled.
const CommandState kFree{false, false, false, false, false, false, true};
const CommandState kUpdating{true, false, false, false, false, false, true};
const CommandState kConnected{false, true, false, false, false, false, true};
const CommandState kBusy{false, false, true, false, false, false, true};
const CommandState kRecordingNow{false, true, false, true, false, false, true};
const CommandState kInstalling{false, false, false, false, true, false, true};
const CommandState kCameraStarting{false, false, false, false, false, true, true};
const CommandState kDisabled{false, false, false, false, false, false, false};

INSTANTIATE_TEST_SUITE_P(
    Ids, Commands,
    testing::Values(
        CommandCase{200, 0, kFree, CommandRoute::Stream},
        CommandCase{201, 1, kFree, CommandRoute::Record},
        CommandCase{202, 0, kFree, CommandRoute::Screenshot},
        CommandCase{201, 1, kDisabled, CommandRoute::Ignore},
        CommandCase{200, 0, kDisabled, CommandRoute::Ignore},
        CommandCase{203, 1, kDisabled, CommandRoute::FullScreen},
        CommandCase{204, 1, kRecordingNow, CommandRoute::ToggleSettings},
        CommandCase{203, 1, kUpdating, CommandRoute::Ignore},
        CommandCase{200, 0, kUpdating, CommandRoute::Ignore},
        CommandCase{400, 0, kConnected, CommandRoute::SectionHeader},
        CommandCase{405, 0, kDisabled, CommandRoute::SectionHeader},
        CommandCase{406, 0, kFree, CommandRoute::SettingsControl},
        CommandCase{400, 0, kUpdating, CommandRoute::Ignore},
        CommandCase{206, 0x300, kFree, CommandRoute::Ignore},  // EN_CHANGE of the address field
        CommandCase{205, 1, kFree, CommandRoute::SettingsControl},
        CommandCase{205, 1, kConnected, CommandRoute::Ignore},
        CommandCase{207, 0, kFree, CommandRoute::SettingsControl},
        CommandCase{1, 0, kFree, CommandRoute::SettingsControl},  // IDOK from dialog navigation
        CommandCase{220, 0, kConnected, CommandRoute::Captures},
        CommandCase{220, 0, kBusy, CommandRoute::Ignore},
        CommandCase{220, 0, kRecordingNow, CommandRoute::Ignore},
        CommandCase{221, 0, kRecordingNow, CommandRoute::ShowLastCapture},
        CommandCase{222, 0, kBusy, CommandRoute::SetupGuide},
        CommandCase{223, 0, kFree, CommandRoute::SampleVideo},
        CommandCase{224, 0, kConnected, CommandRoute::Trust},
        CommandCase{226, 0, kFree, CommandRoute::CheckUpdates},
        CommandCase{227, 0, kConnected, CommandRoute::AutomaticUpdates},
        CommandCase{230, 0, kFree, CommandRoute::Install},
        CommandCase{230, 0, kBusy, CommandRoute::Ignore},
        CommandCase{230, 0, kRecordingNow, CommandRoute::Ignore},
        CommandCase{230, 0, kInstalling, CommandRoute::Ignore},
        CommandCase{231, 0, kFree, CommandRoute::VirtualWebcam},
        CommandCase{231, 0, kRecordingNow, CommandRoute::VirtualWebcam},
        CommandCase{231, 0, kBusy, CommandRoute::VirtualWebcam},
        CommandCase{231, 0, kCameraStarting, CommandRoute::Ignore},
        CommandCase{231, 0, kUpdating, CommandRoute::Ignore},
        CommandCase{205, 1, kCameraStarting, CommandRoute::SettingsControl}));

}  // namespace
