// The decisions of the Stream and Record toggles over the App's flags, kept apart from the
// window so each can be checked as a table.
#pragma once

#include "native/link/settings.h"

namespace vl {

inline constexpr const char* kConnectionEndedBeforeRecording = "The connection ended before recording started.";
inline constexpr const char* kHeadsetConnectionClosed = "The headset connection is closed";
inline constexpr const char* kNoLiveVideo = "No live video";

// What the Stream button does.
struct ConnectState {
  bool connected = false;
  bool busy = false;
  bool disconnecting = false;
  bool closing = false;
  bool updating = false;
};
enum class ConnectStep { Nothing, End, Start };
ConnectStep connectStep(const ConnectState& state);

// What the Record button (or a recording verb) does, and whether a recording may still start
// once the modal save dialog has closed: events and verbs are handled while it is open.
struct RecordState {
  bool connected = false;
  bool streaming = false;
  bool recording = false;
  bool busy = false;
  // Read only after the save dialog: End or closing asked for while it was open.
  bool disconnecting = false;
  bool closing = false;
};
enum class RecordStep { Nothing, Stop, Start };
RecordStep recordStep(const RecordState& state);

// Nothing: another recording or an exclusive operation began meanwhile, or the window is
// closing, so this one is dropped quietly; ConnectionEnded: the connection ended or is ending,
// and the caller reports kConnectionEndedBeforeRecording.
enum class AfterSaveDialog { Start, Nothing, ConnectionEnded };
AfterSaveDialog afterSaveDialog(const RecordState& state);

// The sample video is always recorded on the PC; otherwise the headset records when asked to
// or when there is no preview stream to record from.
bool recordsOnHeadset(bool sampleVideo, const Settings& settings);

// A local recording carries the stream's audio only from a headset that sends some.
bool recordsAudio(bool sampleVideo, const Settings& settings);

}  // namespace vl
