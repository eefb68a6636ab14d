/*
 * Pins how the panel's raw control values become settings, and how settings choose list items in
 * turn. Each read case starts from the same default values, edits some of them, converts them into
 * fresh settings and inspects the result, also after an expected throw. The selection tests go the
 * other way, then close the loop by feeding the chosen indices back through the reader. The last
 * test covers the slider's texts.
 */
#include "native/app/panel_values.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

#include "native/app/control_id.h"

namespace {

namespace ControlId = vl::ControlId;

// The panel as onCreate fills it from the defaults.
vl::PanelValues defaultsInPanel() {
  vl::PanelValues v;
  v.appearance = 0;
  v.host = "192.168.1.50";
  v.user = "steamos";
  v.port = "8090";
  v.connection = 0;
  v.headset = true;
  v.resolution = 0;
  v.frameRate = 1;
  v.preset = 0;
  v.crf = 23;
  v.mix = 65;
  v.game = true;
  v.microphone = true;
  v.audioQuality = 0;
  // rtmpTarget is not set here, so the bitrate's range goes unchecked: "5" is accepted until a
  // case also gives a target.
  v.rtmpKbps = "4000";
  return v;
}

struct ReadCase {
  // Becomes part of the test's name, so it must be unique in the table and hold only letters,
  // digits and underscores.
  const char* name;
  std::function<void(vl::PanelValues&)> edit;
  const char* message;  // nullptr: accepted
  // Runs after a throw too, so it can see which fields were already written.
  std::function<void(const vl::Settings&)> check;
};

class ReadBack : public testing::TestWithParam<ReadCase> {};

TEST_P(ReadBack, ConvertsValidatesOrThrowsItsMessage) {
  vl::PanelValues values = defaultsInPanel();
  GetParam().edit(values);
  vl::Settings settings;
  // The panel has no control for this field, so the value shows that the read writes into the
  // given settings and leaves the rest of them alone.
  settings.sshPort = 2222;
  if (GetParam().message == nullptr) {
    EXPECT_NO_THROW(vl::readPanelValues(values, settings));
  } else {
    try {
      vl::readPanelValues(values, settings);
      // Reached only if nothing was thrown. The failure is recorded without leaving the test, so
      // the check below still runs.
      ADD_FAILURE() << "accepted";
    } catch (const std::exception& e) {
      // Compared byte for byte, so the en dash in the range messages must be encoded the same way
      // here and where the message is thrown.
      EXPECT_STREQ(e.what(), GetParam().message);
    }
  }
  GetParam().check(settings);
}

// For cases where only the message matters.
const auto nothing = [](const vl::Settings&) {};

INSTANTIATE_TEST_SUITE_P(
    Table, ReadBack,
    testing::Values(
        ReadCase{"every_field",
                 [](vl::PanelValues& v) {
                   // Fills the members in declaration order, so a member added or moved in
                   // PanelValues shifts these values. The port's leading space and plus sign are
                   // accepted: " +9000" reads as 9000.
                   v = {2, "10.0.0.7", "deck_user", " +9000", 1, false, false, 1, 2, 4, 30, 10, true, false, true, 2,
                        "rtmp://127.0.0.1/live/key", "6000"};
                 },
                 nullptr,
                 [](const vl::Settings& s) {
                   EXPECT_EQ(s.appearance, 2);
                   EXPECT_EQ(s.host, "10.0.0.7");
                   EXPECT_EQ(s.user, "deck_user");
                   EXPECT_EQ(s.port, 9000);
                   EXPECT_TRUE(s.usb);
                   EXPECT_FALSE(s.recordingOnly);
                   EXPECT_FALSE(s.headset);
                   // The list fields arrive as indices: resolution 1 is 720, frame rate 2 is 30
                   // and preset 4 is medium. Reordering a list without its conversion breaks these
                   // lines.
                   EXPECT_EQ(s.height, 720);
                   EXPECT_EQ(s.fps, 30);
                   EXPECT_EQ(s.preset, "medium");
                   EXPECT_EQ(s.crf, 30);
                   EXPECT_EQ(s.mix, 10);
                   EXPECT_TRUE(s.audio);
                   EXPECT_FALSE(s.game);
                   EXPECT_TRUE(s.microphone);
                   EXPECT_EQ(s.audioQuality, 2);
                   EXPECT_EQ(s.rtmpTarget, "rtmp://127.0.0.1/live/key");
                   EXPECT_EQ(s.rtmpKbps, 6000);
                   EXPECT_EQ(s.sshPort, 2222);  // no control: kept
                 }},
        ReadCase{"resolution_480_and_15_fps", [](vl::PanelValues& v) { v.resolution = 2; v.frameRate = 0; }, nullptr,
                 [](const vl::Settings& s) {
                   EXPECT_EQ(s.height, 480);
                   EXPECT_EQ(s.fps, 15);
                 }},
        ReadCase{"empty_port_keeps_what_was_read_before", [](vl::PanelValues& v) { v.port = ""; v.host = "10.1.1.1"; },
                 "invalid stoi argument",
                 [](const vl::Settings& s) {
                   // The host is converted before the port, so a throw at the port leaves the new
                   // host in place while the port keeps its starting value. After a failure the
                   // settings may be partly updated.
                   EXPECT_EQ(s.host, "10.1.1.1");
                   EXPECT_EQ(s.port, 8090);
                 }},
        ReadCase{"port_zero", [](vl::PanelValues& v) { v.port = "0"; }, "UDP port must be 1\u201365535.", nothing},
        ReadCase{"port_with_trailing_text", [](vl::PanelValues& v) { v.port = "8091x"; }, nullptr,
                 [](const vl::Settings& s) { EXPECT_EQ(s.port, 8091); }},
        ReadCase{"bitrate_beyond_int", [](vl::PanelValues& v) { v.rtmpKbps = "99999999999"; },
                 "stoi argument out of range", nothing},
        ReadCase{"any_bitrate_without_target", [](vl::PanelValues& v) { v.rtmpKbps = "5"; }, nullptr,
                 [](const vl::Settings& s) { EXPECT_EQ(s.rtmpKbps, 5); }},
        ReadCase{"bitrate_checked_with_target",
                 [](vl::PanelValues& v) { v.rtmpTarget = "rtmp://127.0.0.1/live/k"; v.rtmpKbps = "5"; },
                 "RTMP bitrate must be 500\u201320000 kbps.", nothing},
        ReadCase{"bad_host", [](vl::PanelValues& v) { v.host = "300.1.1.1"; }, "Invalid IPv4 address.", nothing},
        ReadCase{"empty_user", [](vl::PanelValues& v) { v.user = ""; }, "Enter a valid SSH username.", nothing},
        ReadCase{"lists_without_selection_keep_the_fields",
                 [](vl::PanelValues& v) {
                   v.appearance = -1;
                   v.connection = -1;
                   v.resolution = -1;
                   v.frameRate = -1;
                   v.preset = -1;
                   v.audioQuality = -1;
                 },
                 nullptr,
                 [](const vl::Settings& s) {
                   // Fresh settings hold the same starting values as the ones read into, so
                   // equality here means that -1 wrote nothing.
                   const vl::Settings d;
                   EXPECT_EQ(s.appearance, d.appearance);
                   EXPECT_EQ(s.usb, d.usb);
                   EXPECT_EQ(s.height, d.height);
                   EXPECT_EQ(s.fps, d.fps);
                   EXPECT_EQ(s.preset, d.preset);
                   EXPECT_EQ(s.audioQuality, d.audioQuality);
                 }},
        ReadCase{"selection_past_the_items", [](vl::PanelValues& v) { v.resolution = 3; v.preset = 5; }, nullptr,
                 [](const vl::Settings& s) {
                   // An index beyond the list does not throw. Resolution 3 gives height 0, while
                   // preset 5, one past the five items, gives ultrafast.
                   EXPECT_EQ(s.height, 0);
                   EXPECT_EQ(s.preset, "ultrafast");
                 }}),
    [](const testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

TEST(InitialSelection, FollowsTheSettings) {
  vl::Settings s;
  EXPECT_EQ(vl::initialSelection(ControlId::Resolution, s), 0);
  EXPECT_EQ(vl::initialSelection(ControlId::FrameRate, s), 1);
  EXPECT_EQ(vl::initialSelection(ControlId::Preset, s), 0);
  s.height = 720;
  s.fps = 15;
  s.preset = "fast";
  s.usb = true;
  s.audioQuality = 2;
  s.appearance = 1;
  EXPECT_EQ(vl::initialSelection(ControlId::Resolution, s), 1);
  EXPECT_EQ(vl::initialSelection(ControlId::FrameRate, s), 0);
  EXPECT_EQ(vl::initialSelection(ControlId::Preset, s), 3);
  EXPECT_EQ(vl::initialSelection(ControlId::Connection, s), 1);
  EXPECT_EQ(vl::initialSelection(ControlId::AudioQuality, s), 2);
  EXPECT_EQ(vl::initialSelection(ControlId::Appearance, s), 1);
  // Height 1080 and 60 fps both select index 2, the items that read back as 480 and 30. A preset
  // must match exactly: "Fast" finds nothing and gives -1, which the reader takes as leaving the
  // field alone.
  s.height = 1080;
  s.fps = 60;
  s.preset = "Fast";
  EXPECT_EQ(vl::initialSelection(ControlId::Resolution, s), 2);
  EXPECT_EQ(vl::initialSelection(ControlId::FrameRate, s), 2);
  EXPECT_EQ(vl::initialSelection(ControlId::Preset, s), -1);
}

TEST(InitialSelection, ReadsBackAsTheSameSettings) {
  vl::Settings s;
  s.height = 480;
  s.fps = 30;
  s.preset = "veryfast";
  s.audioQuality = 1;
  s.appearance = 2;
  // The remaining fields need valid defaults because the reader checks the whole panel: a bad
  // host, user or port would throw before the comparison below.
  vl::PanelValues v = defaultsInPanel();
  v.resolution = vl::initialSelection(ControlId::Resolution, s);
  v.frameRate = vl::initialSelection(ControlId::FrameRate, s);
  v.preset = vl::initialSelection(ControlId::Preset, s);
  v.audioQuality = vl::initialSelection(ControlId::AudioQuality, s);
  v.appearance = vl::initialSelection(ControlId::Appearance, s);
  vl::Settings back;
  vl::readPanelValues(v, back);
  // Untouched settings select resolution 0 and frame rate 1, so 480 and 30 can only have come
  // through the indices.
  EXPECT_EQ(back.height, 480);
  EXPECT_EQ(back.fps, 30);
  EXPECT_EQ(back.preset, "veryfast");
  EXPECT_EQ(back.audioQuality, 1);
  EXPECT_EQ(back.appearance, 2);
  EXPECT_EQ(vl::listItems(ControlId::Preset).size(), 5u);
  EXPECT_EQ(vl::listItems(ControlId::FrameRate)[1], L"20 fps (default)");
  // The CRF control is a slider, so its item list is empty.
  EXPECT_TRUE(vl::listItems(ControlId::Crf).empty());
}

TEST(CrfTexts, NameTheSlidersPosition) {
  // The visible label and the accessible name are built separately, so both are checked for the
  // number passed in.
  EXPECT_EQ(vl::crfLabelText(30), L"Quality (CRF) · 30");
  EXPECT_EQ(vl::crfAccessibleName(18), L"Video quality · CRF 18");
}

}  // namespace
