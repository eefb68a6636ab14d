// What the window does with one event from a session, the sample video or a background task,
// decided from the App's flags alone: which flags and texts change and which follow-ups run.
#pragma once

#include <optional>
#include <string>

#include "native/app/job.h"

namespace vl {

// The status after a session or the sample video ended: still finishing a save, or not.
inline constexpr const char* kFinishingSave = "Finishing save…";
inline constexpr const char* kDisconnected = "Disconnected";

// The App's flags and texts that the handling of an event reads.
struct EventState {
  bool connected = false;
  bool recording = false;
  bool busy = false;
  std::optional<Job> busyWith;  // the job that holds busy; empty while not busy
  bool closing = false;
  bool installing = false;
  bool recordingOnHeadset = false;
  bool headsetRequestPending = false;
  std::string headsetRecordingName;  // capture name of the latest headset recording requested
  bool haveRecordingPath = false;    // a destination was chosen when that recording started
  // The window counts a recording on this PC that the media no longer runs: a failed write
  // ended it, and its Error says so.
  bool localRecordingEnded = false;
};

enum class EventBox {
  None,
  Installed,      // information box after the changes: "Vistrel is ready on your headset"
  InstallFailed,  // error box before the changes (busy still set while it is open)
};

// Texts are UTF-8; an empty optional leaves the field as it is.
struct EventOutcome {
  std::optional<bool> connected;
  std::optional<bool> streaming;
  std::optional<bool> recording;
  std::optional<bool> busy;
  std::optional<bool> disconnecting;
  std::optional<bool> installing;
  std::optional<bool> headsetRequestPending;
  std::optional<std::string> status;
  std::optional<std::string> notice;
  std::optional<std::string> lastSaved;
  EventBox box = EventBox::None;
  std::string boxText;      // the box's message
  bool endSession = false;  // camera to black, frame flag cleared, sample thread joined, session deleted
  bool startClock = false;  // the recording's elapsed time counts from now
  bool fetchRecording = false;  // download the finished headset recording (the event's text)
  std::optional<std::string> capturesListing;  // show the captures menu with this listing
  bool postClose = false;  // a close that waited for the session completes

  bool operator==(const EventOutcome&) const = default;
};

// type: an EventType value; values no branch names change nothing. job: whose event it is.
EventOutcome eventOutcome(const EventState& state, int type, const std::string& text,
                          Job job = Job::Session);

// The last element of a Windows or POSIX path.
std::string lastPathElement(const std::string& path);

}  // namespace vl
