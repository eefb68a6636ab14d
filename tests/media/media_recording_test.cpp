// Recording through the sink writer, with the stand-in mfreadwrite.dll (Wine has no MP4 sink
// writer) and a scripted decoder for exact frame times and sizes. Each finished file gets a
// description (.expect) and its expected pictures (.rgb) beside it in recordings/, which the
// Linux-side check compares with what ffprobe and ffmpeg read from the file.
#include <gtest/gtest.h>
#include <objbase.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "annexb_units.h"
#include "native/link/text.h"
#include "native/media/media.h"
#include "tests/link/error_message.h"
#include "scripted_decoder.h"

namespace fs = std::filesystem;

namespace {

using vltest::flatNv12;
using vltest::idrUnit;
using vltest::nv12Type;
using vl::test::errorMessage;

// Raw AAC frames of an ADTS file (ffmpeg writes no CRC), with the stream's rate and channels.
std::vector<vl::AudioPacket> adtsPackets(const std::string& path, int rate, int index,
                                         int channels) {
  const auto bytes = vltest::readBytes(path);
  std::vector<vl::AudioPacket> packets;
  for (std::size_t p = 0; p + 7 <= bytes.size();) {
    // The ADTS frame length has 13 bits, spread over three bytes, and counts the header too. With
    // low bits 0 in byte 3, 0x20 in byte 4 and 0x1F in byte 5 it is 32 * 8 + 0 = 256, which leaves
    // 249 bytes of AAC after the 7-byte header.
    const std::size_t length = (bytes[p + 3] & 3u) << 11 | bytes[p + 4] << 3 | bytes[p + 5] >> 5;
    // A length below 7 would give a reversed range in the assign below, and 0 would keep the loop
    // on the same frame. Parsing stops at the first bad or cut-off frame and keeps the packets
    // found so far.
    if (bytes[p] != 0xFF || length < 7 || p + length > bytes.size()) {
      break;
    }
    vl::AudioPacket packet;
    packet.data.assign(bytes.begin() + p + 7, bytes.begin() + p + length);
    // The format comes from the caller, not from the header, so it must match the fixture file.
    packet.sampleRate = rate;
    packet.sampleRateIndex = index;
    packet.channels = channels;
    packets.push_back(std::move(packet));
    p += length;
  }
  return packets;
}

// One picture the finished file must hold. The recorded frame stays 64x48, and expect() paints the
// shown part from its top left corner with black around it.
struct Picture {
  std::uint32_t width, height;
  std::uint8_t level;  // flat grey level of the frame, 0 (black), 128 or 255
  std::uint32_t shownWidth, shownHeight;  // the part of the recorded frame it covers
};

// Drives a real vl::Media whose decoder returns the pictures and times a test has queued.
// VL_SINK_WRITER_FAIL names the writer calls that are to fail. A test checks state and messages
// itself, while expect() only leaves a description of the file for the later check.
class Recording : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    // The variable belongs to the whole process, so a value left from before would make this
    // test's writer fail.
    SetEnvironmentVariableA("VL_SINK_WRITER_FAIL", nullptr);
    name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    dir = fs::current_path() / "recordings";
    fs::create_directories(dir);
    for (const auto& e : fs::directory_iterator(dir)) {
      // A match at position 0 means "starts with". The dot keeps files of another test whose name
      // merely begins with this one.
      if (e.path().filename().string().rfind(name + ".", 0) == 0) {
        fs::remove(e.path());
      }
    }
    destination = dir / (name + ".mp4");
    decoder = vltest::newScriptedDecoder();
    decoder->outputTypes = {nv12Type(64, 48)};
    // The test keeps its own reference to the same decoder, so it can queue pictures while Media
    // uses it.
    media = std::make_unique<vl::Media>(20, decoder);
    media->onFrame = [this] { ++frames; };
  }
  void TearDown() override {
    SetEnvironmentVariableA("VL_SINK_WRITER_FAIL", nullptr);
    // Media and the decoder go before CoUninitialize, since COM objects must not be released after
    // COM is shut down on this thread.
    media.reset();
    decoder.Reset();
    CoUninitialize();
  }

  // One decoded frame of the current coded size, flat grey (Y 16, 126 or 235).
  void frame(std::int64_t time, std::uint8_t level = 128, std::uint32_t w = 64,
             std::uint32_t h = 48) {
    // Limited-range luma runs from 16 to 235, so 126 becomes (126 - 16) * 255 / 219 = 128. Chroma
    // 128 is neutral, which makes the three colour channels equal.
    const std::uint8_t y = level == 0 ? 16 : level == 255 ? 235 : 126;
    // The picture has to be queued before decode() asks for output. The unit is a key frame
    // because Media drops units until it has seen one.
    decoder->queueFrame(flatNv12(w, h, y, 128, 128), time);
    media->decode(idrUnit(), time);
  }
  void audio(vl::AudioPacket packet, std::int64_t pts) {
    // The packet is a copy, so stamping it leaves the caller's list unchanged.
    packet.pts = pts;
    media->writeAudio(packet);
  }
  std::vector<fs::path> partials() const {
    std::vector<fs::path> found;
    // While recording, the data sits under the destination's name plus a GUID and .partial.mp4.
    // The finished name.mp4 does not match this pattern.
    const std::regex pattern(name + "\\.[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-"
                                    "[0-9A-F]{12}\\.partial\\.mp4");
    for (const auto& e : fs::directory_iterator(dir)) {
      if (std::regex_match(e.path().filename().string(), pattern)) {
        found.push_back(e.path());
      }
    }
    return found;
  }
  // What the Linux-side check must find in `file`.
  void expect(const fs::path& file, const std::vector<std::int64_t>& videoPts,
              const std::vector<Picture>& pictures, const std::string& audioLine,
              const std::vector<std::int64_t>& audioPts) {
    // Writes what should be found and compares nothing here. Times are relative to the first
    // recorded frame, in 100 ns units, and an empty audioLine means that no audio track is
    // described.
    std::ofstream out(dir / (name + ".expect"), std::ios::binary);
    out << "file " << file.filename().string() << "\n";
    out << "video rawvideo 64x48\nvideo pts";
    for (auto t : videoPts) out << " " << t;
    out << "\n";
    if (!audioLine.empty()) {
      out << "audio " << audioLine << "\naudio pts";
      for (auto t : audioPts) out << " " << t;
      out << "\n";
    }
    std::ofstream rgb(dir / (name + ".rgb"), std::ios::binary);
    for (const Picture& p : pictures) {
      for (std::uint32_t y = 0; y < 48; ++y) {
        for (std::uint32_t x = 0; x < 64; ++x) {
          const char v = static_cast<char>(x < p.shownWidth && y < p.shownHeight ? p.level : 0);
          // Three equal bytes make one grey RGB pixel, so a picture takes 64 * 48 * 3 = 9216
          // bytes.
          rgb << v << v << v;
        }
      }
    }
  }

  std::string name;
  fs::path dir, destination;
  vltest::ComPtr<vltest::ScriptedDecoder> decoder;
  std::unique_ptr<vl::Media> media;
  int frames = 0;
};

const Picture kGrey{64, 48, 128, 64, 48};

// Files of earlier runs would be checked again; each run starts with an empty folder.
const bool kFreshFolder = [] {
  // This runs during static initialisation, before the first test. The error_code overload reports
  // a failure without throwing, and an exception at this point would end the program.
  std::error_code ignored;
  fs::remove_all(fs::current_path() / "recordings", ignored);
  return true;
}();

TEST_F(Recording, VideoAndAudioFromTheFirstFrameOn) {
  const auto packets = adtsPackets("fixtures/tone48k.aac", 48000, 3, 2);
  ASSERT_GT(packets.size(), 10u);
  // A frame and an audio packet must arrive before a recording with audio can start. Both precede
  // the start, so neither is in the file.
  frame(1000000);
  audio(packets[0], 900000);
  media->startRecording(destination, true);
  EXPECT_TRUE(media->isRecording());
  ASSERT_EQ(partials().size(), 1u);
  EXPECT_FALSE(fs::exists(destination));
  audio(packets[1], 1100000);  // no frame written yet: dropped
  frame(2000000);              // recording time 0
  audio(packets[2], 1900000);  // before the first frame: dropped
  audio(packets[3], 2000000);
  frame(2500000);
  // A time that is not later than the last one written is moved to one unit after it: this frame
  // gets 500001 and the next, though earlier, 500002. No picture is lost and the times keep
  // rising.
  frame(2500000);              // repeated decoder time
  frame(2400000);              // backwards
  audio(packets[4], 2213333);
  audio(packets[5], 2213333);  // not later: dropped
  audio(packets[6], 2426666);
  frame(3000000);
  EXPECT_EQ(media->stopRecording(), destination);
  EXPECT_FALSE(media->isRecording());
  EXPECT_TRUE(partials().empty());
  EXPECT_TRUE(fs::exists(destination));
  // Packets 3, 4 and 6 remain, 213333 units apart: 1024 samples at 48 kHz. Extradata 1190 is 00010
  // 0011 0010 000 in bits: object type 2, rate index 3, two channels.
  expect(destination, {0, 500000, 500001, 500002, 1000000}, {kGrey, kGrey, kGrey, kGrey, kGrey},
         "aac 48000 2 extradata 1190", {0, 213333, 426666});
}

TEST_F(Recording, MonoAt24kHzAndAudioThatStartsLater) {
  const auto packets = adtsPackets("fixtures/tone24k.aac", 24000, 6, 1);
  ASSERT_GT(packets.size(), 4u);
  frame(0);
  audio(packets[0], 0);
  media->startRecording(destination, true);
  // Recording time counts from the first frame written, not from the start call or the frame at 0,
  // so this one becomes 0 and the audio below begins at 400000.
  frame(100000000);
  frame(100500000);
  audio(packets[1], 100400000);  // 400000 after the first frame
  audio(packets[2], 100826666);
  frame(101000000);
  media->stopRecording();
  expect(destination, {0, 500000, 1000000}, {kGrey, kGrey, kGrey}, "aac 24000 1 extradata 1308",
         {400000, 826666});
}

TEST_F(Recording, WithoutAudioOnlyVideoIsWritten) {
  const auto packets = adtsPackets("fixtures/tone48k.aac", 48000, 3, 2);
  frame(0);
  media->startRecording(destination, false);
  frame(500000, 255);
  audio(packets[0], 500000);
  frame(1000000, 0);
  audio(packets[1], 1000000);
  media->stopRecording();
  expect(destination, {0, 500000}, {{64, 48, 255, 64, 48}, {64, 48, 0, 64, 48}}, "", {});
  // The packets were still remembered: a recording with audio can start at once.
  media->startRecording(dir / (name + ".second.mp4"), true);
  media->stopRecording();
}

TEST_F(Recording, Refusals) {
  EXPECT_EQ(errorMessage([&] { media->startRecording(destination, false); }),
            "Wait for live video before recording");
  frame(0);
  EXPECT_EQ(errorMessage([&] { media->startRecording(destination, true); }),
            "Waiting for headset audio. Try again after audio arrives.");
  EXPECT_FALSE(media->isRecording());
  // Stopping while idle is no error and returns an empty path.
  EXPECT_EQ(media->stopRecording(), fs::path());
  media->startRecording(destination, false);
  // The refused second start must leave the first recording untouched, which the two frames below
  // confirm.
  EXPECT_EQ(errorMessage([&] { media->startRecording(dir / "other.mp4", false); }),
            "A recording is already active");
  EXPECT_TRUE(media->isRecording());
  frame(500000);
  frame(1000000);
  EXPECT_EQ(media->stopRecording(), destination);
  expect(destination, {0, 500000}, {kGrey, kGrey}, "", {});
}

TEST_F(Recording, FailedStartStepsLeaveItIdle) {
  const auto packets = adtsPackets("fixtures/tone48k.aac", 48000, 3, 2);
  frame(0);
  audio(packets[0], 0);
  struct Case {
    const char* call;
    const char* step;
  } cases[] = {{"create", "Create MP4 recording"},       {"addvideo", "Add recording video track"},
               {"setvideo", "Configure recording encoder"}, {"addaudio", "Add AAC track"},
               {"setaudio", "Configure AAC passthrough"},   {"begin", "Start MP4 recording"}};
  // The same Media is used throughout. A failed start that left something active would make the
  // next one report "A recording is already active" instead of its own step.
  for (const auto& c : cases) {
    SetEnvironmentVariableA("VL_SINK_WRITER_FAIL", c.call);
    EXPECT_EQ(errorMessage([&] { media->startRecording(destination, true); }),
              std::string(c.step) + " (0x80004005)");
    EXPECT_FALSE(media->isRecording()) << c.call;
  }
  SetEnvironmentVariableA("VL_SINK_WRITER_FAIL", nullptr);
  EXPECT_FALSE(fs::exists(destination));
}

// A failed write (a full disk) ends the recording only: the file is finished with what it has,
// the owner is told, and the picture goes on.
TEST_F(Recording, FailedVideoWriteEndsOnlyTheRecording) {
  std::vector<std::string> failures;
  media->onRecordingFailed = [&](const std::string& message) { failures.push_back(message); };
  frame(0);
  media->startRecording(destination, false);
  // Time 100 becomes 0 in the file, so the frame at 500100 is written at 500000.
  frame(100);
  frame(500100, 255);
  const int before = frames;
  SetEnvironmentVariableA("VL_SINK_WRITER_FAIL", "writevideo");
  frame(1000100, 0);
  // The frame whose write failed is still shown: it is counted and becomes the snapshot.
  EXPECT_EQ(frames, before + 1);
  EXPECT_EQ(media->snapshot().time, 1000100);
  EXPECT_FALSE(media->isRecording());
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0], "Recording stopped: Write recording video (0x80004005). What was recorded until then "
                         "is saved as " + name + ".mp4");
  frame(1500100);  // still failing, but nothing records now
  SetEnvironmentVariableA("VL_SINK_WRITER_FAIL", nullptr);
  frame(2000100);
  EXPECT_EQ(frames, before + 3);
  EXPECT_EQ(failures.size(), 1u);
  // The failure has already finished the file and moved it to its destination, so there is nothing
  // left to stop.
  EXPECT_EQ(media->stopRecording(), fs::path());
  EXPECT_TRUE(partials().empty());
  expect(destination, {0, 500000}, {kGrey, {64, 48, 255, 64, 48}}, "", {});
}

// When the writer cannot even be finished, the message names the file that holds the data, and
// a new recording starts as usual.
TEST_F(Recording, FailedAudioWriteThatCannotBeFinalisedNamesTheRecoveryFile) {
  const auto packets = adtsPackets("fixtures/tone48k.aac", 48000, 3, 2);
  std::vector<std::string> failures;
  media->onRecordingFailed = [&](const std::string& message) { failures.push_back(message); };
  frame(0);
  audio(packets[0], 0);
  media->startRecording(destination, true);
  frame(100);
  ASSERT_EQ(partials().size(), 1u);
  // The GUID in the name cannot be predicted, so the path is taken while the file is the only
  // partial one.
  const fs::path partial = partials()[0];
  // Two calls fail here: the audio write ends the recording, and finishing the file then fails as
  // well, so the message carries both errors.
  SetEnvironmentVariableA("VL_SINK_WRITER_FAIL", "writeaudio,finalize");
  audio(packets[1], 100);
  EXPECT_FALSE(media->isRecording());
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0], "Recording stopped: Write recording audio (0x80004005). Finalize recording; recovery "
                         "file: " + vl::toUtf8(partial.wstring()) + " (0x80004005)");
  EXPECT_TRUE(fs::exists(partial));
  EXPECT_FALSE(fs::exists(destination));
  SetEnvironmentVariableA("VL_SINK_WRITER_FAIL", nullptr);
  frame(500100);
  EXPECT_EQ(media->snapshot().time, 500100);
  // This start needs no new audio first, because the packets seen earlier still count.
  media->startRecording(destination, true);
  frame(1000100);
  audio(packets[2], 1000100);
  frame(1500100);
  EXPECT_EQ(media->stopRecording(), destination);
  EXPECT_EQ(failures.size(), 1u);
  fs::remove(partial);
  expect(destination, {0, 500000}, {kGrey, kGrey}, "aac 48000 2 extradata 1190", {0});
}

// The window reads the latest frame and the recording state on every tick and paint: none of
// that waits for a decode that is under way.
TEST_F(Recording, ReadersDoNotWaitForADecode) {
  frame(0);
  media->startRecording(destination, false);
  HANDLE entered = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::atomic<bool> releasedInTime{true};
  // The hook holds the decoding thread inside decode() until the readers below are done. If one of
  // them waited for the decode, this thread could not reach SetEvent; the hook would then give up
  // after 10 seconds and clear releasedInTime, so the test fails instead of hanging.
  decoder->beforeOutput = [&] {
    SetEvent(entered);
    if (WaitForSingleObject(release, 10000) != WAIT_OBJECT_0) releasedInTime = false;
  };
  std::thread decoding([&] {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    frame(500000, 255);
    CoUninitialize();
  });
  ASSERT_EQ(WaitForSingleObject(entered, 10000), WAIT_OBJECT_0);
  // The decoding thread holds the decoder now, inside its drain.
  EXPECT_TRUE(media->hasFrame());
  EXPECT_TRUE(media->isRecording());
  const vl::FrameSnapshot during = media->snapshot();
  SetEvent(release);
  decoding.join();
  // The hook refers to locals of this test, and the decoder lives on until TearDown.
  decoder->beforeOutput = nullptr;
  EXPECT_TRUE(releasedInTime) << "a reader waited for the decode";
  // The snapshot taken during the decode is the complete previous frame, not the one under way.
  EXPECT_EQ(during.time, 0);
  EXPECT_EQ(during.bgra.size(), 64u * 48 * 4);
  EXPECT_EQ(media->snapshot().time, 500000);
  EXPECT_EQ(media->stopRecording(), destination);
  CloseHandle(entered);
  CloseHandle(release);
  expect(destination, {0}, {{64, 48, 255, 64, 48}}, "", {});
}

TEST_F(Recording, FinalizeFailureNamesTheRecoveryFile) {
  frame(0);
  media->startRecording(destination, false);
  frame(500000);
  ASSERT_EQ(partials().size(), 1u);
  const fs::path partial = partials()[0];
  SetEnvironmentVariableA("VL_SINK_WRITER_FAIL", "finalize");
  // The stop throws, yet the recording counts as ended and the data stays under its temporary
  // name. No expect() follows, as the file was not finalised.
  EXPECT_EQ(errorMessage([&] { media->stopRecording(); }),
            "Finalize recording; recovery file: " + vl::toUtf8(partial.wstring()) +
                " (0x80004005)");
  EXPECT_FALSE(media->isRecording());
  EXPECT_TRUE(fs::exists(partial));
  EXPECT_FALSE(fs::exists(destination));
}

TEST_F(Recording, LockedDestinationKeepsTheFinishedFileUnderItsTemporaryName) {
  frame(0);
  media->startRecording(destination, false);
  frame(500000);
  frame(1000000);
  // The handle does not share delete access, so the finished file cannot replace the destination
  // while it is open. Finalising has already worked by then, which is why the partial file can be
  // described as a complete recording.
  HANDLE held = CreateFileW(destination.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                            nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  const fs::path partial = partials().at(0);
  EXPECT_EQ(errorMessage([&] { media->stopRecording(); }),
            "Could not move finished recording. Recover it at " + vl::toUtf8(partial.wstring()));
  CloseHandle(held);
  EXPECT_FALSE(media->isRecording());
  EXPECT_TRUE(fs::exists(partial));
  expect(partial, {0, 500000}, {kGrey, kGrey}, "", {});
}

TEST_F(Recording, ReplacesAnExistingFile) {
  // The temporary stream closes at the end of this statement, so no open handle blocks the
  // replacement.
  std::ofstream(destination, std::ios::binary) << "not a recording";
  frame(0);
  media->startRecording(destination, false);
  frame(500000);
  frame(1000000);
  EXPECT_EQ(media->stopRecording(), destination);
  // More than one raw picture of 9216 bytes, which the 15 bytes of old text cannot reach.
  EXPECT_GT(fs::file_size(destination), 64u * 48 * 3);
  expect(destination, {0, 500000}, {kGrey, kGrey}, "", {});
}

TEST_F(Recording, PictureSizeChangeIsFittedIntoTheRecordedSize) {
  frame(0);
  media->startRecording(destination, false);
  frame(500000);
  // The change is queued ahead of the picture, so the decoder announces the new size before it
  // hands out a frame of that size.
  decoder->queueStreamChange({nv12Type(32, 16)});
  frame(1000000, 255, 32, 16);
  EXPECT_EQ(media->snapshot().width, 32);
  decoder->queueStreamChange({nv12Type(96, 64)});
  frame(1500000, 255, 96, 64);
  EXPECT_EQ(media->snapshot().width, 96);
  EXPECT_EQ(media->stopRecording(), destination);
  // The snapshot follows the new size but the file keeps 64x48. The picture is not scaled: 32x16
  // sits in the top left corner on black, and 96x64 is cut to its first 64 columns and 48 rows.
  expect(destination, {0, 500000, 1000000},
         {kGrey, {32, 16, 255, 32, 16}, {96, 64, 255, 64, 48}}, "", {});
}

}  // namespace
