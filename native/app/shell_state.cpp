/*
 * Condenses the application's flags into one integer and derives the jump list, overlay text and
 * dots from that integer alone. Comparing two keys therefore tells whether anything shown would
 * change. Badge geometry depends only on the icon's size and kind.
 */
#include "native/app/shell_state.h"

namespace vl {

int shellStateKey(const ShellFlags& f) {
  const bool live = f.connected && f.streaming && f.frameLive && !f.recordingOnlyView && !f.disconnecting;
  // A running recording stays available without streaming or a live frame, so that it can still be
  // stopped; starting one needs streaming plus a live frame or the recording-only view.
  const bool recordAvailable = f.connected && !f.busy && !f.disconnecting && !f.closingOrUpdating &&
                               (f.recording || (f.streaming && (f.frameLive || f.recordingOnlyView)));
  const bool screenshotAvailable = f.connected && f.streaming && f.frameLive && !f.recordingOnlyView &&
                                   !f.disconnecting && !f.closingOrUpdating;
  const bool startAvailable = !f.connected && !f.busy && !f.closingOrUpdating;
  // Unlike starting, stopping does not look at busy, which matches connectStep.
  const bool stopAvailable = f.connected && !f.disconnecting && !f.closingOrUpdating;
  int key = 0;
  key |= f.connected ? kShellConnected : 0;
  key |= f.recording ? kShellRecording : 0;
  key |= recordAvailable ? kShellRecordAvailable : 0;
  key |= screenshotAvailable ? kShellScreenshotAvailable : 0;
  key |= startAvailable ? kShellStartAvailable : 0;
  key |= stopAvailable ? kShellStopAvailable : 0;
  key |= live ? kShellLive : 0;
  key |= f.recordingOnlyView ? kShellRecordingOnlyView : 0;
  return key;
}

bool shellRefreshDue(int key, int shownKey, uint64_t now, uint64_t retryTick) {
  return key != shownKey && now >= retryTick;
}

std::vector<JumpListTask> jumpListTasks(int key) {
  const bool recording = key & kShellRecording;
  const bool view = key & kShellRecordingOnlyView;
  const bool stop = key & kShellStopAvailable;
  const bool record = key & kShellRecordAvailable;
  std::vector<JumpListTask> tasks{{L"Open Vistrel", L"activate"}};
  if (key & kShellStartAvailable) {
    tasks.push_back({L"Start Streaming", L"start-stream"});
  }
  // Both stop tasks send the same verb; the view only changes the title, so at most one of them is
  // listed.
  if (stop && !view) {
    tasks.push_back({L"Stop Streaming", L"stop-stream"});
  }
  if (stop && view) {
    tasks.push_back({L"End Capture", L"stop-stream"});
  }
  if (record && !recording) {
    tasks.push_back({L"Start Recording", L"start-recording"});
  }
  if (record && recording) {
    tasks.push_back({L"Stop Recording", L"stop-recording"});
  }
  if (key & kShellScreenshotAvailable) {
    tasks.push_back({L"Take Screenshot", L"screenshot"});
  }
  return tasks;
}

const wchar_t* overlayDescription(int key) {
  const bool live = shellShowsLiveDot(key);
  if (shellShowsRecordingDot(key)) {
    return live ? L"Streaming and recording" : L"Recording";
  }
  return live ? L"Streaming" : L"Ready";
}

bool shellShowsLiveDot(int key) { return (key & kShellLive) != 0; }

bool shellShowsRecordingDot(int key) { return (key & kShellRecording) != 0; }

BadgeGeometry badgeGeometry(int size, bool overlay) {
  const float edge = static_cast<float>(size);
  BadgeGeometry g{};
  // Overlay dots overlap: at size 32 the live dot spans 1.28 to 19.2 and the recording dot starts
  // at 12.8. On a window icon they stay apart, ending at 0.42 and starting at 0.58 of the edge.
  g.diameter = (overlay ? 0.56f : 0.38f) * edge;
  g.liveLeft = 0.04f * edge;
  g.recordingLeft = (overlay ? 0.40f : 0.58f) * edge;
  // Leaves the same 4 % margin below the dots as on the left; for a 32-pixel overlay, top is 32 -
  // 17.92 - 1.28 = 12.8.
  g.top = edge - g.diameter - 0.04f * edge;
  g.penWidth = edge / 24.0f;
  return g;
}

}  // namespace vl
