// The sample video: "demo.ts" beside the program played through a Media of its own in real time
// and in a loop, so the whole preview path runs without a headset.
#include <windows.h>
// windows.h first.
#include <objbase.h>

#include <exception>
#include <string>
#include <memory>
#include <thread>
#include <utility>

#include "native/app/app.h"
#include "native/app/sample_playback.h"
#include "native/link/names.h"
#include "native/link/text.h"
#include "native/session/recording_finish.h"

namespace vl {
namespace {

// The body of the sample thread: plays until the App asks it to stop, finishes a recording of
// the sample that still runs, and ends with Ended, always last.
void sampleVideoThread(App& app, std::shared_ptr<Media> media) {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  try {
    const SampleSink sink{[&](const std::vector<std::uint8_t>& unit, std::int64_t pts) { media->decode(unit, pts); },
                          [&](const AudioPacket& packet) { media->writeAudio(packet); }};
    playSample(exeDir() / L"demo.ts", app.stop, steadySampleClock(), sink);
  } catch (const std::exception& error) {
    app.post(Event{Error, error.what()});
  }
  try {
    // The window may stop the same recording meanwhile: report only what this call finished.
    finishLocalRecording([&media] { return toUtf8(media->stopRecording().wstring()); },
                         [&app](int type, std::string text) { app.post(Event{type, std::move(text)}); });
  } catch (const std::exception& error) {
    app.post(Event{Error, error.what()});
  }
  CoUninitialize();
  app.post(Event{Ended, {}});
}

}  // namespace

void App::demo() {
  if (connected) return;
  readSettings();
  connected = true;
  ++connections;
  streaming = true;
  stop = false;
  startStatus(L"Sample video \u00B7 Silent preview");
  demoMedia = std::make_shared<Media>(30);
  demoMedia->onFrame = [this] { frameAvailable.exchange(true); };
  demoMedia->onRecordingFailed = [this](const std::string& message) { post(Event{Error, message}); };
  try {
    demoThread = std::thread(sampleVideoThread, std::ref(*this), demoMedia);
  } catch (const std::exception&) {
    // No thread means no Ended will come: return to idle here, then report.
    connected = false;
    streaming = false;
    demoMedia.reset();
    status = L"Ready to connect";
    throw;
  }
  updateControls();
}

}  // namespace vl
