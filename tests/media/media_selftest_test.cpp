// The media self-test on ffmpeg-made MPEG-TS files, with the stand-in MP4 sink writer. The
// decoder's own frame count (decoders hold back a different number of frames at the end) is
// taken from a plain decode of the same file.
#include <gtest/gtest.h>
#include <objbase.h>
#include <wincodec.h>
#include <wrl/client.h>

#include <filesystem>
#include <fstream>
#include <cstdio>
#include <sstream>

#include "annexb_units.h"
#include "native/media/media.h"
#include "native/media/media_test.h"
#include "native/media/ts_demuxer.h"

namespace fs = std::filesystem;
using Microsoft::WRL::ComPtr;

namespace {

struct Decoded {
  int frames = 0;
  int audio = 0;
  vl::FrameSnapshot last;
};

// Plays a file straight through demuxer and decoder to get reference numbers for the self-test.
// Audio packets are counted, not decoded. Media is declared before the demuxer and so outlives it,
// as the demuxer's callback refers to it.
Decoded decodeFile(const fs::path& path) {
  Decoded d;
  vl::Media media(20);
  vl::TsDemuxer demuxer;
  media.onFrame = [&] { ++d.frames; };
  demuxer.onVideo = [&](const std::vector<std::uint8_t>& unit, std::int64_t pts) {
    media.decode(unit, pts);
  };
  demuxer.onAudio = [&](const vl::AudioPacket&) { ++d.audio; };
  const auto bytes = vltest::readBytes(path.string());
  demuxer.feed(bytes.data(), bytes.size());
  // The demuxer is finished first, so any unit it hands out at this point still reaches the
  // decoder before finishInput() drains it. Swapped, such a unit would come after the end of the
  // stream.
  demuxer.finish();
  media.finishInput();
  d.last = media.snapshot();
  return d;
}

// Reads the file's pixels as they are, without format conversion, so the PNG has to hold 32 bits
// per pixel. If it can't be opened the result is empty and width and height keep the caller's
// values.
std::vector<std::uint8_t> pngPixels(const fs::path& path, UINT& width, UINT& height) {
  ComPtr<IWICImagingFactory> factory;
  CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&factory));
  ComPtr<IWICBitmapDecoder> decoder;
  ComPtr<IWICBitmapFrameDecode> frame;
  if (FAILED(factory->CreateDecoderFromFilename(path.c_str(), nullptr, GENERIC_READ,
                                                WICDecodeMetadataCacheOnDemand, &decoder)) ||
      FAILED(decoder->GetFrame(0, &frame))) {
    return {};
  }
  frame->GetSize(&width, &height);
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4);
  frame->CopyPixels(nullptr, width * 4, static_cast<UINT>(pixels.size()), pixels.data());
  return pixels;
}

// Only the exception text counts here; the return value of mediaTest() is dropped. An empty string
// means that it did not throw.
std::string failure(const fs::path& input, const fs::path& output) {
  try {
    vl::mediaTest(input, output);
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "";
}

std::string readText(const fs::path& path) {
  // Binary mode leaves line ends untranslated, so the report is compared byte for byte.
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class MediaSelfTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    // The variable belongs to the whole process, so a failure asked for by another test is cleared
    // before this one starts.
    SetEnvironmentVariableA("VL_SINK_WRITER_FAIL", nullptr);
    name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    dir = fs::current_path() / "selftest" / name;
    // Files from an earlier run would upset the checks on which files exist.
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { CoUninitialize(); }
  // For the Linux-side check of the MP4 (its frames depend on the decoder: only their order).
  void expectRecording(const fs::path& mp4) {
    // The note goes beside the test's folder, not into it, so it can't appear in a listing of that
    // folder. In the AudioSpecificConfig 1190 the first 5 bits are 2 (AAC LC), the next 4 are 3
    // (48000 Hz) and the next 4 are 2 (channels).
    std::ofstream(dir.parent_path() / (name + ".expect"), std::ios::binary)
        << "file " << name << "/" << mp4.filename().string() << "\n"
        << "video rawvideo 320x240\nvideo pts increasing-from-0\n"
        << "audio aac 48000 2 extradata 1190\naudio pts increasing\n";
  }
  std::string name;
  fs::path dir;
};

TEST_F(MediaSelfTest, WritesRecordingPictureAndReport) {
  const fs::path out = dir / "out.mp4";
  ASSERT_EQ(vl::mediaTest("fixtures/selftest40.ts", out), 0);
  const Decoded reference = decodeFile("fixtures/selftest40.ts");
  // The file has 40 frames; up to two may be held back by the decoder at the end. These checks
  // also keep two empty results from passing as equal.
  ASSERT_GE(reference.frames, 38);
  ASSERT_GT(reference.audio, 40);
  EXPECT_EQ(readText(dir / "out.mp4.txt"), "frames=" + std::to_string(reference.frames) +
                                               " audio=" + std::to_string(reference.audio) +
                                               " size=" + std::to_string(fs::file_size(out)) +
                                               "\n");
  UINT width = 0, height = 0;
  const auto pixels = pngPixels(dir / "out.mp4.png", width, height);
  EXPECT_EQ(width, 320u);
  EXPECT_EQ(height, 240u);
  // The saved picture must equal the last decoded frame in every byte, alpha included.
  EXPECT_TRUE(pixels == reference.last.bgra);
  // Only the three files: the recording's temporary file was moved into place.
  std::vector<std::string> files;
  for (const auto& e : fs::directory_iterator(dir)) files.push_back(e.path().filename().string());
  // A directory iterator gives no fixed order.
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"out.mp4", "out.mp4.png", "out.mp4.txt"}));
  expectRecording(out);
}

TEST_F(MediaSelfTest, NeedsTwentyDecodedFrames) {
  // 19 and 20 access units: a decoder that holds frames back at the end gives fewer frames;
  // whatever it gives, fewer than 20 must fail and 20 must pass.
  EXPECT_LT(decodeFile("fixtures/selftest19.ts").frames, 20);
  for (const char* file : {"fixtures/selftest19.ts", "fixtures/selftest20.ts"}) {
    const Decoded reference = decodeFile(file);
    std::printf("%s: %d frames decoded\n", file, reference.frames);
    const fs::path out = dir / (fs::path(file).stem().string() + ".mp4");
    const std::string error = failure(file, out);
    // The branch follows the measured count, not the file name: if a decoder gives only 19 frames
    // for the 20-unit file, the error is the right outcome there too.
    if (reference.frames < 20) {
      EXPECT_EQ(error, "Media test did not decode enough frames/audio") << file;
      EXPECT_FALSE(fs::exists(dir / (out.filename().string() + ".txt")));
    } else {
      EXPECT_EQ(error, "") << file;
      // The space after the number ends it, so "frames=20 " does not match a report of 200 frames.
      EXPECT_EQ(readText(dir / (out.filename().string() + ".txt")).rfind(
                    "frames=" + std::to_string(reference.frames) + " ", 0),
                0u);
    }
  }
}

TEST_F(MediaSelfTest, FailsWithoutEnoughToRecord) {
  struct Case {
    const char* input;
    bool decodesMany;
  } cases[] = {
      {"fixtures/selftest-silent.ts", true},  // 40 frames but no audio: never records
      {"fixtures/selftest10.ts", false},      // audio, but the recording never starts
      {"fixtures/missing.ts", false},
  };
  for (const auto& c : cases) {
    if (c.decodesMany) {
      // Shows that the silent file has plenty of pictures, so its failure comes from the missing
      // audio.
      EXPECT_GE(decodeFile(c.input).frames, 38);
    }
    const fs::path out = dir / "out.mp4";
    // A missing input gives the same message as one with too little content, not a file error of
    // its own.
    EXPECT_EQ(failure(c.input, out), "Media test did not decode enough frames/audio") << c.input;
    EXPECT_FALSE(fs::exists(out)) << c.input;
    EXPECT_FALSE(fs::exists(dir / "out.mp4.txt")) << c.input;
  }
}

// Cuts a file inside its last 188-byte transport packet and expects the same counts as for a file
// that ends at the packet before.
TEST_F(MediaSelfTest, AnIncompleteLastPacketIsAllThatIsLost) {
  auto bytes = vltest::readBytes("fixtures/selftest40.ts");
  ASSERT_EQ(bytes.size() % 188, 0u);
  // Taking off 100 bytes leaves 88 of the last packet.
  bytes.resize(bytes.size() - 100);
  const fs::path cut = dir / "cut.ts";
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before anything reads it.
  std::ofstream(cut, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                             static_cast<std::streamsize>(bytes.size()));
  // Integer division drops the 88 leftover bytes and keeps only whole packets.
  bytes.resize(bytes.size() / 188 * 188);
  const fs::path whole = dir / "whole.ts";
  std::ofstream(whole, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                               static_cast<std::streamsize>(bytes.size()));
  const fs::path out = dir / "cut.mp4";
  ASSERT_EQ(vl::mediaTest(cut, out), 0);
  const Decoded reference = decodeFile(whole);
  // The comparison stops after the audio count, as the size of the recording is not known from a
  // plain decode.
  EXPECT_EQ(readText(dir / "cut.mp4.txt").rfind("frames=" + std::to_string(reference.frames) +
                                                    " audio=" + std::to_string(reference.audio) +
                                                    " ",
                                                0),
            0u);
  expectRecording(out);
}

TEST_F(MediaSelfTest, RecordingFailureLeavesItsError) {
  SetEnvironmentVariableA("VL_SINK_WRITER_FAIL", "create");
  // The code is E_FAIL; the message has to name the step that failed and reach the caller
  // unchanged.
  EXPECT_EQ(failure("fixtures/selftest40.ts", dir / "out.mp4"), "Create MP4 recording (0x80004005)");
  SetEnvironmentVariableA("VL_SINK_WRITER_FAIL", nullptr);
}

// Runs once during static initialisation, before any test. It also removes .expect notes of
// earlier runs, which lie outside the folders that SetUp() empties. The error_code overload is
// used because an exception at this stage would end the program.
const bool kFreshFolder = [] {
  std::error_code ignored;
  fs::remove_all(fs::current_path() / "selftest", ignored);
  return true;
}();

}  // namespace
