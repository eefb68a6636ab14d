#include "native/app/event_outcome.h"

#include "native/session/capture_library.h"
#include "native/session/event.h"

namespace vl {
namespace {

bool startsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

std::string idleStatus(const EventState& state) {
  return state.connected ? "Connected" : "Ready to connect";
}

// busy ends only with the job that holds it.
void release(EventOutcome& out, const EventState& state, Job job) {
  if (state.busy && state.busyWith == job) out.busy = false;
}

EventOutcome taskResult(const EventState& state, const std::string& text) {
  EventOutcome out;
  const std::string installed = "INSTALLED\n";
  const std::string shot = "SHOT\n";
  const std::string library = "LIBRARY\n";
  if (startsWith(text, installed)) {
    release(out, state, Job::Install);
    out.installing = false;
    out.notice = text.substr(installed.size());
    out.status = idleStatus(state);
    out.box = EventBox::Installed;
    out.boxText = *out.notice;
  } else if (text == "TRUSTED") {
    release(out, state, Job::Trust);
    out.notice = "This PC is trusted by your headset.";
  } else if (startsWith(text, shot)) {
    out.lastSaved = text.substr(shot.size());
    out.notice = "Saved · " + lastPathElement(*out.lastSaved);
  } else if (startsWith(text, library)) {
    out.capturesListing = text.substr(library.size());
  } else {
    out.status = text;
  }
  return out;
}

EventOutcome ended(const EventState& state) {
  EventOutcome out;
  out.endSession = true;
  out.disconnecting = false;
  out.streaming = false;
  out.recording = false;
  out.connected = false;
  bool busy = state.busy;
  // A recording's start or stop the headset never answered: nothing else would release busy.
  if (state.headsetRequestPending) {
    busy = false;
    release(out, state, Job::Session);
    out.headsetRequestPending = false;
    out.notice =
        "The headset did not answer the recording request before the session ended. "
        "A recording may remain on the headset.";
  }
  out.status = busy ? kFinishingSave : kDisconnected;
  out.postClose = state.closing && !busy;
  return out;
}

// A failure is shown; it ends only what belongs to the job that failed.
EventOutcome failure(const EventState& state, const std::string& text, Job job) {
  EventOutcome out;
  out.notice = text;
  switch (job) {
    case Job::Session:
      // The headset recording and its requests run in the session; a local recording ends
      // only when a failed write ended it.
      release(out, state, Job::Session);
      out.headsetRequestPending = false;
      if (state.recordingOnHeadset || state.localRecordingEnded) {
        out.recording = false;
      }
      break;
    case Job::Install:
      if (state.installing) {
        out.installing = false;
        out.box = EventBox::InstallFailed;
        out.boxText = text;
      }
      release(out, state, job);
      break;
    case Job::Screenshot:
    case Job::Camera:
      break;  // they hold nothing
    default:
      release(out, state, job);
      break;
  }
  return out;
}

}  // namespace

std::string lastPathElement(const std::string& path) {
  const std::size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

EventOutcome eventOutcome(const EventState& state, int type, const std::string& text, Job job) {
  EventOutcome out;
  switch (type) {
    case TaskResult:
      return taskResult(state, text);
    case Error:
      return failure(state, text, job);
    case Started:
      out.streaming = true;
      out.status = text;
      return out;
    case Ended:
      return ended(state);
    case HeadsetRecording:
      out.recording = true;
      release(out, state, Job::Session);
      out.headsetRequestPending = false;
      out.startClock = true;
      out.status = "Recording on headset";
      return out;
    case HeadsetRecorded:
      if (!isCaptureName(text)) {
        return out;
      }
      out.recording = false;
      release(out, state, Job::Session);
      out.headsetRequestPending = false;
      if (text == state.headsetRecordingName && state.haveRecordingPath) {
        out.fetchRecording = true;
      } else {
        out.notice = "Recording retained on headset: " + text;
      }
      return out;
    case FileSaved:
      if (job == Job::Session) {
        // The session or the sample video finished its running recording at its end, maybe
        // before the task asked to finish it got to it.
        out.recording = false;
        release(out, state, Job::FinishRecording);
      } else {
        // A download or a finishing task: the recording it came from was over when it began.
        release(out, state, job);
      }
      out.lastSaved = text;
      out.notice = "Saved · " + lastPathElement(text);
      out.status = idleStatus(state);
      return out;
    default:
      return out;
  }
}

}  // namespace vl
