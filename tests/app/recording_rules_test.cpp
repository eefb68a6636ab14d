/*
 * Pins the rules that decide from a few flags what connecting and recording do next, where a
 * recording is made and whether it has sound. Each test walks a table, so a changed precedence
 * between flags shows up as a failing row. The record table asks two functions about the same
 * state, one for before the save dialog and one for after it.
 */
#include "native/app/recording_rules.h"

#include <gtest/gtest.h>

namespace vl {
namespace {

TEST(ConnectStep, Table) {
  struct Case {
    ConnectState state;
    ConnectStep step;
  };
  // Flags not named keep their defaults. Disconnecting, closing and updating give Nothing even
  // when connected; otherwise connected gives End, busy or not, and busy alone prevents a Start.
  const Case cases[] = {
      {{}, ConnectStep::Start},
      {{.busy = true}, ConnectStep::Nothing},
      {{.connected = true}, ConnectStep::End},
      {{.connected = true, .busy = true}, ConnectStep::End},
      {{.connected = true, .disconnecting = true}, ConnectStep::Nothing},
      {{.connected = true, .closing = true}, ConnectStep::Nothing},
      {{.closing = true}, ConnectStep::Nothing},
      {{.updating = true}, ConnectStep::Nothing},
      {{.connected = true, .updating = true}, ConnectStep::Nothing},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(connectStep(c.state), c.step) << c.state.connected << c.state.busy << c.state.disconnecting
                                            << c.state.closing << c.state.updating;
  }
}

// Holds both answers for one state, because they can differ: with disconnecting set on a live
// stream, the first is Start and the second ConnectionEnded.
struct RecordCase {
  RecordState state;
  RecordStep step;
  AfterSaveDialog afterDialog;
};

TEST(RecordStep, TableAndRecheckAfterTheSaveDialog) {
  using A = AfterSaveDialog;
  using R = RecordStep;
  // recordStep looks at busy first, then at recording, which gives Stop even without a connection;
  // Start needs both connected and streaming. afterSaveDialog answers Nothing for busy, recording
  // or closing before it considers the connection, so busy alone gives Nothing while an empty
  // state gives ConnectionEnded.
  const RecordCase cases[] = {
      {{}, R::Nothing, A::ConnectionEnded},
      {{.connected = true}, R::Nothing, A::ConnectionEnded},
      {{.streaming = true}, R::Nothing, A::ConnectionEnded},
      {{.connected = true, .streaming = true}, R::Start, A::Start},
      {{.connected = true, .streaming = true, .recording = true}, R::Stop, A::Nothing},
      // Busy wins over a stop, as over a start.
      {{.connected = true, .streaming = true, .recording = true, .busy = true}, R::Nothing, A::Nothing},
      {{.connected = true, .streaming = true, .busy = true}, R::Nothing, A::Nothing},
      // A quick recording finalised while the dialog was open, then the session ended: its busy
      // must not be taken over by a thrown message.
      {{.busy = true}, R::Nothing, A::Nothing},
      {{.recording = true}, R::Stop, A::Nothing},
      // End or a close asked for while the dialog was open: no recording on a session that goes.
      {{.connected = true, .streaming = true, .disconnecting = true}, R::Start, A::ConnectionEnded},
      {{.connected = true, .streaming = true, .closing = true}, R::Start, A::Nothing},
  };
  for (const RecordCase& c : cases) {
    const auto& s = c.state;
    // Message writes a bool as true or false, so a failing row is identified by its flags in this
    // order.
    const auto label = testing::Message() << s.connected << s.streaming << s.recording << s.busy << s.disconnecting
                                              << s.closing;
    EXPECT_EQ(recordStep(s), c.step) << label;
    EXPECT_EQ(afterSaveDialog(s), c.afterDialog) << label;
  }
}

TEST(RecordingPlace, HeadsetOrPcAndAudio) {
  struct Case {
    bool sample;
    bool headset, recordingOnly, audio, game, microphone;
    bool onHeadset, withAudio;
  };
  // The headset records if headset or recordingOnly is set. Sound needs audio plus at least one of
  // game and microphone. A sample turns both off: the fourth row repeats the first one's settings,
  // yet both answers are false.
  const Case cases[] = {
      {false, true, false, true, true, true, true, true},
      {false, false, false, true, true, true, false, true},
      {false, false, true, false, true, true, true, false},
      {true, true, false, true, true, true, false, false},
      {true, true, true, true, true, true, false, false},
      {false, false, false, false, true, true, false, false},
      {false, false, false, true, false, false, false, false},
      {false, false, false, true, false, true, false, true},
      {false, false, false, true, true, false, false, true},
  };
  for (const Case& c : cases) {
    Settings s;
    s.headset = c.headset;
    s.recordingOnly = c.recordingOnly;
    s.audio = c.audio;
    s.game = c.game;
    s.microphone = c.microphone;
    const auto label = testing::Message() << c.sample << c.headset << c.recordingOnly << c.audio << c.game
                                          << c.microphone;
    EXPECT_EQ(recordsOnHeadset(c.sample, s), c.onHeadset) << label;
    EXPECT_EQ(recordsAudio(c.sample, s), c.withAudio) << label;
  }
}

}  // namespace
}  // namespace vl
