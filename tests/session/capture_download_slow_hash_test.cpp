// A verified download whose capture takes the headset longer to hash than the PC allows of
// silence (30 seconds): as a capture of several gigabytes does at 20 MB/s. It must still arrive.
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "native/link/text.h"
#include "native/session/capture_download.h"
#include "tests/session/headset_session.h"

namespace vl {
namespace {

namespace fs = std::filesystem;

TEST(CaptureDownloadSlowHash, AHashLongerThanTheSilenceLimitStillDownloads) {
  VL_REQUIRE_HEADSET();
  HeadsetLogin login;
  const Settings settings = headsetSettings();
  const std::string name = placeRandomCapture(1, 2000000);
  const fs::path scratch = fs::temp_directory_path() / ("vistrel-slow-hash-" + std::to_string(GetCurrentProcessId()));
  fs::remove_all(scratch);
  fs::create_directories(scratch);
  const fs::path destination = scratch / "clip.mp4";
  std::string error;
  std::chrono::steady_clock::duration took{};
  {
    // Only this capture hashes slowly: 40 seconds before the digest comes.
    HeadsetProgram slow("sha256sum", "#!/bin/bash\nfor a; do last=$a; done\ncase $last in\n  *" + name +
                                         ") sleep 40 ;;\nesac\nexec /usr/bin/sha256sum \"$@\"");
    const auto began = std::chrono::steady_clock::now();
    try {
      fetchCapture(settings, settings.host, {name, 0, 0, ""}, destination);
    } catch (const std::exception& e) {
      error = e.what();
    }
    took = std::chrono::steady_clock::now() - began;
  }
  EXPECT_EQ(error, "");
  EXPECT_GT(took, std::chrono::seconds(40));
  EXPECT_TRUE(slurp(destination) == slurp(headsetVideos() / fromUtf8(name))) << "the download differs";
  std::cout << "downloaded after " << std::chrono::duration<double>(took).count() << " s\n";
  headsetRoot("rm -f /home/steamos/Videos/Vistrel/" + name);
  fs::remove_all(scratch);
}

}  // namespace
}  // namespace vl
