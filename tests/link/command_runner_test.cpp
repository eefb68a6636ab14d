// The runner against the test headset: real OpenSSH to a real sshd and bash, and the adb
// stand-in's root shell, both through the Windows stand-ins.
#include "native/link/command_runner.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "native/link/text.h"
#include "tests/headset/headset_login.h"

namespace fs = std::filesystem;

namespace {

vl::test::HeadsetLogin* login = nullptr;

class HeadsetEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { held_ = vl::test::HeadsetLogin::start(); login = held_.get(); }
  void TearDown() override { held_.reset(); login = nullptr; }

 private:
  std::unique_ptr<vl::test::HeadsetLogin> held_;
};
const auto* const headsetEnvironment = ::testing::AddGlobalTestEnvironment(new HeadsetEnvironment);

enum class Link { Ssh, Usb };

class Runner : public ::testing::TestWithParam<Link> {
 protected:
  void SetUp() override {
    if (login == nullptr) {
      GTEST_SKIP() << "bench started without its headset (VL_NO_HEADSET=1)";
    }
    settings_ = vl::test::headsetSettings();
    settings_.usb = GetParam() == Link::Usb;
  }
  std::string run(const std::string& command, const fs::path& file = {}, uint32_t limit = 60000) {
    return vl::runCommand(settings_, vl::test::headsetAddress(), command, file, limit);
  }
  std::string failure(const std::string& command, const fs::path& file = {}, uint32_t limit = 60000) {
    try {
      run(command, file, limit);
    } catch (const std::runtime_error& e) {
      return e.what();
    }
    return "(succeeded)";
  }
  // A name unique to this test run and link, for files on the headset.
  std::string unique(const std::string& what) const {
    return "vl-" + what + "-" + std::to_string(GetCurrentProcessId()) + (settings_.usb ? "-usb" : "-ssh");
  }

  vl::Settings settings_;
};

double secondsOf(const std::function<void()>& f) {
  const auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string readAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST_P(Runner, OutputArrivesByteForByte) {
  // Every byte value, made by bash itself.
  std::string all;
  for (int i = 0; i < 256; ++i) {
    all += static_cast<char>(i);
  }
  EXPECT_EQ(run("for i in $(seq 0 255); do printf \"\\\\$(printf %03o $i)\"; done"), all);

  // A random file placed in the headset's home, in memory and in file mode.
  std::mt19937 random(12345);
  std::string bytes(700001, '\0');
  for (char& c : bytes) {
    c = static_cast<char>(random());
  }
  const std::string name = unique("binary");
  {
    std::ofstream(vl::test::headsetHome() / name, std::ios::binary) << bytes;
  }
  EXPECT_TRUE(run("cat /home/steamos/" + name) == bytes);
  const fs::path local = fs::temp_directory_path() / (name + ".out");
  EXPECT_EQ(run("cat /home/steamos/" + name, local), "");
  EXPECT_TRUE(readAll(local) == bytes);
  fs::remove(local);
  fs::remove(vl::test::headsetHome() / name);
}

TEST_P(Runner, MemoryModeHoldsOneMebibyteAndNotOneByteMore) {
  EXPECT_EQ(run("head -c 1048576 /dev/zero"), std::string(1048576, '\0'));
  EXPECT_EQ(failure("head -c 1048577 /dev/zero"), "Headset command failed or timed out.");
}

TEST_P(Runner, WarningsOnSuccessAreDropped) {
  EXPECT_EQ(run("echo 'warning: low battery' >&2; echo result; echo 'warning: again' >&2"), "result\n");
}

TEST_P(Runner, FailureCarriesTheErrorTextWhole) {
  EXPECT_EQ(failure("echo 'permission denied' >&2; exit 1"), "permission denied\n");
  EXPECT_EQ(failure("echo fine; exit 3"), "Headset command failed or timed out.");
}

TEST_P(Runner, CommandReachesBashWhole) {
  // bash shows the script it was given; it must be the command, unchanged.
  const std::string command =
      "printf '%s' \"$BASH_EXECUTION_STRING\"\n"
      "# it's $HOME and `id` and \"quoted\" and \\back\\slash\\\n"
      "#\ttab, caf\xc3\xa9, 'single' '' \"\" $'x' !bang *glob\n";
  EXPECT_EQ(run(command), command);
  EXPECT_EQ(run("a='it'\\''s'; b=\"$a \\$HOME\"; printf '%s\\n' \"$b\" \"$(echo 'x  y')\""),
            "it's $HOME\nx  y\n");
}

TEST_P(Runner, FixedLimitHoldsWhileOutputTrickles) {
  // Any limit but 300000 is a fixed point in time, tested whenever no output is waiting.
  double took = secondsOf([&] {
    EXPECT_EQ(failure("for i in $(seq 1 40); do echo $i; sleep 0.25; done", {}, 3000),
              "Headset command failed or timed out.");
  });
  EXPECT_GT(took, 2.9);
  EXPECT_LT(took, 8.0);
}

TEST_P(Runner, OutputFileThatCannotBeSavedEndsTheTransfer) {
  // A transfer long enough that the time of a failure shows whether it waited for the end; the
  // line on its error output must not take the place of the cause on this PC.
  constexpr std::uintmax_t kBytes = 256u << 20;
  const std::string command = "echo 'sending' >&2; head -c " + std::to_string(kBytes) + " /dev/zero";
  const fs::path scratch = fs::temp_directory_path() / unique("output-file");
  fs::remove_all(scratch);
  fs::create_directories(scratch);
  const auto text = [](const fs::path& p) { return vl::toUtf8(p.wstring()); };
  const std::string remains = " The original remains on the headset.";
  const char* const link = settings_.usb ? "usb" : "ssh";

  const fs::path writable = scratch / L"out.bin";
  // What any command costs before its first byte (ssh's login, say) is left out of the ratios.
  const double start = secondsOf([&] { EXPECT_EQ(run("true"), ""); });
  const double transfer = secondsOf([&] { EXPECT_EQ(run(command, writable, 300000), ""); });
  EXPECT_EQ(fs::file_size(writable), kBytes);
  std::cout << link << " writable folder: " << transfer << " s (any command: " << start << " s)\n";
  fs::remove(writable);

  enum class Left { Nothing, TheFolder, PartOfTheFile };
  struct Row {
    std::string what;
    fs::path file;
    std::string message;
    Left left;
  };
  std::vector<Row> rows;
  const fs::path missing = scratch / L"no-such-folder";
  rows.push_back({"missing folder", missing / L"out.bin",
                  "Cannot save the download: the folder " + text(missing) + " does not exist." + remains,
                  Left::Nothing});
  const fs::path standing = scratch / L"folder.bin";
  fs::create_directory(standing);
  rows.push_back({"folder at the file's name", standing,
                  "Cannot save the download: Windows denied writing " + text(standing) + "." + remains,
                  Left::TheFolder});
  const char* const full = std::getenv("VL_FULL_DRIVE");
  if (full != nullptr && fs::is_directory(full)) {
    const fs::path drive = fs::path(full).make_preferred();
    rows.push_back({"full drive", drive / (unique("out") + ".bin"),
                    "Cannot save the download: the drive that holds " + text(drive) + " is full." + remains,
                    Left::PartOfTheFile});
  } else {
    std::cout << link << " full drive: skipped (not mounted)\n";
  }

  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    std::string message;
    const double took = secondsOf([&] { message = failure(command, row.file, 300000); });
    EXPECT_EQ(message, row.message);
    const double ratio = (took - start) / (transfer - start);
    std::cout << link << " " << row.what << ": " << took << " s, " << took / transfer << " of the transfer ("
              << ratio << " without the start)\n";
    EXPECT_LT(ratio, 0.5) << took << " s against " << transfer << " s, " << start << " s of them the start";
    switch (row.left) {
      case Left::Nothing:
        EXPECT_FALSE(fs::exists(row.file));
        break;
      case Left::TheFolder:
        EXPECT_TRUE(fs::is_directory(row.file));
        break;
      case Left::PartOfTheFile:
        EXPECT_LT(fs::file_size(row.file), kBytes);
        fs::remove(row.file);
        break;
    }
  }
  fs::remove_all(scratch);
}

TEST_P(Runner, RemoteCommandThatClosesItsOutputIsAwaited) {
  // ssh and adb keep their own output open until the remote command has ended, so the call
  // waits for its end and its exit status. (A child that closes its own output early is a
  // local case: command_runner_local_test.)
  double took = 0;
  took = secondsOf([&] { EXPECT_EQ(run("echo partial; exec >&-; sleep 3"), "partial\n"); });
  EXPECT_GT(took, 2.9);
  took = secondsOf([&] {
    EXPECT_EQ(failure("echo partial; exec >&-; sleep 3; echo late failure >&2; exit 2"), "late failure\n");
  });
  EXPECT_GT(took, 2.9);
}

INSTANTIATE_TEST_SUITE_P(Links, Runner, ::testing::Values(Link::Ssh, Link::Usb),
                         [](const auto& info) { return info.param == Link::Ssh ? "Ssh" : "Usb"; });

class RunnerSsh : public ::testing::Test {
 protected:
  void SetUp() override {
    if (login == nullptr) {
      GTEST_SKIP() << "bench started without its headset (VL_NO_HEADSET=1)";
    }
  }
};

TEST_F(RunnerSsh, HostAsTypedWithTheConnectionToTheAddress) {
  vl::Settings s = vl::test::headsetSettings();
  s.host = "Steam-Frame";
  EXPECT_EQ(vl::runCommand(s, vl::test::headsetAddress(), "id -un", {}, 60000), "steamos\n");
}

TEST_F(RunnerSsh, ConnectionFailureGivesSshsOwnText) {
  vl::Settings s = vl::test::headsetSettings();
  s.sshPort = 2;
  std::string text;
  try {
    vl::runCommand(s, vl::test::headsetAddress(), "true", {}, 60000);
  } catch (const std::runtime_error& e) {
    text = e.what();
  }
  EXPECT_EQ(text.rfind("ssh: connect to host " + vl::test::headsetAddress() + " port 2: Connection refused", 0), 0u)
      << text;
}

}  // namespace
