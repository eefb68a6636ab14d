// vl::Media's decoding path against a scripted decoder: output type choice, crop, stride and
// colour matrix, stream changes, the layout checks, the drain bound and Wine's input rule.
#include <gtest/gtest.h>
#include <objbase.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "native/media/media.h"
#include "scripted_decoder.h"

namespace {

using vltest::flatNv12;
using vltest::idrUnit;
using vltest::nv12Type;
using vltest::pUnit;

// Runs vl::Media against a decoder that plays back a queue of frames, stream changes and failures,
// and checks what comes out. A test sets the decoder's fields, calls start() to build the Media
// over it, queues output and feeds access units, then compares the snapshot, the frame count or
// the calls the decoder recorded. The fixture shares the decoder with the Media, so a test can
// change the script between two decodes. decodeError() turns a thrown runtime_error into its text
// and gives an empty string when nothing is thrown.
std::string decodeError(vl::Media& media, const std::vector<std::uint8_t>& unit) {
  try {
    media.decode(unit, 0);
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "";
}

void setAperture(IMFMediaType* type, const GUID& key, std::int16_t x, std::int16_t y, LONG cx,
                 LONG cy) {
  // Value-initialised so that the fractional parts of both offsets are zero; only whole pixels are
  // set below.
  MFVideoArea area{};
  area.OffsetX.value = x;
  area.OffsetY.value = y;
  area.Area.cx = cx;
  area.Area.cy = cy;
  type->SetBlob(key, reinterpret_cast<const UINT8*>(&area), sizeof area);
}

class MediaScripted : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    decoder = vltest::newScriptedDecoder();
    // The unsuitable YUY2 type sits at index 0, so a choice made without looking at the subtype
    // would show up.
    decoder->outputTypes = {vltest::videoType(MFVideoFormat_YUY2), nv12Type(64, 48)};
  }
  // Separate from SetUp so a test can adjust the decoder before the Media constructor sees it. A
  // repeated call builds the new Media before the old one is destroyed, and frames is not reset.
  void start() {
    media = std::make_unique<vl::Media>(20, decoder);
    media->onFrame = [this] { ++frames; };
  }
  // The order matters: the Media's destructor still sends a message to the decoder, and both must
  // be gone before COM is shut down.
  void TearDown() override {
    media.reset();
    decoder.Reset();
    CoUninitialize();
  }
  vltest::ComPtr<vltest::ScriptedDecoder> decoder;
  std::unique_ptr<vl::Media> media;
  int frames = 0;
};

TEST_F(MediaScripted, ChoosesTheFirstNv12TypeAndCarriesTheFrameTime) {
  start();
  EXPECT_FALSE(media->hasFrame());
  decoder->queueFrame(flatNv12(64, 48, 235, 128, 128), 12345);
  media->decode(idrUnit(), 500);
  ASSERT_TRUE(decoder->currentOutput);
  GUID subtype{};
  decoder->currentOutput->GetGUID(MF_MT_SUBTYPE, &subtype);
  EXPECT_TRUE(subtype == MFVideoFormat_NV12);
  EXPECT_EQ(frames, 1);
  const vl::FrameSnapshot f = media->snapshot();
  EXPECT_EQ(f.width, 64);
  EXPECT_EQ(f.height, 48);
  EXPECT_EQ(f.time, 12345);
  // Y 235 with neutral chroma is full white, and alpha is 255 too, so all 12288 bytes are equal.
  // The time checked above is the output sample's 12345, not the input's 500.
  EXPECT_EQ(f.bgra, std::vector<std::uint8_t>(64 * 48 * 4, 255));
  EXPECT_EQ(decoder->inputTimes, std::vector<LONGLONG>{500});
}

TEST_F(MediaScripted, KeyFrameGateAndResync) {
  start();
  // No IDR has been seen yet, so this unit must be dropped before it reaches ProcessInput.
  media->decode(pUnit(), 100);
  EXPECT_TRUE(decoder->inputTimes.empty());
  media->decode(idrUnit(), -7);  // a negative time goes in as 0
  media->decode(pUnit(), 200);
  EXPECT_EQ(decoder->inputTimes, (std::vector<LONGLONG>{0, 200}));
  EXPECT_EQ(decoder->inputCleanPoints, (std::vector<bool>{true, false}));
  // The resync flushes the decoder and closes the gate again: the P unit at 300 is dropped,
  // leaving two recorded inputs, and the IDR at 400 reopens it.
  media->resync();
  EXPECT_EQ(decoder->messages.back(), static_cast<DWORD>(MFT_MESSAGE_COMMAND_FLUSH));
  media->decode(pUnit(), 300);
  EXPECT_EQ(decoder->inputTimes.size(), 2u);
  media->decode(idrUnit(), 400);
  EXPECT_EQ(decoder->inputTimes.back(), 400);
}

// The decoder answers MF_E_TRANSFORM_TYPE_NOT_SET until an output type is set. It records only
// accepted inputs, so a single entry of 900 shows that the same unit was submitted again and taken
// once.
TEST_F(MediaScripted, InputRefusedBeforeAnOutputTypeIsRetriedWithNv12) {
  decoder->needsOutputTypeFirst = true;
  start();
  decoder->queueFrame(flatNv12(64, 48, 16, 128, 128), 0);
  media->decode(idrUnit(), 900);
  EXPECT_EQ(decoder->inputTimes, std::vector<LONGLONG>{900});
  EXPECT_EQ(frames, 1);
}

TEST_F(MediaScripted, InputNotAcceptedIsRetriedAfterADrain) {
  start();
  decoder->notAcceptingCount = 1;
  decoder->queueFrame(flatNv12(64, 48, 16, 128, 128), 0);
  media->decode(idrUnit(), 900);
  EXPECT_EQ(decoder->inputTimes, std::vector<LONGLONG>{900});
  EXPECT_EQ(frames, 1);
  // Each refusal lowers the count by one, so 1 fails the first attempt and lets the retry pass,
  // while 2 fails both.
  decoder->notAcceptingCount = 2;  // still refused after the drain: an error
  const std::string error = decodeError(*media, idrUnit());
  // Searching backwards from position 0 makes this a prefix test; 0xc00d36b5 is MF_E_NOTACCEPTING,
  // and text after it is not checked.
  EXPECT_EQ(error.rfind("Decode video input (0xc00d36b5)", 0), 0u) << error;
}

TEST_F(MediaScripted, StreamChangeSwitchesTheSizeFromTheNextFrame) {
  start();
  decoder->queueFrame(flatNv12(64, 48, 16, 128, 128), 0);
  // The change replaces the offered types and clears the current one, so a new type must be chosen
  // within the same decode call before the second frame is read.
  decoder->queueStreamChange({nv12Type(32, 16)});
  decoder->queueFrame(flatNv12(32, 16, 235, 128, 128), 1);
  media->decode(idrUnit(), 0);
  EXPECT_EQ(frames, 2);
  const vl::FrameSnapshot f = media->snapshot();
  EXPECT_EQ(f.width, 32);
  EXPECT_EQ(f.height, 16);
  EXPECT_EQ(f.bgra, std::vector<std::uint8_t>(32 * 16 * 4, 255));
}

TEST_F(MediaScripted, DisplayApertureCropsTheCodedPicture) {
  auto type = nv12Type(1920, 1088);
  setAperture(type.Get(), MF_MT_MINIMUM_DISPLAY_APERTURE, 0, 0, 1920, 1080);
  decoder->outputTypes = {type};
  start();
  // Rows 1080 to 1087 are black, the visible ones white: the crop must not show black.
  auto nv12 = flatNv12(1920, 1088, 235, 128, 128);
  // Chroma still starts after coded row 1087. Locating it by the visible height would read these
  // 16s as chroma and tint the picture.
  std::fill(nv12.begin() + 1920 * 1080, nv12.begin() + 1920 * 1088, 16);
  decoder->queueFrame(nv12, 0);
  media->decode(idrUnit(), 0);
  const vl::FrameSnapshot f = media->snapshot();
  EXPECT_EQ(f.width, 1920);
  EXPECT_EQ(f.height, 1080);
  EXPECT_EQ(f.bgra, std::vector<std::uint8_t>(1920 * 1080 * 4, 255));
}

TEST_F(MediaScripted, ApertureRules) {
  // An aperture counts only if it is non-empty and lies inside the coded size; otherwise the full
  // 64x48 is shown. In the second case 8 + 60 = 68 exceeds 64, while the geometric one just fits
  // with 2 + 62 = 64 and 2 + 46 = 48.
  struct Case {
    const GUID* minimum;  // which attribute carries it (null: none)
    std::int16_t x, y;
    LONG cx, cy;
    const GUID* geometric;
    int width, height;
  } cases[] = {
      {&MF_MT_MINIMUM_DISPLAY_APERTURE, 0, 0, 60, 40, nullptr, 60, 40},
      {&MF_MT_MINIMUM_DISPLAY_APERTURE, 8, 4, 60, 40, nullptr, 64, 48},  // does not fit
      {nullptr, 0, 0, 0, 0, &MF_MT_GEOMETRIC_APERTURE, 62, 46},         // geometric fallback
      {&MF_MT_MINIMUM_DISPLAY_APERTURE, 2, 2, 0, 40, nullptr, 64, 48},   // empty area
  };
  for (const auto& c : cases) {
    // A fresh decoder for each case. The previous one lives on through the old Media's reference
    // until start() replaces that Media.
    decoder = vltest::newScriptedDecoder();
    auto type = nv12Type(64, 48);
    if (c.minimum) {
      setAperture(type.Get(), *c.minimum, c.x, c.y, c.cx, c.cy);
    }
    if (c.geometric) {
      setAperture(type.Get(), *c.geometric, 2, 2, 62, 46);
    }
    decoder->outputTypes = {type};
    start();
    decoder->queueFrame(flatNv12(64, 48, 16, 128, 128), 0);
    media->decode(idrUnit(), 0);
    const vl::FrameSnapshot f = media->snapshot();
    EXPECT_EQ(f.width, c.width);
    EXPECT_EQ(f.height, c.height);
  }
}

TEST_F(MediaScripted, TheTypesColourMatrixOverridesTheWidthRule) {
  // Y 81, U 90, V 240: green is 0 with BT.601 and 24 with BT.709.
  for (UINT32 matrix : {0u, 1u, 2u}) {
    decoder = vltest::newScriptedDecoder();
    auto type = nv12Type(64, 48);
    if (matrix != 0) {
      // For 0 the attribute stays absent and the width rule decides, which gives BT.601 for 64
      // pixels.
      type->SetUINT32(MF_MT_YUV_MATRIX, matrix);
    }
    decoder->outputTypes = {type};
    start();
    decoder->queueFrame(flatNv12(64, 48, 81, 90, 240), 0);
    media->decode(idrUnit(), 0);
    // Byte 1 is the first pixel's green. BT.601 gives about 75.7 + 14.9 - 91.1, just below zero
    // and clamped to 0; BT.709 gives about 75.7 + 8.1 - 59.7 = 24.
    EXPECT_EQ(media->snapshot().bgra[1], matrix == 1 ? 24 : 0) << matrix;
  }
}

TEST_F(MediaScripted, BadLayoutsThrowAndKeepThePreviousFrame) {
  // Each row breaks one rule while the rest holds: apart from the short buffer, 4608 bytes are
  // enough for the stated stride and height. In the last row the 56-pixel crop alone would fit in
  // a stride of 62, but 8 + 56 = 64 does not.
  struct Case {
    const char* what;
    UINT32 codedWidth, codedHeight;
    std::int32_t stride;   // MF_MT_DEFAULT_STRIDE, 0 = absent
    std::size_t bytes;     // size of the decoded buffer
    bool aperture;         // 56x40 at (8, 0)
  } cases[] = {
      {"short buffer", 64, 48, 0, 64 * 48 * 3 / 2 - 1, false},
      {"stride below width", 64, 48, 60, 64 * 48 * 3 / 2, false},
      {"negative stride", 64, 48, -64, 64 * 48 * 3 / 2, false},
      {"odd coded height", 64, 47, 0, 64 * 48 * 3 / 2, false},
      {"crop beyond stride", 64, 48, 62, 64 * 48 * 3 / 2, true},
  };
  for (const auto& c : cases) {
    decoder = vltest::newScriptedDecoder();
    decoder->outputTypes = {nv12Type(64, 48)};
    start();
    decoder->queueFrame(flatNv12(64, 48, 235, 128, 128), 77);
    auto bad = nv12Type(c.codedWidth, c.codedHeight);
    if (c.stride != 0) {
      // The attribute holds the signed stride as its 32-bit pattern, so -64 is stored as
      // 4294967232.
      bad->SetUINT32(MF_MT_DEFAULT_STRIDE, static_cast<UINT32>(c.stride));
    }
    if (c.aperture) {
      setAperture(bad.Get(), MF_MT_MINIMUM_DISPLAY_APERTURE, 8, 0, 56, 40);
    }
    decoder->queueStreamChange({bad});
    decoder->queueFrame(std::vector<std::uint8_t>(c.bytes, 16), 78);
    decoder->cbSize = static_cast<DWORD>(c.bytes);
    // One decode call delivers the good frame at time 77 and then throws on the bad one, so the
    // snapshot must still be the white picture.
    EXPECT_EQ(decodeError(*media, idrUnit()), "Invalid decoded frame layout") << c.what;
    const vl::FrameSnapshot f = media->snapshot();
    EXPECT_EQ(f.time, 77) << c.what;
    EXPECT_EQ(f.width, 64) << c.what;
    EXPECT_EQ(f.bgra, std::vector<std::uint8_t>(64 * 48 * 4, 255)) << c.what;
  }
}

TEST_F(MediaScripted, OutputTypeFailures) {
  decoder->outputTypes = {vltest::videoType(MFVideoFormat_YUY2)};
  start();
  EXPECT_EQ(decodeError(*media, idrUnit()), "Windows decoder has no NV12 output");
  // The same Media is reused after each failure, so a failed type choice must not stop a later
  // one. Either dimension being too large, or a zero width, is refused.
  for (auto size : {std::pair<UINT32, UINT32>{8194, 64}, {64, 8194}, {0, 64}}) {
    decoder->outputTypes = {nv12Type(size.first, size.second)};
    EXPECT_EQ(decodeError(*media, idrUnit()), "Unsupported video dimensions");
  }
  decoder->outputTypes = {nv12Type(64, 48)};
  decoder->queueFrame(flatNv12(64, 48, 16, 128, 128), 0);
  decoder->outputs.push_back({vltest::ScriptedDecoder::Output::Failure, {}, 0, {}, E_FAIL});
  EXPECT_EQ(decodeError(*media, idrUnit()), "Decode video frame (0x80004005)");
  EXPECT_TRUE(media->hasFrame());
}

// With endless output the decoder repeats its last frame and never asks for more input, so only
// the bound lets decode() return: one queued frame plus 63 copies.
TEST_F(MediaScripted, OneDrainEndsAfter64Passes) {
  start();
  decoder->endlessOutput = true;
  decoder->queueFrame(flatNv12(64, 48, 16, 128, 128), 0);
  media->decode(idrUnit(), 0);
  EXPECT_EQ(decoder->processOutputCalls, 64);
  EXPECT_EQ(frames, 64);
  decoder->endlessOutput = false;
  decoder->outputs.clear();
  media->finishInput();
  const std::vector<DWORD> tail(decoder->messages.end() - 2, decoder->messages.end());
  EXPECT_EQ(tail, (std::vector<DWORD>{MFT_MESSAGE_NOTIFY_END_OF_STREAM, MFT_MESSAGE_COMMAND_DRAIN}));
}

// The count of references `object` holds right now.
ULONG referencesOf(IUnknown* object) {
  // Release returns the count after undoing this AddRef, which is the number held before the call.
  object->AddRef();
  return object->Release();
}

TEST_F(MediaScripted, SamplesTheDecoderProvidesAndTheDecoderItselfAreReleased) {
  decoder->providesSamples = true;
  start();
  decoder->queueFrame(flatNv12(64, 48, 235, 128, 128), 100);
  decoder->queueFrame(flatNv12(64, 48, 16, 128, 128), 200);
  media->decode(idrUnit(), 0);
  EXPECT_EQ(frames, 2);
  EXPECT_EQ(media->snapshot().time, 200);
  ASSERT_EQ(decoder->providedSamples.size(), 2u);
  for (const auto& sample : decoder->providedSamples) {
    // The decoder keeps one reference and hands the caller another, so a count of 1 means the
    // caller's was released. The loop variable is a reference and adds none.
    EXPECT_EQ(referencesOf(sample.Get()), 1u) << "the decoding path kept a sample it was handed";
  }
  media.reset();
  EXPECT_EQ(referencesOf(decoder.Get()), 1u) << "only the test should hold the decoder now";
}

TEST_F(MediaScripted, DestructorEndsStreaming) {
  start();
  media.reset();
  // The test's own pointer keeps the decoder alive, so its messages can be read after the Media is
  // gone.
  EXPECT_EQ(decoder->messages.back(), static_cast<DWORD>(MFT_MESSAGE_NOTIFY_END_STREAMING));
  EXPECT_EQ(decoder->messages.front(), static_cast<DWORD>(MFT_MESSAGE_NOTIFY_BEGIN_STREAMING));
}

}  // namespace
