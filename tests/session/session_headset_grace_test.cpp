// A capture script that does not stop when asked: the session's stop grace against the test
// headset.
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "native/link/names.h"
#include "native/session/session.h"
#include "tests/session/headset_session.h"
#include "tests/session/session_headset_fixture.h"

namespace vl {
namespace {

using namespace std::chrono_literals;

testing::Environment* const winsock = testing::AddGlobalTestEnvironment(new WinsockEnvironment);

TEST_F(SessionHeadset, ScriptIgnoringStopIsKilledAfterTheGrace) {
  // The real template, except that it only notes STOP and streams on; as the real one, it
  // stops its ffmpeg and ends when its input ends.
  const std::string folder = headsetTestFolder("session_headset_grace_test");
  const std::string id = newGuidString();
  const std::string marker = "stubborn-" + id;
  const std::string stopLog = folder + "/" + marker + ".log";
  const std::string variant = editedTemplate("      STOP) break ;;\n", "      STOP) echo STOP >> " + stopLog + " ;;\n");
  ASSERT_FALSE(variant.empty()) << "the template no longer reads STOP as this test expects";
  const std::string unlisted = "[s]tubborn-" + id;  // pgrep must not find itself
  const auto onHeadset = [&] { return headsetRoot("pgrep -af -- '" + unlisted + "' | cut -c1-200; true"); };
  {
    TemplateVariant installed(variant);
    auto session = start(settings_);
    EXPECT_EQ(log_.waitFor(Started).text, "Waiting for video\xE2\x80\xA6");
    ASSERT_TRUE(log_.waitFrames(5)) << log_.describe();
    // The checks for leftovers below can see the session's processes.
    ASSERT_NE(onHeadset(), "");
    ASSERT_NE(linuxProcessesMentioning(marker), "");
    const auto stopped = std::chrono::steady_clock::now();
    session->stop();
    log_.waitFor(Ended, 40s);
    const auto took = std::chrono::steady_clock::now() - stopped;
    EXPECT_GT(took, 11s);
    EXPECT_LT(took, 25s);
    session.reset();
  }
  // Both STOPs (the request's and the stop sequence's) reached the script, which ignored them.
  EXPECT_EQ(headsetRoot("cat " + stopLog + " 2>&1"), "STOP\nSTOP\n");
  // A stop that the session asked for: Started, then only Ended, no failure to report.
  expectEndedLast();
  EXPECT_EQ(log_.events().size(), 2u) << log_.describe();
  EXPECT_EQ(log_.count(Error), 0) << log_.describe();
  // Nothing of the session is left: not ssh.exe, not Linux ssh, not the headset's script.
  EXPECT_EQ(findSshChild(), 0u);
  std::string left = "?";
  for (int i = 0; i < 100 && !left.empty(); ++i) {
    left = linuxProcessesMentioning(marker) + onHeadset();
    if (!left.empty()) std::this_thread::sleep_for(100ms);
  }
  EXPECT_EQ(left, "");
  headsetRoot("rm -rf " + folder);
  // TearDown: no ffmpeg left on the headset.
}

}  // namespace
}  // namespace vl
