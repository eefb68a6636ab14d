// The session self-test in each of its modes against the test headset, and RTMP publishing to
// nginx on the PC side of the headset's link (started per run by rtmp-server.sh).
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "native/link/text.h"
#include "native/session/session.h"
#include "native/session/session_test.h"
#include "tests/session/headset_session.h"

namespace vl {
namespace {

namespace fs = std::filesystem;

testing::Environment* const winsock = testing::AddGlobalTestEnvironment(new WinsockEnvironment);

// What an FLV recording holds: the video codec id of its first video tag, and the AAC sample
// rate and channel count of its audio sequence header (0 when missing).
struct FlvStreams {
  int videoCodec = 0;
  int sampleRate = 0;
  int channels = 0;
};

// Starts at byte 13, past the 9-byte FLV header and the 4-byte size field after it, then hops from
// tag to tag. A tag cut off at the end of the file stops the walk, and what was found so far is
// returned.
FlvStreams readFlv(const std::string& flv) {
  FlvStreams s;
  static const int rates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050, 16000, 12000, 11025, 8000};
  std::size_t at = 9 + 4;
  while (at + 11 <= flv.size()) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(flv[i]); };
    const int type = byte(at);
    // The payload size is 24 bits, big-endian, and excludes the 11-byte tag header.
    const std::size_t size = (byte(at + 1) << 16) | (byte(at + 2) << 8) | byte(at + 3);
    const std::size_t data = at + 11;
    if (data + size > flv.size()) break;
    // The low four bits hold the codec id, so a first byte of 0x17 gives 7, H.264. Later video
    // tags are ignored.
    if (type == 9 && size >= 1 && s.videoCodec == 0) s.videoCodec = byte(data) & 0x0F;
    // Format 10 in the high four bits is AAC, and a second byte of 0 marks the sequence header;
    // raw AAC frames carry 1 there and have no config to read.
    if (type == 8 && size >= 4 && (byte(data) >> 4) == 10 && byte(data + 1) == 0) {
      // The config packs 5 bits of object type, 4 of rate index and 4 of channels. Bytes 0x11 0x90
      // give index 3, so 48000 Hz, and 2 channels.
      const int config = (byte(data + 2) << 8) | byte(data + 3);
      const int index = (config >> 7) & 0x0F;
      // An index outside the table gives -1, which keeps it apart from the 0 of a missing header.
      s.sampleRate = index < 12 ? rates[index] : -1;
      s.channels = (config >> 3) & 0x0F;
    }
    // Skips the 4-byte size field that follows each tag.
    at = data + size + 4;
  }
  return s;
}

class SessionSelfTest : public testing::Test {
 protected:
  void SetUp() override {
    VL_REQUIRE_HEADSET();
    login_ = std::make_unique<HeadsetLogin>();
    settings_ = headsetSettings();
    settings_.port = freeUdpPort();
    // The process id keeps parallel runs apart. Removing the parent clears leftovers of an earlier
    // process with the same id, and "out" itself is not created here.
    folder_ = fs::temp_directory_path() / ("vistrel-selftest-" + std::to_string(GetCurrentProcessId())) / "out";
    fs::remove_all(folder_.parent_path());
  }
  void TearDown() override {
    std::error_code ignored;
    // folder_ is still empty if SetUp left early. The error_code overload keeps a file that can't
    // be removed from throwing out of TearDown.
    if (!folder_.empty()) fs::remove_all(folder_.parent_path(), ignored);
  }
  std::string report() { return slurp(folder_ / "session-report.txt"); }

  std::unique_ptr<HeadsetLogin> login_;
  Settings settings_;
  fs::path folder_;
};

TEST_F(SessionSelfTest, SshWithHeadsetRecordingAndFixture) {
  // A screenshot already in the headset's library, fetched as a transfer fixture.
  const std::string shot = "Vistrel-2026-01-31_18-05-09+0100-0123ABCD-abcd-4ef0-9a1b-23456789abcd.png";
  // Random bytes are enough, because the file is only compared byte for byte after the transfer.
  headsetRoot("install -d -o steamos -g steamos /home/steamos/Pictures/Vistrel && head -c 5000 /dev/urandom > "
              "/home/steamos/Pictures/Vistrel/" + shot);
  _putenv_s("HEADSET_TEST_SCREENSHOT", shot.c_str());
  settings_.audio = true;
  EXPECT_EQ(sessionTest(settings_, folder_), 0);
  // On Windows an empty value removes the variable, so later tests in this process don't ask for
  // the screenshot.
  _putenv_s("HEADSET_TEST_SCREENSHOT", "");
  const std::regex expected(
      "PASS: SSH control, source-filtered UDP, H\\.264 preview, local H\\.264/AAC MP4, PNG, dated headset "
      "record/stop, bounded thumbnail, verified downloads, retained originals, clean End\n"
      "Headset capture: (Vistrel-[^\n]+\\.mp4)\nThumbnail bytes: ([0-9]+)\n");
  std::smatch m;
  const std::string text = report();
  ASSERT_TRUE(std::regex_match(text, m, expected)) << text;
  const fs::path original = headsetVideos() / fromUtf8(m[1].str());
  // Comparing with the file still on the headset checks the download and that the original was
  // retained.
  EXPECT_EQ(slurp(folder_ / "headset.mp4"), slurp(original));
  EXPECT_EQ(std::stoull(m[2].str()), fs::file_size(headsetVideos() / L"thumbnails" / fromUtf8(m[1].str() + ".jpg")));
  EXPECT_GT(fs::file_size(folder_ / "local.mp4"), 1000u);
  // A PNG file starts with byte 0x89, then the letters "PNG".
  EXPECT_EQ(slurp(folder_ / "screenshot.png").substr(1, 3), "PNG");
  EXPECT_EQ(slurp(folder_ / fromUtf8(shot)), slurp(test::headsetHome() / L"Pictures" /
                                                   L"Vistrel" / fromUtf8(shot)));
}

TEST_F(SessionSelfTest, RecordingOnly) {
  settings_.recordingOnly = true;
  EXPECT_EQ(sessionTest(settings_, folder_), 0);
  const std::string text = report();
  // Searching backwards from position 0 makes this a prefix test, since the capture name after it
  // differs per run.
  EXPECT_EQ(text.rfind("PASS: SSH control, idle recording-only mode, dated headset record/stop, bounded "
                       "thumbnail, verified downloads, retained originals, clean End\nHeadset capture: Vistrel-", 0),
            0u)
      << text;
  EXPECT_FALSE(fs::exists(folder_ / "local.mp4"));
}

TEST_F(SessionSelfTest, Usb) {
  settings_.usb = true;
  settings_.audio = true;
  EXPECT_EQ(sessionTest(settings_, folder_), 0);
  EXPECT_EQ(report(), "PASS: USB binary pipe, status on stderr, H.264/AAC decode, local MP4, PNG, clean End\n");
}

std::string rtmpBase() {
  return "rtmp://" + headsetVariable("VL_HEADSET_PC_ADDRESS") + ":" + headsetVariable("VL_RTMP_PORT") + "/live/";
}

TEST_F(SessionSelfTest, RtmpPublishing) {
  // The server's recording is looked up under this key, so a key per process avoids reading
  // another run's file.
  const std::string key = "key" + std::to_string(GetCurrentProcessId());
  settings_.rtmpTarget = rtmpBase() + key;
  EXPECT_EQ(sessionTest(settings_, folder_), 0);
  EXPECT_EQ(report(), "PASS: RTMP publishing with SSH/UDP preview, local MP4 and PNG, clean End\n");
  // What the server received: H.264 and 48 kHz stereo AAC.
  const FlvStreams flv = readFlv(slurp(fs::path(headsetVariable("VL_RTMP_RECORD_DIR")) / fromUtf8(key + ".flv")));
  EXPECT_EQ(flv.videoCodec, 7);
  EXPECT_EQ(flv.sampleRate, 48000);
  EXPECT_EQ(flv.channels, 2);
}

TEST_F(SessionSelfTest, FailingRtmpTargetKeepsTheKeySecret) {
  const std::string key = "secretStreamKey42";
  settings_.rtmpTarget = "rtmp://" + headsetVariable("VL_HEADSET_PC_ADDRESS") + ":1/live/" + key;
  // Declared outside the block because the session's handler holds a reference to it. The session
  // is destroyed before the events are checked, so those sent while it closes count too.
  EventLog log;
  {
    Session session{Settings(settings_)};
    session.onEvent = [&log](Event e) { log.add(std::move(e)); };
    session.start();
    const Event error = log.waitFor(Error);
    // The expected text has neither the port nor the path of the target, just the host and the
    // placeholder.
    EXPECT_NE(error.text.find("rtmp://" + headsetVariable("VL_HEADSET_PC_ADDRESS") + "/<redacted>"), std::string::npos)
        << error.text;
    log.waitFor(Ended);
  }
  for (const Event& e : log.events()) EXPECT_EQ(e.text.find(key), std::string::npos) << e.text;
  EXPECT_GE(log.count(Error), 1);
}

}  // namespace
}  // namespace vl
