// The Windows H.264 decoder behind vl::Media, fed with access units of an ffmpeg-made stream
// (640x480, baseline, a key frame every 10 frames, 30 frames), checked against ffmpeg's own
// decode of the same file.
#include <gtest/gtest.h>
#include <objbase.h>

#include <cstdlib>
#include <memory>

#include "annexb_units.h"
#include "native/media/key_frame.h"
#include "native/media/media.h"
#include "native/media/nv12_convert.h"
#include "native/media/ts_demuxer.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kFrames = 30;
constexpr std::int64_t kDuration = 333333;  // 100 ns at 30 fps

class MediaDecode : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    units = vltest::accessUnits(vltest::readBytes("fixtures/clip640.h264"));
    reference = vltest::readBytes("fixtures/clip640.nv12");
    ASSERT_EQ(units.size(), static_cast<std::size_t>(kFrames));
    ASSERT_EQ(reference.size(), static_cast<std::size_t>(kWidth * kHeight * 3 / 2 * kFrames));
    media = std::make_unique<vl::Media>(30);
    media->onFrame = [this] { ++frames; };
  }
  void TearDown() override {
    media.reset();
    CoUninitialize();
  }

  // ffmpeg's decode of frame `index`, converted as the decoder's output is.
  std::vector<std::uint8_t> expectedFrame(std::size_t index) const {
    vl::Nv12Layout layout;
    layout.width = kWidth;
    layout.height = kHeight;
    layout.codedHeight = kHeight;
    layout.stride = kWidth;
    std::vector<std::uint8_t> bgra(kWidth * kHeight * 4);
    vl::convertNv12ToBgra(reference.data() + index * kWidth * kHeight * 3 / 2, layout,
                          vl::ColourMatrix::Bt601, bgra.data());
    return bgra;
  }

  void feed(std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) {
      media->decode(units[i], static_cast<std::int64_t>(i) * kDuration);
    }
  }

  std::vector<std::vector<std::uint8_t>> units;
  std::vector<std::uint8_t> reference;
  std::unique_ptr<vl::Media> media;
  int frames = 0;
};

void expectClose(const std::vector<std::uint8_t>& got, const std::vector<std::uint8_t>& want) {
  ASSERT_EQ(got.size(), want.size());
  std::size_t maxDiff = 0;
  std::uint64_t sum = 0;
  for (std::size_t i = 0; i < got.size(); ++i) {
    const std::size_t d = got[i] > want[i] ? got[i] - want[i] : want[i] - got[i];
    maxDiff = std::max(maxDiff, d);
    sum += d;
  }
  EXPECT_LE(maxDiff, 2u);
  EXPECT_LT(static_cast<double>(sum) / got.size(), 0.5);
}

TEST_F(MediaDecode, FramesMatchFfmpegsDecode) {
  EXPECT_FALSE(media->hasFrame());
  const vl::FrameSnapshot empty = media->snapshot();
  EXPECT_EQ(empty.width, 0);
  EXPECT_EQ(empty.height, 0);
  EXPECT_TRUE(empty.bgra.empty());

  feed(0, kFrames);
  media->finishInput();
  // Decoders may hold a frame or two back (Wine's drain releases nothing).
  EXPECT_GE(frames, kFrames - 2);
  ASSERT_TRUE(media->hasFrame());
  const vl::FrameSnapshot frame = media->snapshot();
  EXPECT_EQ(frame.width, kWidth);
  EXPECT_EQ(frame.height, kHeight);
  ASSERT_EQ(frame.time % kDuration, 0);
  const std::size_t index = static_cast<std::size_t>(frame.time / kDuration);
  ASSERT_LT(index, static_cast<std::size_t>(kFrames));
  expectClose(frame.bgra, expectedFrame(index));
  for (std::size_t i = 3; i < frame.bgra.size(); i += 4) {
    ASSERT_EQ(frame.bgra[i], 255);
  }
}

TEST_F(MediaDecode, UnitsBeforeTheFirstKeyFrameAreDropped) {
  ASSERT_TRUE(vl::hasIdrSlice(units[0].data(), units[0].size()));
  ASSERT_FALSE(vl::hasIdrSlice(units[1].data(), units[1].size()));
  ASSERT_TRUE(vl::hasIdrSlice(units[10].data(), units[10].size()));
  // Units 1..9 need unit 0; a decoder fed them would fail or show garbage.
  feed(1, 10);
  EXPECT_EQ(frames, 0);
  EXPECT_FALSE(media->hasFrame());
  feed(10, 20);
  EXPECT_GE(frames, 8);
  const vl::FrameSnapshot frame = media->snapshot();
  const std::size_t index = static_cast<std::size_t>(frame.time / kDuration);
  EXPECT_GE(index, 10u);
  expectClose(frame.bgra, expectedFrame(index));
}

TEST_F(MediaDecode, ResyncWaitsForTheNextKeyFrame) {
  feed(0, 5);
  const int before = frames;
  EXPECT_GE(before, 3);
  media->resync();
  feed(5, 10);  // no key frame among these
  EXPECT_EQ(frames, before);
  feed(10, 20);
  EXPECT_GE(frames, before + 8);
  const vl::FrameSnapshot frame = media->snapshot();
  const std::size_t index = static_cast<std::size_t>(frame.time / kDuration);
  EXPECT_GE(index, 10u);
  expectClose(frame.bgra, expectedFrame(index));
}

TEST_F(MediaDecode, NegativeTimeBecomesZero) {
  // Frames leave in order, one per input once the decoder's delay is filled: the first frame
  // seen is unit 0's, fed with a negative time.
  std::size_t next = 0;
  while (frames == 0 && next < 5) {
    media->decode(units[next], next == 0 ? -5 : static_cast<std::int64_t>(next) * kDuration);
    ++next;
  }
  ASSERT_EQ(frames, 1);
  EXPECT_EQ(media->snapshot().time, 0);
}

TEST(MediaDecodeTs, AnMpegTsStreamThroughTheDemultiplexerMatchesFfmpeg) {
  ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
  const auto ts = vltest::readBytes("fixtures/selftest40.ts");
  const auto reference = vltest::readBytes("fixtures/selftest40.nv12");
  constexpr int w = 320, h = 240, frameBytes = w * h * 3 / 2;
  ASSERT_EQ(reference.size(), static_cast<std::size_t>(frameBytes) * 40);
  {
    vl::Media media(20);
    vl::TsDemuxer demuxer;
    int frames = 0;
    media.onFrame = [&] { ++frames; };
    demuxer.onVideo = [&](const std::vector<std::uint8_t>& unit, std::int64_t pts) {
      media.decode(unit, pts);
    };
    demuxer.onVideoReset = [&] { media.resync(); };
    for (std::size_t at = 0; at < ts.size(); at += 1316) {
      demuxer.feed(ts.data() + at, std::min<std::size_t>(1316, ts.size() - at));
    }
    demuxer.finish();
    media.finishInput();
    ASSERT_GE(frames, 38);
    // Frames leave in order from the first (a key frame): the latest is number frames - 1.
    const vl::FrameSnapshot frame = media.snapshot();
    EXPECT_EQ(frame.width, w);
    EXPECT_EQ(frame.height, h);
    vl::Nv12Layout layout;
    layout.width = w;
    layout.height = h;
    layout.codedHeight = h;
    layout.stride = w;
    std::vector<std::uint8_t> expected(w * h * 4);
    vl::convertNv12ToBgra(reference.data() + static_cast<std::size_t>(frames - 1) * frameBytes,
                          layout, vl::ColourMatrix::Bt601, expected.data());
    expectClose(frame.bgra, expected);
  }
  CoUninitialize();
}

}  // namespace
