// Runs the built Vistrel.exe and VistrelAskPass.exe (with the real application library) and
// checks the mode choice, the failure path and the exit codes from the outside.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "launcher/exe_folder.h"
#include "launcher/program_run.h"
#include "native/link/names.h"

namespace {

using vl::test::fileText;
using vl::test::programDir;
using vl::test::runProgram;

std::wstring lastErrorFile() { return (vl::appDataDir() / L"last-error.txt").wstring(); }

struct Outcome {
  DWORD exitCode;
  std::string lastError;
  size_t messageBoxes;
};

Outcome run(const wchar_t* program, const std::vector<std::wstring>& args) {
  DeleteFileW(lastErrorFile().c_str());
  const vl::test::ProgramRun done = runProgram(programDir() + program, args);
  EXPECT_FALSE(done.timedOut);
  return {done.exitCode, fileText(lastErrorFile()), done.messageBoxes.size()};
}

struct Case {
  const wchar_t* program;
  std::vector<std::wstring> args;
  const char* lastError;  // what the chosen mode reports in this build
};

class EntryMode : public testing::TestWithParam<Case> {};

// Every argument start ends without a message box; the file tells which mode ran.
TEST_P(EntryMode, ReportsThroughTheFileOnly) {
  const Outcome outcome = run(GetParam().program, GetParam().args);
  EXPECT_EQ(outcome.exitCode, 1u);
  EXPECT_EQ(outcome.lastError, GetParam().lastError);
  EXPECT_EQ(outcome.messageBoxes, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    CommandLines, EntryMode,
    testing::Values(
        // The camera self-test reports its failures in its own report, never in the file.
        Case{L"Vistrel.exe", {L"--camera-test", L"no-such-input.ts", L"camera-entry.txt"}, "<missing>"},
        // The port is read like std::stoi: no digits fail before the session starts.
        Case{L"Vistrel.exe", {L"--session-test", L"127.0.0.1", L"abc", L"out"}, "invalid stoi argument"},
        Case{L"Vistrel.exe", {L"--session-test", L"127.0.0.1", L"99999999999", L"out"}, "stoi argument out of range"},
        Case{L"Vistrel.exe", {L"--media-test", L"no-such-input.ts", L"out.mp4"}, "Media test did not decode enough frames/audio"}));

class WindowMode : public testing::TestWithParam<std::vector<std::wstring>> {};

// Too few arguments fall through to the next test and finally to the window, which a close
// request ends with exit code 0 and nothing reported.
TEST_P(WindowMode, OpensTheWindowThatClosesCleanly) {
  DeleteFileW(lastErrorFile().c_str());
  bool seen = false;
  vl::test::ProgramStart start;
  start.whileRunning = [&seen] {
    if (const HWND window = FindWindowW(L"VistrelWindow", nullptr)) {
      seen = true;
      PostMessageW(window, WM_CLOSE, 0, 0);
    }
  };
  const vl::test::ProgramRun done = runProgram(programDir() + L"Vistrel.exe", GetParam(), start);
  ASSERT_FALSE(done.timedOut);
  EXPECT_TRUE(seen);
  EXPECT_EQ(done.exitCode, 0u);
  EXPECT_EQ(fileText(lastErrorFile()), "<missing>");
  EXPECT_TRUE(done.messageBoxes.empty());
}

INSTANTIATE_TEST_SUITE_P(
    CommandLines, WindowMode,
    testing::Values(std::vector<std::wstring>{}, std::vector<std::wstring>{L"--camera-test", L"in.ts"},
                    std::vector<std::wstring>{L"--media-test", L"in.ts"},
                    std::vector<std::wstring>{L"--session-test", L"h", L"22"},
                    std::vector<std::wstring>{L"--install-headset-test"},
                    std::vector<std::wstring>{L"--action", L"start-recording", L"more"},
                    std::vector<std::wstring>{L"--Media-Test", L"in.ts", L"out.mp4"}));

struct PromptCase {
  std::vector<std::wstring> args;
  const wchar_t* question;
};

class PasswordPrompt : public testing::TestWithParam<PromptCase> {};

// The prompt program's name wins over every option; the dialog is answered with Connect.
TEST_P(PasswordPrompt, AsksTheQuestionItWasGiven) {
  const vl::test::ProgramRun done = runProgram(programDir() + L"VistrelAskPass.exe", GetParam().args);
  ASSERT_FALSE(done.timedOut);
  ASSERT_EQ(done.messageBoxes.size(), 1u);
  EXPECT_EQ(done.messageBoxes[0], std::wstring(L"Vistrel \u00B7 SSH authentication\n") + GetParam().question);
  EXPECT_EQ(done.exitCode, 0u);
}

INSTANTIATE_TEST_SUITE_P(Questions, PasswordPrompt,
                         testing::Values(PromptCase{{L"--media-test", L"in.ts", L"out.mp4"}, L"--media-test"},
                                         PromptCase{{}, L"SSH password"},
                                         PromptCase{{L"steamos@192.0.2.7's password: "}, L"steamos@192.0.2.7's password: "}));

}  // namespace
