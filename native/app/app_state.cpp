// The App object itself and the three mechanisms every other part of the window uses: events
// reaching the user-interface thread, background tasks, and the media the window shows.
#include "native/app/app.h"

#include <objbase.h>

#include <exception>
#include <utility>

#include "common/window_messages.h"
#include "native/app/event_outcome.h"
#include "native/link/settings_file.h"
#include "native/link/text.h"

namespace vl {

App::App() : settings(loadSettings()) {}

// Fields go in reverse order: tasks are waited for, the session deleted (joining its thread).
App::~App() {
  if (taskbar != nullptr) {
    taskbar->Release();
  }
}

void App::post(Event event, Job job) {
  if (event.type == FrameDecoded) {
    frameAvailable = true;
    return;
  }
  auto* heap = new Event{event.type, std::move(event.text)};
  if (!PostMessageW(window, WM_APP_EVENT, static_cast<WPARAM>(job), reinterpret_cast<LPARAM>(heap))) {
    delete heap;
  }
}

void App::async(Job job, std::function<void()> task) {
  tasks.push_back(std::async(std::launch::async, [this, job, task = std::move(task)] {
    // Also undone when something other than a std::exception leaves the task.
    struct Apartment {
      Apartment() { CoInitializeEx(nullptr, COINIT_MULTITHREADED); }
      ~Apartment() { CoUninitialize(); }
    } apartment;
    try {
      task();
    } catch (const std::exception& error) {
      post(Event{Error, error.what()}, job);
    }
  }));
}

void App::holdBusy(Job job) {
  busy = true;
  busyWith = job;
}

std::shared_ptr<Media> App::currentMedia() {
  if (demoMedia) {
    return demoMedia;
  }
  if (session) {
    return session->media();
  }
  return {};
}

void App::startStatus(std::wstring text) {
  notice.clear();
  status = std::move(text);
}

void App::onEvent(Event event, Job job) {
  const std::shared_ptr<Media> media = currentMedia();
  const bool localRecordingEnded = recording && !recordingOnHeadset && media && !media->isRecording();
  EventState state;
  state.connected = connected;
  state.recording = recording;
  state.busy = busy;
  if (busy) state.busyWith = busyWith;
  state.closing = closing;
  state.installing = installing;
  state.recordingOnHeadset = recordingOnHeadset;
  state.headsetRequestPending = headsetRequestPending;
  state.headsetRecordingName = headsetRecordingName;
  state.haveRecordingPath = !recordingPath.empty();
  state.localRecordingEnded = localRecordingEnded;
  const EventOutcome out = eventOutcome(state, event.type, event.text, job);
  if (out.box == EventBox::InstallFailed) {
    installing = false;
    MessageBoxW(window, fromUtf8(out.boxText).c_str(), L"Could not install Vistrel on the headset",
                MB_ICONERROR);
  }
  auto apply = [](bool& field, const std::optional<bool>& value) {
    if (value) {
      field = *value;
    }
  };
  apply(disconnecting, out.disconnecting);
  apply(streaming, out.streaming);
  apply(recording, out.recording);
  apply(connected, out.connected);
  apply(busy, out.busy);
  apply(installing, out.installing);
  apply(headsetRequestPending, out.headsetRequestPending);
  if (out.startClock) {
    recordingStart = std::chrono::steady_clock::now();
  }
  if (out.endSession) {
    camera.clear();  // other applications see black; the camera stays on
    frameAvailable = false;
    if (demoThread.joinable()) {
      demoThread.join();
    }
    demoMedia.reset();
    // Out of the field before its destructor joins the session thread.
    std::unique_ptr<Session> ended = std::move(session);
    ended.reset();
  }
  if (out.lastSaved) {
    lastSaved = fromUtf8(*out.lastSaved);
  }
  if (out.notice) {
    notice = fromUtf8(*out.notice);
  }
  if (out.status) {
    status = fromUtf8(*out.status);
  }
  if (out.postClose) {
    PostMessageW(window, WM_CLOSE, 0, 0);
  }
  if (out.fetchRecording) {
    fetch(event.text, std::filesystem::path(recordingPath), std::string());
  }
  if (out.capturesListing) {
    showCapturesMenu(*out.capturesListing);
  }
  if (out.box == EventBox::Installed) {
    MessageBoxW(window, notice.c_str(), L"Vistrel is ready on your headset", MB_ICONINFORMATION);
  }
  updateControls();
}

}  // namespace vl
