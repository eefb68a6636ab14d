// The runner's own rules against a local stand-in: adb.exe beside this program is the child
// program of these tests, which takes its behaviour from the remote command's words.
#include "native/link/command_runner.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>

#include "native/link/text.h"

namespace fs = std::filesystem;

namespace {

vl::Settings usb() {
  vl::Settings s;
  s.usb = true;
  return s;
}

std::string run(const std::string& command, uint32_t limit = 20000, const fs::path& file = {}) {
  return vl::runCommand(usb(), "", command, file, limit);
}

std::string failure(const std::string& command, uint32_t limit = 20000, const fs::path& file = {}) {
  try {
    run(command, limit, file);
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "(succeeded)";
}

// The bytes the child's flood mode writes.
std::string flood(size_t n) {
  std::string all;
  while (all.size() < n) {
    for (size_t i = 0; i < 65536 && all.size() < n; ++i) {
      all += static_cast<char>((i * 7 + i / 256) & 0xff);
    }
  }
  return all;
}

double secondsOf(const std::function<void()>& f) {
  const auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

fs::path tempFile(const std::wstring& name) {
  return fs::temp_directory_path() / (name + L"-" + std::to_wstring(GetCurrentProcessId()));
}

TEST(RunnerLocal, ReturnsOutputBytesExactly) {
  for (size_t n : {0u, 1u, 4095u, 65536u, 65537u, 300000u}) {
    EXPECT_EQ(run("flood " + std::to_string(n)), flood(n)) << n;
  }
}

TEST(RunnerLocal, MemoryModeHoldsOneMebibyteAndNotOneByteMore) {
  EXPECT_EQ(run("flood 1048576"), flood(1048576));
  EXPECT_EQ(failure("flood 1048577"), "Headset command failed or timed out.");
}

TEST(RunnerLocal, ErrorTextOnSuccessIsDropped) { EXPECT_EQ(run("warn"), "result\n"); }

TEST(RunnerLocal, FailureCarriesTheErrorTextWhole) {
  EXPECT_EQ(failure("deny"), "permission denied\n");
  EXPECT_EQ(failure("exit 3"), "Headset command failed or timed out.");
}

TEST(RunnerLocal, ErrorTextIsBoundedButFullyDrained) {
  // 200000 bytes would block a child whose error pipe nobody reads.
  const std::string text = failure("errflood 200000 1");
  EXPECT_GE(text.size(), 16384u);
  EXPECT_LE(text.size(), 20479u);
  EXPECT_EQ(text.find_first_not_of('e'), std::string::npos);
  EXPECT_EQ(run("errflood 200000 0"), "");
}

TEST(RunnerLocal, FixedLimitEndsASilentCommand) {
  double took = 0;
  took = secondsOf([&] { EXPECT_EQ(failure("silent 20000", 1000), "Headset command failed or timed out."); });
  EXPECT_LT(took, 8.0);
  // A fixed limit holds even while bytes trickle: it is tested in the pauses between them.
  took = secondsOf([&] { EXPECT_EQ(failure("drip 40 100", 1500), "Headset command failed or timed out."); });
  EXPECT_LT(took, 8.0);
}

TEST(RunnerLocal, CommandWithinItsLimitSucceeds) { EXPECT_EQ(run("drip 5 100", 10000), "xxxxx"); }

TEST(RunnerLocal, ChildThatClosesItsOutputButRunsOnFailsAfterTheGrace) {
  double took = secondsOf([&] { EXPECT_EQ(failure("close-stdout"), "Headset command failed or timed out."); });
  EXPECT_GE(took, 4.5);
  EXPECT_LT(took, 15.0);
}

TEST(RunnerLocal, DescendantHoldingTheErrorPipeDoesNotHoldTheCall) {
  double took = secondsOf([&] { EXPECT_EQ(run("hold-stderr"), "done"); });
  EXPECT_LT(took, 10.0);
}

TEST(RunnerLocal, FileModeStreamsIntoTheFile) {
  const fs::path file = tempFile(L"vl runner out");
  EXPECT_EQ(run("flood 3000000", 20000, file), "");
  std::ifstream in(file, std::ios::binary);
  const std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  EXPECT_TRUE(got == flood(3000000)) << got.size();
  // No memory bound in file mode; an existing file is truncated.
  EXPECT_EQ(run("flood 10", 20000, file), "");
  EXPECT_EQ(fs::file_size(file), 10u);
  fs::remove(file);
}

TEST(RunnerLocal, OutputFileInAMissingFolderIsTheMessage) {
  const fs::path folder = tempFile(L"vl missing folder");
  const fs::path file = folder / L"out.bin";
  ASSERT_FALSE(fs::exists(folder));
  const std::string message = "Cannot save the download: the folder " + vl::toUtf8(folder.wstring()) +
                              " does not exist. The original remains on the headset.";
  // Whatever the command manages to write on its error output, the cause is on this PC.
  EXPECT_EQ(failure("deny", 20000, file), message);
  EXPECT_EQ(failure("flood 100000", 20000, file), message);
  EXPECT_FALSE(fs::exists(file));
}

}  // namespace
