/*
 * Checks how vl::controlLook turns the flags of a ControlState into an enabled flag and an
 * optional text for a control. A case starts from an idle window with all audio sources on,
 * changes some flags, and lists only the controls that then differ from the idle expectations. Two
 * further groups of controls are checked as a whole, one against a single flag of the case and one
 * against updating. The closing test covers the install button and controls that have no text.
 */
#include "native/app/control_states.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include "native/app/control_id.h"

namespace {

namespace ControlId = vl::ControlId;

// The settings controls of the panel that only follow "not connected and not busy".
const int kPlainSettings[] = {ControlId::RecordingOnly, ControlId::Resolution, ControlId::FrameRate,
                                    ControlId::Preset,        ControlId::Crf,        ControlId::RecordAudio,
                                    ControlId::User,          ControlId::VideoPort,  ControlId::PlaySample,
                                    ControlId::TrustPc,       ControlId::Appearance, ControlId::CheckUpdates,
                                    ControlId::RtmpTarget,    ControlId::RtmpBitrate};

// Neither a session nor a running job turns these off in the cases below; only updating does.
const int kAlwaysOn[] = {ControlId::FullScreen, ControlId::ShowSettings, ControlId::HeadsetCaptures,
                               ControlId::SetupGuide, ControlId::AudioSection, ControlId::AppearanceSection};

// controlLook is told whether the control lives in the panel. The helpers derive that from the id,
// so a case cannot pass a combination that contradicts it.
bool inPanel(int c) { return !vl::isWindowControl(c); }

bool enabled(const vl::ControlState& s, int c) { return vl::controlLook(s, c, inPanel(c)).enabled; }

// A control without a text of its own reads as "-", which keeps "no text" distinct from an empty
// text in comparisons.
std::wstring text(const vl::ControlState& s, int c) {
  return std::wstring(vl::controlLook(s, c, inPanel(c)).text.value_or(L"-"));
}

// One situation: the flags it changes and what should follow. The name is also the gtest case
// suffix, so it must be unique and free of spaces.
struct StateCase {
  const char* name;
  std::function<void(vl::ControlState&)> set;
  std::map<int, bool> enabledAs;  // beyond the defaults of an idle window
  bool settingsEnabled;                 // every plain settings control
  std::wstring stream;
  std::wstring record;
};

class Looks : public testing::TestWithParam<StateCase> {};

// Builds the state first and the expectations second, then compares three groups of controls and
// two button texts. The control id is printed on failure, because the loops share one line of code
// for many controls.
TEST_P(Looks, FollowTheFlags) {
  vl::ControlState s;
  // The audio controls depend on these three flags. With them off, GameAudio, Microphone,
  // AudioQuality or Mix would already be disabled for a reason that has nothing to do with the
  // case.
  s.audio = true;
  s.game = true;
  s.microphone = true;
  GetParam().set(s);
  // What an idle window shows. Record and Screenshot are off because nothing is streaming,
  // ShowLastCapture because no capture was saved, and AutoUpdates because no updater is available.
  std::map<int, bool> expected = {{ControlId::Stream, true},         {ControlId::Record, false},
                                        {ControlId::Screenshot, false},    {ControlId::Connection, true},
                                        {ControlId::Address, true},        {ControlId::RecordOnHeadset, true},
                                        {ControlId::GameAudio, true},      {ControlId::Microphone, true},
                                        {ControlId::AudioQuality, true},   {ControlId::Mix, true},
                                        {ControlId::ShowLastCapture, false}, {ControlId::AutoUpdates, false},
                                        {ControlId::VirtualWebcam, true},  {ControlId::InstallApp, true}};
  // Assignment replaces an idle value or adds a control that is not in the map, so a case has to
  // name only its differences.
  for (const auto& [control, on] : GetParam().enabledAs) {
    expected[control] = on;
  }
  for (const auto& [control, on] : expected) {
    EXPECT_EQ(enabled(s, control), on) << control;
  }
  // Updating disables this group as well: the last case expects false although it is neither
  // connected nor busy.
  for (int control : kPlainSettings) {
    EXPECT_EQ(enabled(s, control), GetParam().settingsEnabled) << control;
  }
  for (int control : kAlwaysOn) {
    // Read from the state after the case has changed it, so the cases need no column for this
    // group.
    EXPECT_EQ(enabled(s, control), !s.updating) << control;
  }
  EXPECT_EQ(text(s, ControlId::Stream), GetParam().stream);
  EXPECT_EQ(text(s, ControlId::Record), GetParam().record);
}

// The eight controls that a connection or a busy job switches together. Stream, Record, Screenshot
// and VirtualWebcam are left out on purpose: they follow other rules and keep their idle value
// unless a case adds them. So all(false) alone still expects Stream to be enabled, which is how a
// connected session can be ended.
const auto all = [](bool on) {
  return std::map<int, bool>{{ControlId::Connection, on},  {ControlId::Address, on},
                                   {ControlId::RecordOnHeadset, on}, {ControlId::GameAudio, on},
                                   {ControlId::Microphone, on},  {ControlId::AudioQuality, on},
                                   {ControlId::Mix, on},         {ControlId::InstallApp, on}};
};

// Entries of the second map win over the first. For busy_not_connected the eight controls of
// all(false) gain Stream as a ninth, also off. Both maps are copies, so the helper leaves its
// inputs unchanged.
std::map<int, bool> with(std::map<int, bool> base, std::map<int, bool> more) {
  for (const auto& [c, on] : more) {
    base[c] = on;
  }
  return base;
}

// Neighbouring cases usually differ by one flag, which isolates its effect. Without live,
// streaming enables neither Record nor Screenshot; with recordingOnly it enables Record alone. A
// running recording keeps Record enabled without live, since the same button stops it. Busy blocks
// Record but leaves Screenshot on while the session is live.
INSTANTIATE_TEST_SUITE_P(
    Table, Looks,
    testing::Values(
        StateCase{"idle", [](vl::ControlState&) {}, {}, true, L"Stream", L"Record"},
        StateCase{"recording_only_checked",
                  [](vl::ControlState& s) { s.recordingOnly = true; s.recordingOnlyChecked = true; },
                  {{ControlId::RecordOnHeadset, false}}, true, L"Connect", L"Record"},
        StateCase{"audio_off", [](vl::ControlState& s) { s.audio = false; },
                  {{ControlId::GameAudio, false}, {ControlId::Microphone, false}, {ControlId::AudioQuality, false},
                   {ControlId::Mix, false}},
                  true, L"Stream", L"Record"},
        StateCase{"one_source_only", [](vl::ControlState& s) { s.microphone = false; }, {{ControlId::Mix, false}},
                  true, L"Stream", L"Record"},
        StateCase{"usb", [](vl::ControlState& s) { s.usb = true; }, {{ControlId::Address, false}}, true, L"Stream",
                  L"Record"},
        StateCase{"connected_waiting", [](vl::ControlState& s) { s.connected = true; }, all(false), false, L"End",
                  L"Record"},
        StateCase{"streaming_live",
                  [](vl::ControlState& s) { s.connected = s.streaming = s.live = true; },
                  with(all(false), {{ControlId::Record, true}, {ControlId::Screenshot, true}}), false, L"End",
                  L"Record"},
        StateCase{"streaming_without_frame",
                  [](vl::ControlState& s) { s.connected = s.streaming = true; }, all(false), false, L"End", L"Record"},
        StateCase{"recording_only_view_started",
                  [](vl::ControlState& s) { s.connected = s.streaming = true; s.recordingOnly = true; },
                  with(all(false), {{ControlId::Record, true}}), false, L"End", L"Record"},
        StateCase{"sample_video_with_recording_only_set",
                  [](vl::ControlState& s) {
                    s.connected = s.streaming = s.live = s.sampleRunning = true;
                    // Set on top of a live sample video, this flag must change nothing: the
                    // expectations equal those of streaming_live, including an enabled Screenshot
                    // and the text "End".
                    s.recordingOnly = true;
                  },
                  with(all(false), {{ControlId::Record, true}, {ControlId::Screenshot, true}}), false, L"End",
                  L"Record"},
        StateCase{"recording",
                  [](vl::ControlState& s) { s.connected = s.streaming = s.recording = true; },
                  with(all(false), {{ControlId::Record, true}}), false, L"End", L"Stop Recording"},
        StateCase{"finishing_while_connected",
                  [](vl::ControlState& s) { s.connected = s.streaming = s.live = s.busy = true; },
                  with(all(false), {{ControlId::Screenshot, true}}), false, L"End", L"Record"},
        StateCase{"busy_not_connected", [](vl::ControlState& s) { s.busy = true; },
                  with(all(false), {{ControlId::Stream, false}}), false, L"Stream", L"Record"},
        StateCase{"disconnecting",
                  [](vl::ControlState& s) { s.connected = s.streaming = s.live = s.disconnecting = true; },
                  with(all(false), {{ControlId::Stream, false}}), false, L"End", L"Record"},
        StateCase{"closing", [](vl::ControlState& s) { s.connected = s.streaming = s.live = s.closing = true; },
                  all(false), false, L"End", L"Record"},
        StateCase{"saved_and_updater",
                  [](vl::ControlState& s) { s.captureSaved = true; s.updaterAvailable = true; },
                  {{ControlId::ShowLastCapture, true}, {ControlId::AutoUpdates, true}},
                  true, L"Stream", L"Record"},
        StateCase{"camera_starting",
                  [](vl::ControlState& s) { s.cameraBusy = true; s.connected = true; },
                  with(all(false), {{ControlId::VirtualWebcam, false}}), false, L"End", L"Record"},
        StateCase{"camera_starting_idle", [](vl::ControlState& s) { s.cameraBusy = true; },
                  {{ControlId::VirtualWebcam, false}}, true, L"Stream", L"Record"},
        StateCase{"updating",
                  [](vl::ControlState& s) {
                    s.updating = true;
                    // With these two flags alone ShowLastCapture and AutoUpdates would be enabled,
                    // as in saved_and_updater. Here they stay at their idle value of false, which
                    // shows that updating overrides them.
                    s.captureSaved = s.updaterAvailable = true;
                  },
                  with(all(false), {{ControlId::Stream, false}, {ControlId::VirtualWebcam, false}}), false, L"Stream",
                  L"Record"}),
    [](const testing::TestParamInfo<StateCase>& info) { return std::string(info.param.name); });

// Steps through the reasons that disable the install button, resetting the state in between so
// that an earlier flag cannot hide the effect of the next one. The suite name does not clash with
// the table above, whose cases run under Table/Looks.
TEST(Looks, InstallButtonAndLabels) {
  vl::ControlState s;
  EXPECT_TRUE(enabled(s, ControlId::InstallApp));
  EXPECT_EQ(text(s, ControlId::InstallApp), L"Install App on Steam Frame");
  // Installing is set together with busy, as in a real install; the button then changes its text
  // as well as its enabled flag.
  s.installing = true;
  s.busy = true;
  EXPECT_FALSE(enabled(s, ControlId::InstallApp));
  EXPECT_EQ(text(s, ControlId::InstallApp), L"Installing…");
  s = {};
  // Recording on its own is enough to block the install, even with connected left false.
  s.recording = true;
  EXPECT_FALSE(enabled(s, ControlId::InstallApp));
  s = {};
  s.updating = true;
  // Labels carry the id 0. They must not be greyed out even during an update, which disables the
  // other controls checked here.
  const vl::ControlLook label = vl::controlLook(s, 0, true);
  EXPECT_TRUE(label.enabled);
  EXPECT_FALSE(label.text.has_value());
  EXPECT_EQ(text(s, ControlId::Screenshot), L"-");  // no text of its own
}

}  // namespace
