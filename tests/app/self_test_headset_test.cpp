// The session self-test run the way CI and users run it: "Vistrel.exe --session-test HOST PORT
// DIR [recording-only|RTMP]" against the test headset (tools/test-bench.sh), in each mode.
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "launcher/exe_folder.h"
#include "launcher/program_run.h"
#include "native/link/names.h"
#include "native/link/text.h"
#include "tests/session/headset_session.h"

namespace {

namespace fs = std::filesystem;
using vl::test::fileText;

struct Mode {
  // Serves as the output folder's name and as the test name's suffix, so it must be unique and
  // made of letters, digits and underscores.
  const char* name;
  // Arguments after "--session-test"; "{host}" and "{rtmp}" are filled in from the bench.
  std::vector<std::string> args;
  // Has to match the whole report, including the last line feed; literal dots are therefore
  // escaped.
  const char* report;  // a regular expression for session-report.txt
};

// Replaces an argument only when it is a placeholder as a whole; other text is just converted to
// wide characters.
std::wstring fill(const std::string& arg) {
  std::string text = arg;
  if (text == "{host}") {
    text = headsetVariable("VL_HEADSET_ADDRESS");
  } else if (text == "{rtmp}") {
    // The process id keeps the stream names of test processes running at the same time apart.
    text = "rtmp://" + headsetVariable("VL_HEADSET_PC_ADDRESS") + ":" + headsetVariable("VL_RTMP_PORT") +
           "/live/app-entry" + std::to_string(GetCurrentProcessId());
  }
  return vl::fromUtf8(text);
}

class SessionThroughLauncher : public testing::TestWithParam<Mode> {};

TEST_P(SessionThroughLauncher, PassesAndWritesItsReport) {
  VL_REQUIRE_HEADSET();
  // Stays in scope until the test ends, so it outlives the program run.
  const HeadsetLogin login;
  // Each mode gets its own emptied folder, so a report found there comes from this run.
  const std::wstring out = vl::test::freshFolder(vl::test::exeFolder() + L"session-run\\" + vl::fromUtf8(GetParam().name));
  std::vector<std::wstring> args = {L"--session-test"};
  for (size_t i = 0; i < GetParam().args.size(); ++i) {
    // Position 2 is the output folder in every mode, so "{out}" only marks the place and never
    // reaches fill(). The usb row becomes --session-test, usb-fixture, 22 and the folder.
    args.push_back(i == 2 ? out : fill(GetParam().args[i]));
  }
  vl::test::ProgramStart start;
  start.timeoutMs = 180000;
  const vl::test::ProgramRun run = vl::test::runProgram(vl::test::exeFolder() + L"program\\Vistrel.exe", args, start);
  // Read before the exit code is checked, so that a failed run shows its reason in the test
  // output.
  const std::string lastError = fileText((vl::appDataDir() / L"last-error.txt").wstring());
  ASSERT_EQ(run.exitCode, 0u) << lastError;
  EXPECT_TRUE(run.messageBoxes.empty());
  const std::string report = fileText(out + L"\\session-report.txt");
  EXPECT_TRUE(std::regex_match(report, std::regex(GetParam().report))) << report;
}

// The two modes that record on the headset add a capture name and a thumbnail size to the PASS
// line; the usb and rtmp reports end after it. "[^\n]+" keeps the varying file name within its
// line.
INSTANTIATE_TEST_SUITE_P(
    Modes, SessionThroughLauncher,
    testing::Values(
        Mode{"ssh", {"{host}", "22", "{out}"},
             "PASS: SSH control, source-filtered UDP, H\\.264 preview, local H\\.264/AAC MP4, PNG, dated headset "
             "record/stop, bounded thumbnail, verified downloads, retained originals, clean End\n"
             "Headset capture: Vistrel-[^\n]+\\.mp4\nThumbnail bytes: [0-9]+\n"},
        // The port is read like std::stoi: "22abc" is 22.
        Mode{"recording_only", {"{host}", "22abc", "{out}", "recording-only"},
             "PASS: SSH control, idle recording-only mode, dated headset record/stop, bounded thumbnail, verified "
             "downloads, retained originals, clean End\nHeadset capture: Vistrel-[^\n]+\\.mp4\nThumbnail bytes: [0-9]+\n"},
        Mode{"usb", {"usb-fixture", "22", "{out}"},
             "PASS: USB binary pipe, status on stderr, H\\.264/AAC decode, local MP4, PNG, clean End\n"},
        Mode{"rtmp", {"{host}", "22", "{out}", "{rtmp}"},
             "PASS: RTMP publishing with SSH/UDP preview, local MP4 and PNG, clean End\n"}),
    [](const testing::TestParamInfo<Mode>& info) { return std::string(info.param.name); });

}  // namespace
