/*
 * Checks vl::eventOutcome, which decides from the window's state, an event's type and text, and
 * the job that sent it, what should change in the window. It is a plain function of its inputs, so
 * one table covers it without a window or a headset. Small helpers build the states and the
 * expected outcomes, and a field that a row does not set is expected to stay unchanged. Many rows
 * turn on who owns busy: the state names the job that holds it, and an event is weighed against
 * that job.
 */
#include "native/app/event_outcome.h"

#include <gtest/gtest.h>

#include <string>

#include "native/session/event.h"

namespace {

using vl::EventBox;
using vl::EventOutcome;
using vl::EventState;
using vl::Job;

const std::string kName = "Vistrel-0123abcd-ABCD-4ef0-9a1b-23456789abcd.mp4";
// Differs from kName in one digit only and is an equally well-formed name, so a row that uses it
// tests the comparison of names and not their format.
const std::string kOther = "Vistrel-0123abcd-ABCD-4ef0-9a1b-23456789abce.mp4";
// The notice expected when a session ends with a headset request still waiting. It is compared in
// full, so a change of wording has to be made here too.
const std::string kNoAnswer =
    "The headset did not answer the recording request before the session ended. "
    "A recording may remain on the headset.";

// One row of the table. The job comes last and defaults to Session, so a row that leaves it out
// describes an event sent by the session itself.
struct Case {
  const char* what;
  EventState state;
  int type;
  std::string text;
  EventOutcome expected;
  Job job = Job::Session;  // whose event it is
};

// Starts from an empty outcome, which means "change nothing", and lets the row fill in what it
// expects. An unexpected change in another field then fails the comparison as well.
EventOutcome outcome(auto&& fill) {
  EventOutcome out;
  fill(out);
  return out;
}

// A headset recording with a request still unanswered: the session holds busy and the expected
// file name is known. The parameter says whether a local path was chosen, which later decides
// between fetching the file and leaving it on the headset.
EventState headsetRecording(bool pathChosen) {
  EventState s;
  s.connected = true;
  s.recording = true;
  s.busy = true;
  s.busyWith = Job::Session;
  s.recordingOnHeadset = true;
  s.headsetRequestPending = true;
  s.headsetRecordingName = kName;
  s.haveRecordingPath = pathChosen;
  return s;
}

EventState with(auto&& change) {
  EventState s;
  change(s);
  return s;
}

// Takes the state by value, so a shared starting point such as headsetRecording(true) can be
// varied in one row without affecting another.
EventState with(EventState s, auto&& change) {
  change(s);
  return s;
}

// A headset recording that runs, confirmed: no request waits.
EventState headsetRecordingRuns() {
  return with(headsetRecording(true), [](auto& s) {
    // Busy and its owner are cleared together. A leftover owner would describe a job that no
    // longer runs.
    s.busy = s.headsetRequestPending = false;
    s.busyWith.reset();
  });
}

// busy held by `job`, on top of `s`.
EventState busyWith(EventState s, Job job) {
  // Records the owner along with the flag, because the outcome of an error depends on whether the
  // failing job is the one that holds busy.
  s.busy = true;
  s.busyWith = job;
  return s;
}

// Only the notice changes.
EventOutcome noticeOnly(const std::string& text) {
  return outcome([&](auto& o) { o.notice = text; });
}

// The text contains a path with backslashes and a colon, and the rows below expect it to reach the
// notice unaltered.
const std::string kShotFailed = "The screenshot could not be saved to P:\\shot.png: the drive that holds P:\\ is full.";

// The rows use the strings defined above while they are being built. Namespace-scope objects are
// initialised in order of definition, so the table has to stay below those strings. Rows are
// grouped by event type, and neighbours often differ in one input to show what that input decides.
const Case kCases[] = {
    {"install result", busyWith(with([](auto& s) { s.installing = true; }), Job::Install), vl::TaskResult,
     "INSTALLED\nVistrel 1.2 is installed.", outcome([](auto& o) {
       // The text after the first line feed becomes both the notice and the box text. The status
       // is "Ready to connect" because no session is connected; the next row has one and gets
       // "Connected".
       o.busy = false;
       o.installing = false;
       o.notice = "Vistrel 1.2 is installed.";
       o.status = "Ready to connect";
       o.box = EventBox::Installed;
       o.boxText = "Vistrel 1.2 is installed.";
     })},
    {"install result while connected", with([](auto& s) { s.connected = true; }),
     vl::TaskResult, "INSTALLED\n", outcome([](auto& o) {
       // Nothing follows the line feed, so the notice is empty, yet the box is still asked for.
       // Busy is not touched, since it was not set.
       o.installing = false;
       o.notice = "";
       o.status = "Connected";
       o.box = EventBox::Installed;
     })},
    {"INSTALLED without a line feed is a status", EventState(), vl::TaskResult, "INSTALLED",
     outcome([](auto& o) { o.status = "INSTALLED"; })},
    {"trusted", busyWith(EventState(), Job::Trust), vl::TaskResult, "TRUSTED",
     outcome([](auto& o) {
       // TRUSTED has to be the whole text, unlike INSTALLED, which is a prefix ending in a line
       // feed. With one character more, as in the next row, the text is shown as an ordinary
       // status.
       o.busy = false;
       o.notice = "This PC is trusted by your headset.";
     })},
    {"TRUSTED with more is a status", EventState(), vl::TaskResult, "TRUSTED\n",
     outcome([](auto& o) { o.status = "TRUSTED\n"; })},
    {"screenshot keeps busy and status", with([](auto& s) { s.busy = true; }),
     vl::TaskResult, "SHOT\nC:\\Users\\a\\Pictures\\Vistrel\\" + kName, outcome([](auto& o) {
       // The full path is kept for later use, while the notice shows only the part after the last
       // separator. Busy is set here without an owner and stays set, because a screenshot never
       // took it.
       o.lastSaved = "C:\\Users\\a\\Pictures\\Vistrel\\" + kName;
       o.notice = "Saved · " + kName;
     })},
    {"captures listing", EventState(), vl::TaskResult, "LIBRARY\na\nb\n",
     outcome([](auto& o) { o.capturesListing = "a\nb\n"; })},
    {"LIBRARY without a line feed is a status", EventState(), vl::TaskResult, "LIBRARY",
     outcome([](auto& o) { o.status = "LIBRARY"; })},
    {"session error during a local recording keeps it and a download's busy",
     busyWith(with([](auto& s) { s.connected = s.recording = true; }), Job::Download), vl::Error, "Disk full",
     outcome([](auto& o) {
       // An error of the session ends a waiting headset request, but busy belongs to the download
       // and the recording is a local one that can go on, so neither is mentioned.
       o.headsetRequestPending = false;
       o.notice = "Disk full";
     })},
    {"error of a failed write that ended the local recording",
     with([](auto& s) { s.connected = s.recording = s.localRecordingEnded = true; }), vl::Error,
     "Recording stopped: Write recording video (0x80070070). …", outcome([](auto& o) {
       o.headsetRequestPending = false;
       o.notice = "Recording stopped: Write recording video (0x80070070). …";
       // Same kind of error as in the row above; localRecordingEnded is what makes the difference
       // and lets the recording flag drop.
       o.recording = false;
     })},
    {"error during a headset recording ends it", headsetRecording(true), vl::Error, "No answer",
     outcome([](auto& o) {
       // Here the session owns busy through its headset request, so its error releases it. The
       // recording ends too, because it ran on the headset and depended on the session.
       o.busy = false;
       o.headsetRequestPending = false;
       o.notice = "No answer";
       o.recording = false;
     })},
    {"the install's error shows the box first",
     busyWith(with([](auto& s) { s.installing = true; }), Job::Install), vl::Error, "flatpak failed",
     outcome([](auto& o) {
       // The error was sent by the install job, so installing and busy are both released and the
       // text goes to the box as well as to the notice.
       o.installing = false;
       o.box = EventBox::InstallFailed;
       o.boxText = "flatpak failed";
       o.busy = false;
       o.notice = "flatpak failed";
     }),
     Job::Install},
    {"a session error while installing leaves the install alone",
     busyWith(with([](auto& s) { s.connected = s.installing = true; }), Job::Install), vl::Error, "UDP receive failed",
     outcome([](auto& o) {
       // Same installing state, but the error comes from the session. Installing and busy still
       // belong to the install and must survive, or the window would offer actions while it runs.
       o.headsetRequestPending = false;
       o.notice = "UDP receive failed";
     })},
    // A screenshot runs beside everything: its failure is only a notice.
    {"failed screenshot during a headset recording", headsetRecordingRuns(), vl::Error, kShotFailed,
     noticeOnly(kShotFailed), Job::Screenshot},
    {"failed screenshot while a headset request waits", headsetRecording(true), vl::Error, kShotFailed,
     noticeOnly(kShotFailed), Job::Screenshot},
    {"failed screenshot while a download runs", busyWith(EventState(), Job::Download), vl::Error, kShotFailed,
     noticeOnly(kShotFailed), Job::Screenshot},
    {"failed screenshot while a local recording is finished",
     busyWith(with([](auto& s) { s.connected = true; }), Job::FinishRecording), vl::Error, kShotFailed,
     noticeOnly(kShotFailed), Job::Screenshot},
    {"failed screenshot while installing", busyWith(with([](auto& s) { s.installing = true; }), Job::Install),
     vl::Error, kShotFailed, noticeOnly(kShotFailed), Job::Screenshot},
    {"failed camera task", headsetRecording(true), vl::Error, "bad_alloc", noticeOnly("bad_alloc"), Job::Camera},
    // Each busy job's own failure releases busy and nothing else.
    {"failed download", busyWith(headsetRecordingRuns(), Job::Download), vl::Error, "Capture verification failed.",
     outcome([](auto& o) {
       // The headset recording in the state keeps running: the download fails without touching
       // recording or the headset request.
       o.busy = false;
       o.notice = "Capture verification failed.";
     }),
     Job::Download},
    {"failed finish of a local recording", busyWith(with([](auto& s) { s.connected = true; }), Job::FinishRecording),
     vl::Error, "Finalize recording; recovery file: x", outcome([](auto& o) {
       // The message names a recovery file, so it has to be passed on whole.
       o.busy = false;
       o.notice = "Finalize recording; recovery file: x";
     }),
     Job::FinishRecording},
    {"failed captures list", busyWith(EventState(), Job::CapturesList), vl::Error, "No route",
     outcome([](auto& o) {
       o.busy = false;
       o.notice = "No route";
     }),
     Job::CapturesList},
    {"a job's error never releases another job's busy", busyWith(EventState(), Job::Download), vl::Error,
     "Trust failed", noticeOnly("Trust failed"), Job::Trust},
    {"a session error while a local recording is finished keeps busy",
     busyWith(with([](auto& s) { s.connected = true; }), Job::FinishRecording), vl::Error, "No video received",
     outcome([](auto& o) {
       // Busy is held by the finishing task, which outlives the session's error and reports its
       // own result later.
       o.headsetRequestPending = false;
       o.notice = "No video received";
     })},
    {"started", EventState(), vl::Started, "Waiting for video…", outcome([](auto& o) {
       o.streaming = true;
       o.status = "Waiting for video…";
     })},
    {"ended", with([](auto& s) { s.connected = true; }), vl::Ended, "",
     outcome([](auto& o) {
       // Ending clears the four session flags together. The state was not busy, so the status can
       // go straight to "Disconnected".
       o.endSession = true;
       o.disconnecting = o.streaming = o.recording = o.connected = false;
       o.status = "Disconnected";
     })},
    {"ended while a recording is finalised",
     with([](auto& s) { s.connected = s.busy = s.closing = true; }), vl::Ended, "",
     outcome([](auto& o) {
       // Busy is still set, so the status announces the save, and no close is posted although the
       // window is closing. Closing now would cut off the unfinished recording.
       o.endSession = true;
       o.disconnecting = o.streaming = o.recording = o.connected = false;
       o.status = "Finishing save…";
     })},
    {"ended while closing completes the close",
     with([](auto& s) { s.connected = s.closing = true; }), vl::Ended, "",
     outcome([](auto& o) {
       o.endSession = true;
       o.disconnecting = o.streaming = o.recording = o.connected = false;
       o.status = "Disconnected";
       // Closing was waiting for the session alone. With busy unset nothing else holds the window
       // open, so the close is posted now.
       o.postClose = true;
     })},
    {"ended with an unanswered headset request releases busy and closes",
     with(headsetRecording(true), [](auto& s) { s.closing = true; }), vl::Ended, "",
     outcome([](auto& o) {
       // Unlike a save in progress, this busy belongs to the session's own headset request, which
       // can no longer be answered. It is released first, and only because of that do the status
       // and the posted close come out as if nothing were running.
       o.endSession = true;
       o.disconnecting = o.streaming = o.recording = o.connected = false;
       o.busy = false;
       o.headsetRequestPending = false;
       o.notice = kNoAnswer;
       o.status = "Disconnected";
       o.postClose = true;
     })},
    {"headset recording confirmed",
     busyWith(with([](auto& s) { s.headsetRequestPending = true; }), Job::Session),
     vl::HeadsetRecording, "started", outcome([](auto& o) {
       // The answer to the request turns recording on, releases busy and starts the clock, so the
       // time shown counts from the confirmation and not from the click.
       o.recording = true;
       o.busy = false;
       o.headsetRequestPending = false;
       o.startClock = true;
       o.status = "Recording on headset";
     })},
    {"requested recording finished: downloaded", headsetRecording(true), vl::HeadsetRecorded,
     kName, outcome([](auto& o) {
       // The finished name equals the one that was asked for and a path was chosen, so the file is
       // fetched. No notice is set yet.
       o.recording = o.busy = o.headsetRequestPending = false;
       o.fetchRecording = true;
     })},
    {"requested recording without a path: retained", headsetRecording(false),
     vl::HeadsetRecorded, kName, outcome([](auto& o) {
       // The name matches, but there is no path to download to, so the user is told where the file
       // remains.
       o.recording = o.busy = o.headsetRequestPending = false;
       o.notice = "Recording retained on headset: " + kName;
     })},
    {"another recording finished: retained", headsetRecording(true), vl::HeadsetRecorded,
     kOther, outcome([](auto& o) {
       // A path was chosen for kName, not for this file. The recording still counts as over, but
       // nothing is downloaded to that path.
       o.recording = o.busy = o.headsetRequestPending = false;
       o.notice = "Recording retained on headset: " + kOther;
     })},
    {"not a capture name: nothing", headsetRecording(true), vl::HeadsetRecorded,
     "../" + kName, EventOutcome{}},
    {"the session saved the recording a finishing task was asked for",
     busyWith(EventState(), Job::FinishRecording), vl::FileSaved, "D:/Videos/" + kName, outcome([](auto& o) {
       // The event comes from the session although the finishing task holds busy. The save that
       // task was waiting for is done, so busy is released here as an exception to the ownership
       // rule, and recording ends.
       o.recording = o.busy = false;
       o.lastSaved = "D:/Videos/" + kName;
       o.notice = "Saved · " + kName;
       o.status = "Ready to connect";
     })},
    {"the finishing task saved it", busyWith(EventState(), Job::FinishRecording), vl::FileSaved,
     "D:/Videos/" + kName, outcome([](auto& o) {
       // Sent by the finishing task itself, so it releases its own busy and leaves the recording
       // flag alone.
       o.busy = false;
       o.lastSaved = "D:/Videos/" + kName;
       o.notice = "Saved · " + kName;
       o.status = "Ready to connect";
     }),
     Job::FinishRecording},
    {"a download saved beside a running recording leaves it running",
     busyWith(with([](auto& s) { s.connected = s.recording = true; }), Job::Download), vl::FileSaved,
     "D:/Videos/" + kName, outcome([](auto& o) {
       // The saved file is the download's and not the local recording's, so recording must not be
       // cleared here.
       o.busy = false;
       o.lastSaved = "D:/Videos/" + kName;
       o.notice = "Saved · " + kName;
       o.status = "Connected";
     }),
     Job::Download},
    {"the session's saved recording keeps a download's busy",
     busyWith(with([](auto& s) { s.connected = s.recording = true; }), Job::Download), vl::FileSaved, kName,
     outcome([](auto& o) {
       // The reverse of the row above: the session's own recording is over, while the download
       // keeps busy until it reports.
       o.recording = false;
       o.lastSaved = kName;
       o.notice = "Saved · " + kName;
       o.status = "Connected";
     })},
    {"file saved while connected", with([](auto& s) { s.connected = true; }), vl::FileSaved,
     kName, outcome([](auto& o) {
       // A text without a separator is already a bare file name, so lastSaved and the notice use
       // it whole.
       o.recording = false;
       o.lastSaved = kName;
       o.notice = "Saved · " + kName;
       o.status = "Connected";
     })},
    {"a frame changes nothing here", headsetRecording(true), vl::FrameDecoded, "", EventOutcome{}},
    {"an unknown type changes nothing", headsetRecording(true), 42, "x", EventOutcome{}},
};

// Runs the rows in one test and keeps going after a failure, so the description printed with a
// mismatch is what identifies the row.
TEST(EventOutcome, Table) {
  for (const Case& c : kCases) {
    const EventOutcome got = vl::eventOutcome(c.state, c.type, c.text, c.job);
    EXPECT_TRUE(got == c.expected) << c.what;
    // The comparison of whole outcomes above reports only true or false. Status and notice are
    // compared again so that a failure prints the actual texts.
    EXPECT_EQ(got.status, c.expected.status) << c.what;
    EXPECT_EQ(got.notice, c.expected.notice) << c.what;
  }
}

}  // namespace
