// One connection to the headset, from the route check to the last decoded frame, run on a
// thread of its own. Everything it reports reaches the owner as Events through onEvent.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "native/link/process.h"
#include "native/link/settings.h"
#include "native/media/media.h"
#include "native/session/event.h"

namespace vl {

class Session {
 public:
  // Builds a session's decoder from its frame rate.
  using MediaFactory = std::function<std::shared_ptr<Media>(std::int32_t fps)>;

  // Takes the settings; nothing runs before start.
  explicit Session(Settings settings);
  // Builds its Media with `makeMedia` in place of the Windows decoder; for tests that script
  // the decoder's answers.
  Session(Settings settings, MediaFactory makeMedia);
  // Stops the session and waits for its thread (up to the 12-second stop grace and more).
  // Must not run on the session thread.
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Starts the session thread; once. Throws std::system_error when no thread can be made.
  void start();
  // Asks the script to stop; returns at once. Ended follows when everything has finished.
  void stop();
  // Writes one complete control line (with its line feed) to the script; false before the
  // child has started, after the session has ended, or when the write fails.
  bool send(const std::string& line);
  // The decoder (empty before it exists and in recording-only mode); kept after the end.
  std::shared_ptr<Media> media();
  // The headset's IPv4 address from the route check; empty over USB.
  std::string address();

 private:
  void run();
  void emit(int type, std::string text);

  Settings settings;
  MediaFactory makeMedia;
  std::thread thread;
  std::atomic<bool> stopRequested{false};
  std::mutex mutex;  // guards media_, process_ and headsetAddress
  std::shared_ptr<Media> media_;
  std::shared_ptr<Process> process_;
  std::string headsetAddress;

 public:
  // Set once before start. Called on the session, UDP and reader threads, possibly at once,
  // and for FrameDecoded under the Media's lock: it must only hand the event on.
  std::function<void(Event)> onEvent;
};

}  // namespace vl
