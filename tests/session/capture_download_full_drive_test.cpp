// A verified download onto a drive too small for the capture: the user is told that the drive
// is full as soon as it is, and what arrived stays in the temporary file beside the destination.
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "native/link/text.h"
#include "native/session/capture_download.h"
#include "tests/link/error_message.h"
#include "tests/session/headset_session.h"

namespace vl {
namespace {

namespace fs = std::filesystem;

TEST(CaptureDownloadFullDrive, SaysTheDriveIsFullAndKeepsTheTemporaryFile) {
  VL_REQUIRE_HEADSET();
  const char* full = std::getenv("VL_FULL_DRIVE");
  if (full == nullptr || !fs::is_directory(full)) {
    GTEST_SKIP() << "no full drive mounted (VL_FULL_DRIVE)";
  }
  HeadsetLogin login;
  const Settings settings = headsetSettings();
  const std::string name = placeRandomCapture(2, 32u << 20);  // twice the size of the drive
  const fs::path folder =
      fs::path(full).make_preferred() / ("capture-download-" + std::to_string(GetCurrentProcessId()));
  fs::create_directories(folder);
  const fs::path destination = folder / L"clip.mp4";

  EXPECT_EQ(test::errorMessage([&] { fetchCapture(settings, settings.host, {name, 0, 0, ""}, destination); }),
            "Cannot save the download: the drive that holds " + toUtf8(folder.wstring()) +
                " is full. The original remains on the headset.");
  std::vector<fs::path> left;
  for (const auto& entry : fs::directory_iterator(folder)) left.push_back(entry.path().filename());
  ASSERT_EQ(left.size(), 1u);
  const std::wstring kept = left[0].wstring();
  EXPECT_EQ(kept.rfind(L"clip.mp4.", 0), 0u) << toUtf8(kept);
  EXPECT_EQ(left[0].extension(), L".download") << toUtf8(kept);
  EXPECT_GT(fs::file_size(folder / left[0]), 0u);

  headsetRoot("rm -f /home/steamos/Videos/Vistrel/" + name);
  fs::remove_all(folder);
}

}  // namespace
}  // namespace vl
