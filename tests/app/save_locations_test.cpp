/*
 * Checks how a file type follows from an extension, how an extension follows from a capture's name
 * and, on Windows only, where quick captures are put. The first two are plain tables of inputs and
 * expected texts. The last works in the user's own Videos and Pictures folders, so an existing
 * product folder is moved aside while each case runs.
 */
#include "native/app/save_locations.h"

#include <gtest/gtest.h>

#include <system_error>
#include <utility>

#ifdef _WIN32
#include <objbase.h>
#include <shlobj.h>

#include "native/link/text.h"
#include "native/session/capture_library.h"
#endif

namespace vl {
namespace {

TEST(SaveFileType, OnlyExactlyPngIsThePngType) {
  struct Case {
    std::wstring extension;
    std::wstring name, pattern;
  };
  const Case cases[] = {
      {L"png", L"PNG image", L"*.png"},   {L"mp4", L"MP4 video", L"*.mp4"}, {L"PNG", L"MP4 video", L"*.mp4"},
      {L".png", L"MP4 video", L"*.mp4"}, {L"", L"MP4 video", L"*.mp4"},    {L"pngx", L"MP4 video", L"*.mp4"},
  };
  for (const Case& c : cases) {
    const SaveFileType type = saveFileType(c.extension);
    EXPECT_EQ(type.name, c.name);
    EXPECT_EQ(type.pattern, c.pattern);
  }
}

TEST(CaptureSaveExtension, PngOnlyForANameEndingInDotPng) {
  struct Case {
    std::string name;
    std::wstring extension;
  };
  // The match is on the last four characters with their case: ".png" alone is enough, while "png"
  // without the dot and "a.PNG" both fall to mp4.
  const Case cases[] = {
      {"Vistrel-2024-02-03-101112.png", L"png"},
      {".png", L"png"},
      {"png", L"mp4"},
      {"a.PNG", L"mp4"},
      {"a.png.mp4", L"mp4"},
      {"a.mp4", L"mp4"},
      {"", L"mp4"},
      {"a.pngx", L"mp4"},
  };
  for (const Case& c : cases) EXPECT_EQ(captureSaveExtension(c.name), c.extension) << c.name;
}

#ifdef _WIN32
std::filesystem::path knownFolder(REFKNOWNFOLDERID id) {
  PWSTR raw = nullptr;
  // KF_FLAG_CREATE makes the folder if the profile lacks it. The shell allocates the string, so it
  // is freed once the path holds its own copy.
  SHGetKnownFolderPath(id, KF_FLAG_CREATE, nullptr, &raw);
  const std::filesystem::path path = raw;
  CoTaskMemFree(raw);
  return path;
}

// A product folder moved out of the way for the test and put back after it, so the test starts
// without one: earlier runs, and the window tests, leave captures there.
class FolderAside {
 public:
  // aside_ copies folder_, not the moved-from parameter, so folder_ must stay declared before
  // aside_. For process 1234, Vistrel becomes Vistrel.aside-1234 in the same parent.
  explicit FolderAside(std::filesystem::path folder) : folder_(std::move(folder)), aside_(folder_) {
    aside_ += L".aside-" + std::to_wstring(GetCurrentProcessId());
    if (std::filesystem::exists(folder_)) std::filesystem::rename(folder_, aside_);
  }
  ~FolderAside() {
    // The error_code overloads keep the destructor from throwing.
    std::error_code ignored;
    std::filesystem::remove(folder_, ignored);  // what the test made: no file goes into it
    if (std::filesystem::exists(aside_, ignored)) std::filesystem::rename(aside_, folder_, ignored);
  }
  // A copy would restore the same folder a second time.
  FolderAside(const FolderAside&) = delete;
  FolderAside& operator=(const FolderAside&) = delete;

 private:
  std::filesystem::path folder_;
  std::filesystem::path aside_;
};

TEST(QuickCapturePath, FreshNameInTheProductFolderOfVideosOrPictures) {
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  struct Case {
    bool recording;
    const KNOWNFOLDERID& folder;
    const wchar_t* extension;
  };
  for (const Case& c : {Case{true, FOLDERID_Videos, L".mp4"}, Case{false, FOLDERID_Pictures, L".png"}}) {
    const std::filesystem::path folder = knownFolder(c.folder) / L"Vistrel";
    // Destroyed at the end of each round, and also when the assertion below returns early.
    const FolderAside aside(folder);
    ASSERT_FALSE(std::filesystem::exists(folder));
    const std::filesystem::path first = capturePath(c.recording);
    const std::filesystem::path second = capturePath(c.recording);
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    EXPECT_EQ(first.parent_path(), folder);
    EXPECT_EQ(first.extension(), c.extension);
    EXPECT_TRUE(isCaptureName(toUtf8(first.filename().wstring()))) << first;
    EXPECT_NE(first, second);  // within the same second, the identifier differs
    EXPECT_FALSE(std::filesystem::exists(first));
  }
  const std::wstring proposed = defaultSaveName(L"png");
  EXPECT_TRUE(isCaptureName(toUtf8(proposed)));
  EXPECT_EQ(std::filesystem::path(proposed).extension(), L".png");
  CoUninitialize();
}
#endif

}  // namespace
}  // namespace vl
