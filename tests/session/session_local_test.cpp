// Sessions over USB against a local adb.exe (the link tests' child program under that name)
// in a folder of this test's own: no headset, the child's behaviour chosen by the template.
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>

#include "native/link/names.h"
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

}  // namespace
}  // namespace vl
