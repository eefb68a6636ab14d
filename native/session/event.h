// What a headset session reports to its owner: one event type and its text.
#pragma once

#include <string>

namespace vl {

// The numbers are fixed: the application and the self-test compare them.
enum EventType : int {
  TaskResult = 0,        // background tasks of the application only, never a session
  Error = 1,             // the complete user-facing message
  Started = 2,           // "Ready to record" in recording-only mode, else "Waiting for video…"
  Ended = 3,             // empty; exactly once, the last event of a session
  HeadsetRecording = 4,  // what the headset said after "VL_RECORDING "
  HeadsetRecorded = 5,   // the capture name of the finished headset recording
  FileSaved = 6,         // final path of a saved file, UTF-8
  FrameDecoded = 7,      // empty; one per decoded frame
};

struct Event {
  int type = Error;
  std::string text;
};

}  // namespace vl
