/*
 * Saves pictures with savePng into an emptied folder for each test, then lists the folder and
 * decodes the PNG through WIC to compare names and pixels. Failures come out of savePng as
 * runtime_error, which errorOf turns into text for comparison with the expected messages. COM is
 * initialised per thread: the fixture does it for the test's own thread, and each extra thread
 * does it for itself.
 */
#include <gtest/gtest.h>
#include <objbase.h>
#include <wincodec.h>
#include <wrl/client.h>

#include <filesystem>
#include <random>
#include <regex>
#include <thread>

#include "native/link/text.h"
#include "native/media/png_writer.h"

using Microsoft::WRL::ComPtr;
namespace fs = std::filesystem;

namespace {

struct Decoded {
  UINT width = 0, height = 0;
  WICPixelFormatGUID format{};
  std::vector<std::uint8_t> bgra;
};

// Uses EXPECT and ADD_FAILURE because gtest's ASSERT macros can't be used in a function that
// returns a value. A file that can't be opened gives an empty Decoded, with size 0 x 0.
Decoded decodePng(const fs::path& path) {
  ComPtr<IWICImagingFactory> factory;
  EXPECT_HRESULT_SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory, nullptr,
                                            CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&factory)));
  ComPtr<IWICBitmapDecoder> decoder;
  Decoded d;
  if (FAILED(factory->CreateDecoderFromFilename(path.c_str(), nullptr, GENERIC_READ,
                                                WICDecodeMetadataCacheOnDemand, &decoder))) {
    ADD_FAILURE() << "cannot decode " << path;
    return d;
  }
  GUID container{};
  decoder->GetContainerFormat(&container);
  // WIC picks the decoder by content, so this shows that the file is a PNG and not merely named
  // like one.
  EXPECT_TRUE(container == GUID_ContainerFormatPng);
  ComPtr<IWICBitmapFrameDecode> frame;
  EXPECT_HRESULT_SUCCEEDED(decoder->GetFrame(0, &frame));
  frame->GetSize(&d.width, &d.height);
  frame->GetPixelFormat(&d.format);
  // Sized for four bytes per pixel; the caller checks the pixel format where it matters.
  d.bgra.resize(static_cast<std::size_t>(d.width) * d.height * 4);
  EXPECT_HRESULT_SUCCEEDED(
      frame->CopyPixels(nullptr, d.width * 4, static_cast<UINT>(d.bgra.size()), d.bgra.data()));
  return d;
}

vl::FrameSnapshot randomFrame(int width, int height, unsigned seed) {
  std::mt19937 random(seed);
  vl::FrameSnapshot f;
  f.width = width;
  f.height = height;
  f.bgra.resize(static_cast<std::size_t>(width) * height * 4);
  for (std::size_t i = 0; i < f.bgra.size(); ++i) {
    // Bytes 3, 7, 11 and so on are alpha and stay opaque; the others are random.
    f.bgra[i] = i % 4 == 3 ? 255 : static_cast<std::uint8_t>(random());
  }
  return f;
}

std::vector<fs::path> filesIn(const fs::path& dir) {
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(dir)) {
    files.push_back(e.path().filename());
  }
  // directory_iterator gives no fixed order, so sorting makes the list comparable.
  std::sort(files.begin(), files.end());
  return files;
}

// An empty string means that the save succeeded. Exceptions not derived from runtime_error pass
// through and fail the test.
std::string errorOf(const vl::FrameSnapshot& frame, const fs::path& path) {
  try {
    vl::savePng(frame, path);
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "";
}

class SavePng : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    dir = fs::current_path() / "png_writer_out" /
          ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // TearDown leaves the files in place, so what an earlier run left behind has to go before the
    // test counts files.
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { CoUninitialize(); }
  fs::path dir;
};

TEST_F(SavePng, FullHdFrameDecodesBackToTheSameBytes) {
  const auto frame = randomFrame(1920, 1080, 1);
  vl::savePng(frame, dir / "shot.png");
  // One name in the folder also proves that no temporary file remains.
  EXPECT_EQ(filesIn(dir), std::vector<fs::path>{"shot.png"});
  const Decoded d = decodePng(dir / "shot.png");
  EXPECT_EQ(d.width, 1920u);
  EXPECT_EQ(d.height, 1080u);
  EXPECT_TRUE(d.format == GUID_WICPixelFormat32bppBGRA);
  EXPECT_TRUE(d.bgra == frame.bgra);
}

TEST_F(SavePng, EmptySnapshotWritesNothing) {
  EXPECT_EQ(errorOf(vl::FrameSnapshot{}, dir / "shot.png"), "No video frame is available");
  EXPECT_TRUE(filesIn(dir).empty());
}

TEST_F(SavePng, ReplacesAnExistingFile) {
  vl::savePng(randomFrame(64, 48, 1), dir / "shot.png");
  // Another size and seed, so the first picture can't pass for the second.
  const auto second = randomFrame(32, 16, 2);
  vl::savePng(second, dir / "shot.png");
  const Decoded d = decodePng(dir / "shot.png");
  EXPECT_EQ(d.width, 32u);
  EXPECT_TRUE(d.bgra == second.bgra);
  EXPECT_EQ(filesIn(dir).size(), 1u);
}

TEST_F(SavePng, MissingFolderFailsAtTheFile) {
  const std::string error = errorOf(randomFrame(8, 8, 1), dir / "missing" / "shot.png");
  // rfind with position 0 matches only at the start, which leaves the error code's digits open.
  EXPECT_EQ(error.rfind("Create screenshot file (0x", 0), 0u) << error;
  EXPECT_TRUE(filesIn(dir).empty());
}

TEST_F(SavePng, LockedDestinationLeavesTheCompletePictureUnderItsTemporaryName) {
  const fs::path destination = dir / "shot.png";
  // Sharing only reads keeps others from replacing or deleting the file while the handle is open.
  // CREATE_ALWAYS also puts an empty shot.png in the folder.
  HANDLE held = CreateFileW(destination.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                            nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  const auto frame = randomFrame(40, 30, 3);
  std::string errors[2];
  // Two saves at once: each its own temporary file.
  std::thread a([&] {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    // Each thread writes its own array element, and both are read only after join, so no lock is
    // needed.
    errors[0] = errorOf(frame, destination);
    CoUninitialize();
  });
  errors[1] = errorOf(frame, destination);
  a.join();
  CloseHandle(held);
  const std::regex pattern("Screenshot saved at (.*shot\\.png\\.[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-"
                           "[0-9A-F]{4}-[0-9A-F]{12}\\.partial); could not move to destination");
  std::vector<fs::path> leftovers;
  for (const std::string& error : errors) {
    std::smatch m;
    // The whole message must match; group 1 is the path of the file left behind.
    ASSERT_TRUE(std::regex_match(error, m, pattern)) << error;
    const fs::path partial = vl::fromUtf8(m[1].str());
    EXPECT_EQ(partial.parent_path(), dir);
    leftovers.push_back(partial);
    EXPECT_TRUE(decodePng(partial).bgra == frame.bgra);
  }
  EXPECT_NE(leftovers[0], leftovers[1]);
  // Two temporary files and the held destination.
  EXPECT_EQ(filesIn(dir).size(), 3u);
}

TEST_F(SavePng, ConcurrentSavesToOneDestinationLeaveOneOfThem) {
  const auto first = randomFrame(20, 10, 4);
  const auto second = randomFrame(20, 10, 5);
  std::thread a([&] {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    vl::savePng(first, dir / "shot.png");
    CoUninitialize();
  });
  vl::savePng(second, dir / "shot.png");
  a.join();
  EXPECT_EQ(filesIn(dir), std::vector<fs::path>{"shot.png"});
  const Decoded d = decodePng(dir / "shot.png");
  // Either save may finish last, but the file must be one complete picture, never a mixture.
  EXPECT_TRUE(d.bgra == first.bgra || d.bgra == second.bgra);
}

}  // namespace
