// The end of the Windows session (logoff, restart, shutdown). Windows ends the process soon
// after WM_ENDSESSION returns, so what closing the window would finish later is finished, and
// waited for, before it returns.
#include <windows.h>
// windows.h first.
#include "common/windows_gaps.h"

#include <chrono>
#include <exception>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <utility>

#include "native/app/app.h"
#include "native/app/shutdown_block.h"
#include "native/link/text.h"

namespace vl {
namespace {

// The reason only tells the user what Windows waits for; it is removed on every way out, and
// a failure to set or remove it (Wine's are stubs) changes nothing else.
class BlockReasonRemoval {
 public:
  explicit BlockReasonRemoval(HWND window) : window_(window) {}
  ~BlockReasonRemoval() { ShutdownBlockReasonDestroy(window_); }
  BlockReasonRemoval(const BlockReasonRemoval&) = delete;
  BlockReasonRemoval& operator=(const BlockReasonRemoval&) = delete;

 private:
  HWND window_;
};

// The local recording, on this thread and before anything else, so that its file is complete
// and under its final name even if Windows ends the process during the waits that follow.
void finishRecordingNow(App& app) {
  const std::shared_ptr<Media> media = app.currentMedia();
  if (!media) return;
  std::filesystem::path saved;
  try {
    saved = media->stopRecording();
  } catch (const std::exception& error) {
    app.recording = false;  // stopped all the same; the message names the recovery file
    app.notice = fromUtf8(error.what());
    return;
  }
  // Empty: none ran, or the task finishing it has it and reports it.
  if (!saved.empty()) app.onEvent(Event{FileSaved, toUtf8(saved.wstring())});
}

}  // namespace

void App::queryEndSession() {
  int running = 0;
  for (std::future<void>& task : tasks) {
    if (task.wait_for(std::chrono::seconds(0)) != std::future_status::ready) ++running;
  }
  const std::wstring reason(shutdownBlockReason(
      {recording, recordingOnHeadset, headsetRequestPending, installing, busy, cameraBusy, running}));
  if (reason.empty()) {
    ShutdownBlockReasonDestroy(window);
  } else {
    ShutdownBlockReasonCreate(window, reason.c_str());
  }
}

void App::endSession(bool ending) {
  const BlockReasonRemoval removal(window);
  if (!ending) return;
  closing = true;
  finishRecordingNow(*this);
  // Both end at once; the script finishes a headset recording on the headset.
  stop = true;
  if (session) session->stop();
  // Out of the field before its destructor joins the session thread.
  std::unique_ptr<Session> ended = std::move(session);
  ended.reset();
  if (demoThread.joinable()) demoThread.join();
  // Their futures stay for the timer to reap. The Ended events posted meanwhile close the
  // window as after any close, should Windows not end the process first.
  for (std::future<void>& task : tasks) task.wait();
  updateControls();
}

}  // namespace vl
