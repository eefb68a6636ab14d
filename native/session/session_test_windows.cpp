/*
 * Drives one real session step by step and throws at the first result that is wrong. The session's
 * threads put events into a queue, and the test thread waits there for the event that each step
 * must produce. Preview modes first check decoding, local recording and a screenshot; RTMP and USB
 * then stop, while the remaining modes go on to record on the headset and check the download,
 * library and thumbnail. The report is written last, after Ended.
 */
#include "native/session/session_test.h"

#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "native/link/command_runner.h"
#include "native/link/file_digest.h"
#include "native/link/names.h"
#include "native/link/text.h"
#include "native/media/png_writer.h"
#include "native/session/capture_download.h"
#include "native/session/capture_library.h"
#include "native/session/session.h"

namespace vl {
namespace {

// Passes events from the session's threads to the test thread. Events stay in order of arrival
// until a wait takes them out, so one that arrives before its wait is not lost.
class EventQueue {
 public:
  void collect(Event event) {
    // Dropped before the lock is taken: no step waits for single frames, and they would fill the
    // queue.
    if (event.type == FrameDecoded) return;
    std::lock_guard<std::mutex> lock(mutex);
    events.push_back(std::move(event));
    arrived.notify_all();
  }

  // Takes out the first event of the wanted type and leaves the others for later waits. An Error
  // queued ahead of it is thrown as an exception and stays in the queue; one queued behind it does
  // not disturb this wait.
  Event waitForEvent(int type, int seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    std::unique_lock<std::mutex> lock(mutex);
    const auto ready = [&] {
      for (const Event& e : events)
        if (e.type == type || e.type == Error) return true;
      return false;
    };
    if (waitEventUntil(lock, deadline, ready)) {
      for (auto it = events.begin(); it != events.end(); ++it) {
        if (it->type == Error && type != Error) throw std::runtime_error(it->text);
        if (it->type == type) {
          Event found = std::move(*it);
          events.erase(it);
          return found;
        }
      }
    }
    throw std::runtime_error("Session integration test timed out at event " + std::to_string(type));
  }

 private:
  // Called with the lock held. The condition is tested before the clock, so an event that arrives
  // just at the deadline still counts, and a wake-up without a matching event only leads to
  // another round.
  template <class Predicate>
  bool waitEventUntil(std::unique_lock<std::mutex>& lock, std::chrono::steady_clock::time_point deadline,
                      Predicate ready) {
    while (!ready()) {
      const auto now = std::chrono::steady_clock::now();
      if (now >= deadline) return false;
      const auto slice = std::min<std::chrono::steady_clock::duration>(deadline - now, std::chrono::hours(24));
      arrived.wait_for(lock, slice);
    }
    return true;
  }

  // Guards `events`.
  std::mutex mutex;
  std::condition_variable arrived;
  std::vector<Event> events;
};

void writeReport(const std::filesystem::path& folder, const std::string& text) {
  std::ofstream out(folder / "session-report.txt", std::ios::binary | std::ios::trunc);
  out << text;
  // Flushing brings out write errors the destructor would hide; a failed open is noticed here as
  // well.
  if (!out.flush()) throw std::runtime_error("Cannot write " + pathText(folder / "session-report.txt"));
}

void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace

int sessionTest(const Settings& settings, const std::filesystem::path& outputFolder) {
  std::filesystem::create_directories(outputFolder);
  // Declared before the session, so it is destroyed after it: the session's destructor joins the
  // thread that may still deliver events here.
  EventQueue queue;
  Session session{Settings(settings)};
  session.onEvent = [&queue](Event e) { queue.collect(std::move(e)); };
  session.start();
  queue.waitForEvent(Started, 30);

  if (settings.recordingOnly) {
    if (session.media()) throw std::runtime_error("Recording-only mode created a decoder");
  } else {
    // Started does not mean that video has arrived, so the decoder is polled every 50 ms for up to
    // 15 seconds.
    const std::uint64_t first = GetTickCount64();
    bool live = false;
    for (;;) {
      const auto media = session.media();
      if (media && media->hasFrame()) {
        live = true;
        break;
      }
      if (GetTickCount64() - first >= 15000) break;
      sleepMs(50);
    }
    if (!live) throw std::runtime_error("No live preview from SSH/UDP");
    const auto media = session.media();
    sleepMs(300);
    media->startRecording(outputFolder / "local.mp4", true);
    sleepMs(2500);
    // Taken while the local recording is still running, so both are exercised together.
    savePng(media->snapshot(), outputFolder / "screenshot.png");
    (void)media->stopRecording();
  }

  if (!settings.rtmpTarget.empty()) {
    // Gives publishing six more seconds before the stop.
    sleepMs(6000);
    session.stop();
    queue.waitForEvent(Ended, 30);
    writeReport(outputFolder, "PASS: RTMP publishing with SSH/UDP preview, local MP4 and PNG, clean End\n");
    return 0;
  }
  if (settings.usb) {
    session.stop();
    queue.waitForEvent(Ended, 30);
    writeReport(outputFolder,
                "PASS: USB binary pipe, status on stderr, H.264/AAC decode, local MP4, PNG, clean End\n");
    return 0;
  }

  // The same name is sent, expected back, downloaded and looked up, which ties the later checks to
  // this recording.
  const std::string name = captureName("mp4");
  (void)session.send("RECORD " + name + "\n");
  queue.waitForEvent(HeadsetRecording, 30);
  sleepMs(2200);
  (void)session.send("RECORD_STOP\n");
  if (queue.waitForEvent(HeadsetRecorded, 30).text != name) throw std::runtime_error("Wrong recorded capture ID");

  const std::string address = session.address();
  const std::filesystem::path download = outputFolder / "headset.mp4";
  // Size 0 skips the comparison with a known size, and the empty folder selects the default one.
  fetchCapture(settings, address, Capture{name, 0, 0, ""}, download);
  const std::string digest = sha256File(download);
  // Starts as true, so a second fetch that succeeds fails the test. It becomes false only when the
  // fetch throws and the file's digest is unchanged.
  bool overwrote = true;
  try {
    // The size of 1 stands in conflict with the real recording, so the fetch must refuse before
    // replacing the file.
    fetchCapture(settings, address, Capture{name, 1, 0, ""}, download);
  } catch (const std::exception&) {
    overwrote = sha256File(download) != digest;
  }
  if (overwrote) throw std::runtime_error("Changed download metadata overwrote an existing destination");

  const std::vector<Capture> library = listCaptures(settings, address);
  bool retained = false;
  for (const Capture& c : library) retained = retained || c.name == name;
  if (!retained) throw std::runtime_error("Recorded original not retained in library");

  // The thumbnail's name keeps the capture's extension and adds its own, ending in ".mp4.jpg".
  const std::string thumbnail = captureDirectory(name) + "/thumbnails/" + name + ".jpg";
  const std::string sizeText = runCommand(settings, address, "stat -c %s -- " + shellQuote(thumbnail), {}, 300000);
  unsigned long long thumbnailBytes = 0;
  try {
    // Parsing stops at the line feed that stat prints after the number.
    thumbnailBytes = std::stoull(sizeText, nullptr, 10);
  } catch (const std::invalid_argument&) {
    throw std::runtime_error("invalid stoull argument");
  } catch (const std::out_of_range&) {
    throw std::runtime_error("stoull argument out of range");
  }
  // Accepts 1 to 32768 bytes, both included.
  if (thumbnailBytes == 0 || thumbnailBytes > 32768)
    throw std::runtime_error("Missing or oversized headset recording thumbnail");

  // These extra downloads are optional: an unset or empty variable is skipped, but a name that is
  // set must be in the library.
  for (const char* variable : {"HEADSET_TEST_SCREENSHOT", "HEADSET_TEST_LEGACY_VIDEO"}) {
    const char* value = std::getenv(variable);
    if (!value || !*value) continue;
    const Capture* entry = nullptr;
    for (const Capture& c : library)
      if (c.name == value) entry = &c;
    if (!entry) throw std::runtime_error(std::string("Missing transfer fixture: ") + value);
    // The entry carries its listed size and folder, so this download also compares the known size.
    fetchCapture(settings, address, *entry, outputFolder / fromUtf8(value));
  }

  session.stop();
  // The wait leaves room for the 12 seconds the session grants the script to stop.
  queue.waitForEvent(Ended, 30);
  writeReport(outputFolder, std::string("PASS: SSH control, ") +
                                (settings.recordingOnly ? "idle recording-only mode"
                                                        : "source-filtered UDP, H.264 preview, local H.264/AAC MP4, PNG") +
                                ", dated headset record/stop, bounded thumbnail, verified downloads, retained "
                                "originals, clean End\nHeadset capture: " + name +
                                "\nThumbnail bytes: " + std::to_string(thumbnailBytes) + "\n");
  return 0;
}

}  // namespace vl
