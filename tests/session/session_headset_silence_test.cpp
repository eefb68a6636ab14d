// A PC that falls silent while its connection stays open (Wi-Fi lost, PC asleep): the headset
// side ends by itself, against the test headset. Silence is made by freezing the session's
// ssh.exe or adb.exe: nothing more reaches the script, and the link under it stays up.
#include <winsock2.h>
#include <windows.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/unique_handle.h"
#include "native/link/names.h"
#include "native/link/text.h"
#include "native/session/capture_library.h"
#include "native/session/session.h"
#include "tests/session/headset_session.h"
#include "tests/session/session_headset_fixture.h"

namespace vl {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

testing::Environment* const winsock = testing::AddGlobalTestEnvironment(new WinsockEnvironment);

// The ssh.exe and adb.exe children of this test program.
std::set<DWORD> linkChildren() {
  std::set<DWORD> found;
  const DWORD self = GetCurrentProcessId();
  UniqueHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL ok = Process32FirstW(snapshot.get(), &entry); ok; ok = Process32NextW(snapshot.get(), &entry)) {
    if (entry.th32ParentProcessID == self &&
        (_wcsicmp(entry.szExeFile, L"ssh.exe") == 0 || _wcsicmp(entry.szExeFile, L"adb.exe") == 0))
      found.insert(entry.th32ProcessID);
  }
  return found;
}

// Every thread of a process held still until thawed: the process forwards nothing, and the
// connections it holds stay open.
class Frozen {
 public:
  explicit Frozen(DWORD pid) {
    UniqueHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL ok = Thread32First(snapshot.get(), &entry); ok; ok = Thread32Next(snapshot.get(), &entry)) {
      if (entry.th32OwnerProcessID != pid) continue;
      UniqueHandle thread(OpenThread(THREAD_SUSPEND_RESUME, FALSE, entry.th32ThreadID));
      if (thread && SuspendThread(thread.get()) != static_cast<DWORD>(-1)) threads_.push_back(std::move(thread));
    }
  }
  ~Frozen() { thaw(); }
  Frozen(const Frozen&) = delete;
  Frozen& operator=(const Frozen&) = delete;

  bool holds() const { return !threads_.empty(); }
  void thaw() {
    for (UniqueHandle& thread : threads_) ResumeThread(thread.get());
    threads_.clear();
  }

 private:
  std::vector<UniqueHandle> threads_;
};

// A pgrep pattern for `text` that does not match the command searching for it.
std::string unlisted(const std::string& text) {
  std::string pattern;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    pattern += i > 0 && std::isalnum(c) ? std::string(1, text[i]) : "[" + std::string(1, text[i]) + "]";
  }
  return pattern;
}

// Processes of this bench's headset whose command line holds one of `marks`; one line each.
std::string headsetProcessesWith(const std::vector<std::string>& marks) {
  std::string found;
  for (const std::string& mark : marks)
    found += headsetRoot("self=$(readlink /proc/self/ns/net); for p in $(pgrep -f -- " + shellQuote(unlisted(mark)) +
                         "); do [ \"$(readlink /proc/$p/ns/net 2>/dev/null)\" = \"$self\" ] && "
                         "ps -o pid=,args= -p $p | cut -c1-160; done; true");
  return found;
}

struct Case {
  const char* name;
  bool usb;
  bool recordingOnly;
  bool recording;  // a headset recording runs when the PC falls silent
  bool silent;
};

const Case kCases[] = {
    {"network stream", false, false, false, true},
    {"USB stream", true, false, false, true},
    {"recording-only, recording on the headset", false, true, true, true},
    {"network stream, PC pinging", false, false, false, false},
};

// One session of the test and what tells its processes on the headset apart.
struct Running {
  Running(const Case& c, Settings s) : c(c), settings(std::move(s)) {}
  const Case& c;
  Settings settings;
  EventLog log;
  std::unique_ptr<Session> session;
  DWORD link = 0;  // its ssh.exe or adb.exe
  std::vector<std::string> marks;
  std::string capture;
  std::unique_ptr<Frozen> frozen;  // thawed before the session is destroyed
  Clock::time_point started;
};

TEST_F(SessionHeadset, SilentPcEndsTheHeadsetSideWhilePingsKeepItRunning) {
  const std::string pc = headsetVariable("VL_HEADSET_PC_ADDRESS");
  std::vector<std::unique_ptr<Running>> runs;
  std::set<int> ports;
  for (const Case& c : kCases) {
    auto run = std::make_unique<Running>(c, settings_);
    run->settings.usb = c.usb;
    run->settings.recordingOnly = c.recordingOnly;
    do run->settings.port = freeUdpPort();
    while (!ports.insert(run->settings.port).second);
    // The script's command line holds its stream target, and so does the streaming ffmpeg's.
    run->marks = {c.usb ? std::string("pipe:1") : "udp://" + pc + ":" + std::to_string(run->settings.port) + "?"};
    const std::set<DWORD> before = linkChildren();
    run->session = std::make_unique<Session>(Settings(run->settings));
    run->session->onEvent = [log = &run->log](Event e) { log->add(std::move(e)); };
    run->session->start();
    run->started = Clock::now();
    for (int i = 0; i < 200 && run->link == 0; ++i) {
      for (DWORD pid : linkChildren())
        if (!before.count(pid)) run->link = pid;
      if (run->link == 0) std::this_thread::sleep_for(50ms);
    }
    ASSERT_NE(run->link, 0u) << c.name;
    runs.push_back(std::move(run));
  }
  for (auto& run : runs) {
    run->log.waitFor(Started);
    if (!run->c.recordingOnly) ASSERT_TRUE(run->log.waitFrames(5)) << run->c.name << "\n" << run->log.describe();
    if (run->c.recording) {
      run->capture = captureName("mp4");
      run->marks.push_back(run->capture);  // the recorder's and the thumbnail's ffmpeg
      ASSERT_TRUE(run->session->send("RECORD " + run->capture + "\n"));
      ASSERT_EQ(run->log.waitFor(HeadsetRecording).text, run->capture);
      const fs::path part = headsetVideos() / fromUtf8("." + run->capture + ".part");
      std::error_code e;
      for (int i = 0; i < 400 && !(fs::file_size(part, e) > 10000 && !e); ++i) std::this_thread::sleep_for(50ms);
      ASSERT_GT(fs::file_size(part, e), 10000u) << "the headset recorder wrote nothing";
    }
  }

  for (auto& run : runs) {
    if (!run->c.silent) continue;
    run->frozen = std::make_unique<Frozen>(run->link);
    ASSERT_TRUE(run->frozen->holds()) << run->c.name;
  }
  Running& pinged = **std::find_if(runs.begin(), runs.end(), [](const auto& run) { return !run->c.silent; });
  const int framesAtSilence = pinged.log.frames();
  std::vector<std::string> left(runs.size());
  const auto deadline = Clock::now() + 25s;
  for (bool any = true; any && Clock::now() < deadline;) {
    any = false;
    for (std::size_t i = 0; i < runs.size(); ++i) {
      if (!runs[i]->c.silent) continue;
      left[i] = headsetProcessesWith(runs[i]->marks);
      any = any || !left[i].empty();
    }
    if (any) std::this_thread::sleep_for(1s);
  }
  for (std::size_t i = 0; i < runs.size(); ++i)
    EXPECT_EQ(left[i], "") << runs[i]->c.name << ": still on the headset 25 s after the PC fell silent";

  // The pinged session outlived the silence limit and streams on.
  std::this_thread::sleep_until(pinged.started + 20s);
  EXPECT_NE(headsetProcessesWith(pinged.marks), "") << "the pinged session ended on the headset";
  EXPECT_GT(pinged.log.frames(), framesAtSilence);
  EXPECT_EQ(pinged.log.count(Ended), 0) << pinged.log.describe();

  for (std::size_t i = 0; i < runs.size(); ++i) {
    Running& run = *runs[i];
    if (run.c.recording) {
      // Finished as on STOP: kept under its name with its thumbnail, so the library lists it.
      bool listed = false;
      for (const Capture& capture : listCaptures(settings_, settings_.host)) listed = listed || capture.name == run.capture;
      EXPECT_TRUE(listed) << run.capture;
      const fs::path thumbnail = headsetVideos() / L"thumbnails" / fromUtf8(run.capture + ".jpg");
      std::error_code e;
      const std::uintmax_t size = fs::file_size(thumbnail, e);
      EXPECT_TRUE(!e && size >= 1 && size <= 32768) << "thumbnail: " << (e ? e.message() : std::to_string(size));
    }
    if (run.frozen) run.frozen->thaw();
    // A script that ended reported it; what it wrote reaches the PC once the link is back.
    if (!left[i].empty() || !run.c.silent) {
      run.session->stop();
    } else if (run.c.recording) {
      EXPECT_EQ(run.log.waitFor(HeadsetRecorded).text, run.capture);
    }
    run.log.waitFor(Ended, 40s);
    run.session.reset();
  }
  EXPECT_EQ(pinged.log.count(Error), 0) << pinged.log.describe();
  for (auto& run : runs) {
    if (run->capture.empty()) continue;
    std::error_code ignored;
    fs::remove(headsetVideos() / fromUtf8(run->capture), ignored);
    fs::remove(headsetVideos() / L"thumbnails" / fromUtf8(run->capture + ".jpg"), ignored);
  }
  // TearDown: no ffmpeg left on the headset.
}

}  // namespace
}  // namespace vl
