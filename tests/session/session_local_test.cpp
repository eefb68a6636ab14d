// Sessions over USB against a local adb.exe (the link tests' child program under that name)
// in a folder of this test's own: no headset, the child's behaviour chosen by the template.
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "media/scripted_decoder.h"
#include "native/link/names.h"
#include "native/link/text.h"
#include "native/session/session.h"
#include "tests/session/headset_session.h"

namespace vl {
namespace {

using namespace std::chrono_literals;

// Sessions started while it lives run `mode` of the child program as their capture script.
class LocalScript {
 public:
  explicit LocalScript(const std::string& mode) { std::ofstream(path_, std::ios::binary) << mode << "\n"; }
  ~LocalScript() {
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
  }
  LocalScript(const LocalScript&) = delete;
  LocalScript& operator=(const LocalScript&) = delete;

 private:
  std::filesystem::path path_ = exeDir() / "stream.sh";
};

TEST(SessionLocal, ScriptFailingEarlyEndsAtOnceDespiteADescendantOnItsPipes) {
  // The child prints VL_STARTED and a failure line, starts a copy of itself that sleeps for a
  // minute holding its standard handles, and exits 1 after 0.3 s.
  LocalScript script("fail-behind");
  Settings settings;
  settings.usb = true;
  settings.recordingOnly = true;
  EventLog log;
  auto session = std::make_unique<Session>(settings);
  session->onEvent = [&log](Event e) { log.add(std::move(e)); };
  session->start();
  EXPECT_EQ(log.waitFor(Started, 20s).text, "Ready to record");
  const auto started = std::chrono::steady_clock::now();
  // Nothing the script printed before it ended is lost.
  EXPECT_EQ(log.waitFor(Error, 40s).text, "ffmpeg: the capture failed on the headset\n");
  log.waitFor(Ended, 40s);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 3s) << "Ended waited for the script's descendant";
  session.reset();
  EXPECT_EQ(log.events().size(), 3u) << log.describe();
}

TEST(SessionLocal, ALocalRecordingIsFinishedWhenTheFinalFlushFails) {
  // The child streams a real MPEG-TS over USB; the scripted decoder answers each access unit
  // with one small frame and fails the drain at the end of the stream.
  LocalScript script("stream");
  auto decoder = vltest::newScriptedDecoder();
  decoder->outputTypes = {vltest::nv12Type(64, 48)};
  vltest::ScriptedDecoder* d = decoder.Get();
  d->beforeOutput = [d, answered = std::size_t{0}]() mutable {
    if (std::find(d->messages.begin(), d->messages.end(), MFT_MESSAGE_COMMAND_DRAIN) != d->messages.end()) {
      vltest::ScriptedDecoder::Output failure;
      failure.kind = vltest::ScriptedDecoder::Output::Failure;
      failure.hr = E_FAIL;
      d->outputs.push_front(failure);
    } else if (d->inputTimes.size() > answered) {
      answered = d->inputTimes.size();
      d->queueFrame(vltest::flatNv12(64, 48, 120, 128, 128), d->inputTimes.back());
    }
  };
  Settings settings;
  settings.usb = true;
  EventLog log;
  auto session = std::make_unique<Session>(
      settings, [decoder](std::int32_t fps) { return std::make_shared<Media>(fps, decoder); });
  session->onEvent = [&log](Event e) { log.add(std::move(e)); };
  session->start();
  log.waitFor(Started, 20s);
  ASSERT_TRUE(log.waitFrames(1)) << log.describe();
  const std::shared_ptr<Media> media = session->media();
  const std::filesystem::path clip = exeDir() / ("flush-" + std::to_string(GetCurrentProcessId()) + ".mp4");
  media->startRecording(clip, false);
  const int before = log.frames();
  ASSERT_TRUE(session->send("MORE\n"));
  ASSERT_TRUE(log.waitFrames(before + 20)) << log.describe();

  session->stop();
  EXPECT_EQ(log.waitFor(Error, 20s).text, "Decode video frame (0x80004005)");
  EXPECT_EQ(log.waitFor(FileSaved, 20s).text, toUtf8(clip.wstring()));
  log.waitFor(Ended, 20s);
  EXPECT_FALSE(media->isRecording()) << "the recording was left to the last holder of the Media";
  session.reset();
  EXPECT_EQ(log.events().size(), 4u) << log.describe();
  std::error_code ignored;
  EXPECT_GT(std::filesystem::file_size(clip, ignored), 0u);
  std::filesystem::remove(clip, ignored);
}

}  // namespace
}  // namespace vl
