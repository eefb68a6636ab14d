// The App object itself and the three mechanisms every other part of the window uses: events
// reaching the user-interface thread, background tasks, and the media the window shows.
#include "native/app/app.h"

#include <objbase.h>

#include <exception>
#include <utility>

#include "common/window_messages.h"
#include "native/link/settings_file.h"

namespace vl {

App::App() : settings(loadSettings()) {}

// Fields go in reverse order: tasks are waited for, the session deleted (joining its thread).
App::~App() {
  if (taskbar != nullptr) {
    taskbar->Release();
  }
}

void App::post(Event event) {
  if (event.type == FrameDecoded) {
    frameAvailable = true;
    return;
  }
  auto* heap = new Event{event.type, std::move(event.text)};
  if (!PostMessageW(window, WM_APP_EVENT, 0, reinterpret_cast<LPARAM>(heap))) {
    delete heap;
  }
}

void App::async(std::function<void()> task) {
  tasks.push_back(std::async(std::launch::async, [this, task = std::move(task)] {
    // Also undone when something other than a std::exception leaves the task.
    struct Apartment {
      Apartment() { CoInitializeEx(nullptr, COINIT_MULTITHREADED); }
      ~Apartment() { CoUninitialize(); }
    } apartment;
    try {
      task();
    } catch (const std::exception& error) {
      post(Event{Error, error.what()});
    }
  }));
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

}  // namespace vl
