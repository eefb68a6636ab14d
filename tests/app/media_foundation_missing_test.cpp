// The programs in a folder where Media Foundation cannot start (tests/app/mfplat_standin.cpp):
// every mode ends through the failure path with the same message.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <utility>
#include <vector>

#include "launcher/exe_folder.h"
#include "launcher/program_run.h"
#include "native/link/names.h"

namespace {

using vl::test::fileText;

const char kMessage[] =
    "Windows Media Foundation could not start. On Windows N, install the Media Feature Pack. (0x80004001)";

std::wstring folder() { return vl::test::exeFolder() + L"no-media-foundation\\"; }
std::wstring lastErrorFile() { return (vl::appDataDir() / L"last-error.txt").wstring(); }

TEST(MediaFoundationMissing, StartWithoutArgumentsShowsTheMessage) {
  // Removes the text of an earlier run, which could otherwise satisfy the check below.
  DeleteFileW(lastErrorFile().c_str());
  const vl::test::ProgramRun run = vl::test::runProgram(folder() + L"Vistrel.exe", {});
  EXPECT_EQ(run.exitCode, 1u);
  // Has to stop the test on a mismatch, since the next line reads element 0.
  ASSERT_EQ(run.messageBoxes.size(), 1u);
  EXPECT_EQ(vl::test::narrow(run.messageBoxes[0]), std::string("Vistrel\n") + kMessage);
  EXPECT_EQ(fileText(lastErrorFile()), kMessage);
}

// Both starts carry arguments, which keeps the failure out of a message box.
TEST(MediaFoundationMissing, PromptAndSelfTestsOnlyWriteTheFile) {
  for (const auto& [program, args] :
       {std::pair<std::wstring, std::vector<std::wstring>>{L"VistrelAskPass.exe", {L"Password:"}},
        {L"Vistrel.exe", {L"--media-test", L"in.ts", L"out.mp4"}}}) {
    // Needed in each pass: both programs write the same message to the same file, so the second
    // could otherwise pass on what the first left behind.
    DeleteFileW(lastErrorFile().c_str());
    const vl::test::ProgramRun run = vl::test::runProgram(folder() + program, args);
    EXPECT_EQ(run.exitCode, 1u);
    EXPECT_TRUE(run.messageBoxes.empty());  // not even the password dialog
    EXPECT_EQ(fileText(lastErrorFile()), kMessage);
  }
}

}  // namespace
