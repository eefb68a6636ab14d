// The Stream and Record toggles: starting and ending a headset session, and recording on this
// PC or on the headset.
#include <exception>
#include <stdexcept>
#include <utility>

#include "native/app/app.h"
#include "native/app/recording_rules.h"
#include "native/app/save_locations.h"
#include "native/link/names.h"
#include "native/link/text.h"

namespace vl {

void App::connect() {
  const ConnectStep step = connectStep({connected, busy, disconnecting, closing, updating});
  if (step == ConnectStep::Nothing) return;
  if (step == ConnectStep::End) {
    disconnecting = true;
    startStatus(L"Finishing capture and disconnecting…");
    if (session) session->stop();
    stop = true;  // ends the sample video
    updateControls();
    return;  // the rest follows the Ended event
  }

  readSettings();
  notice.clear();
  connected = true;
  ++connections;
  streaming = false;
  status = L"Connecting to headset…";
  session = std::make_unique<Session>(settings);
  session->onEvent = [this](Event event) { post(std::move(event)); };
  try {
    session->start();
  } catch (...) {
    // No thread, so no Ended will come to undo the connected state.
    session.reset();
    connected = false;
    streaming = false;
    status = L"Ready to connect";
    throw;
  }
  updateControls();
}

void App::record(bool quick) {
  const RecordStep step = recordStep({connected, streaming, recording, busy});
  if (step == RecordStep::Nothing) return;

  if (step == RecordStep::Stop) {
    if (recordingOnHeadset) {
      holdBusy(Job::Session);
      headsetRequestPending = true;
      startStatus(L"Finalizing on headset…");
      if (session) session->send("RECORD_STOP\n");
      updateControls();
      return;
    }
    std::shared_ptr<Media> media = currentMedia();
    if (!media) {
      updateControls();
      return;
    }
    recording = false;
    holdBusy(Job::FinishRecording);
    startStatus(L"Finalizing recording…");
    finishLocal(std::move(media));
    updateControls();
    return;
  }

  const std::filesystem::path destination =
      quick ? capturePath(true) : chooseSavePath(L"mp4", defaultSaveName(L"mp4"));
  if (destination.empty()) return;
  // The dialog is modal and let events and verbs through: recheck what it may have changed.
  switch (afterSaveDialog({connected, streaming, recording, busy, disconnecting, closing})) {
    case AfterSaveDialog::Nothing:
      return;
    case AfterSaveDialog::ConnectionEnded:
      throw std::runtime_error(kConnectionEndedBeforeRecording);
    case AfterSaveDialog::Start:
      break;
  }

  recordingPath = destination.wstring();
  recordingStart = std::chrono::steady_clock::now();
  const bool sampleVideo = demoMedia != nullptr;
  recordingOnHeadset = recordsOnHeadset(sampleVideo, settings);
  if (recordingOnHeadset) {
    headsetRecordingName = captureName("mp4");
    holdBusy(Job::Session);
    startStatus(L"Starting headset recording…");
    if (!session || !session->send("RECORD " + headsetRecordingName + "\n")) {
      throw std::runtime_error(kHeadsetConnectionClosed);  // the handler clears busy
    }
    headsetRequestPending = true;
  } else {
    const std::shared_ptr<Media> media = currentMedia();
    if (!media) throw std::runtime_error(kNoLiveVideo);
    media->startRecording(destination, recordsAudio(sampleVideo, settings));
    recording = true;
    status = L"Recording on this PC";
  }
  updateControls();
}

void App::finishLocal(std::shared_ptr<Media> media) {
  async(Job::FinishRecording, [this, media = std::move(media)] {
    const std::filesystem::path saved = media->stopRecording();
    // Empty: the ending session finalised it first and reports that FileSaved itself.
    if (!saved.empty()) post(Event{FileSaved, toUtf8(saved.wstring())}, Job::FinishRecording);
  });
}

}  // namespace vl
