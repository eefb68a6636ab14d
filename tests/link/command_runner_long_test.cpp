// The transfer limit (300000 ms) against the test headset: 300 s until the first output, then
// 30 s after the latest read. Each case takes over 30 s; they run side by side.
#include "native/link/command_runner.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <stdexcept>
#include <string>

#include "tests/headset/headset_login.h"

namespace {

struct Outcome {
  std::string output;
  std::string error;
  double seconds = 0;
};

Outcome runTimed(const std::string& command) {
  Outcome o;
  const auto start = std::chrono::steady_clock::now();
  try {
    o.output = vl::runCommand(vl::test::headsetSettings(), vl::test::headsetAddress(), command, {}, 300000);
  } catch (const std::runtime_error& e) {
    o.error = e.what();
  }
  o.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return o;
}

TEST(RunnerLong, TransferLimitFollowsTheOutput) {
  auto login = vl::test::HeadsetLogin::start();
  if (!login) {
    GTEST_SKIP() << "bench started without its headset (VL_NO_HEADSET=1)";
  }
  // Keeps sending for 36 s: never more than 1 s of silence.
  auto flowing = std::async(std::launch::async, runTimed, "for i in $(seq 1 36); do echo $i; sleep 1; done");
  // Silent for 45 s after its first line: ends 30 s after that line.
  auto stalled = std::async(std::launch::async, runTimed, "echo start; sleep 45; echo end");
  // Silent for 33 s before its first line: within the 300 s before any output.
  auto late = std::async(std::launch::async, runTimed, "sleep 33; echo late");

  std::string expected;
  for (int i = 1; i <= 36; ++i) {
    expected += std::to_string(i) + "\n";
  }
  const Outcome f = flowing.get();
  EXPECT_EQ(f.error, "");
  EXPECT_EQ(f.output, expected);
  EXPECT_GT(f.seconds, 35.0);

  const Outcome s = stalled.get();
  EXPECT_EQ(s.error, "Headset command failed or timed out.");
  EXPECT_GT(s.seconds, 29.9);
  EXPECT_LT(s.seconds, 40.0);

  const Outcome l = late.get();
  EXPECT_EQ(l.error, "");
  EXPECT_EQ(l.output, "late\n");
  EXPECT_GT(l.seconds, 32.9);
}

}  // namespace
