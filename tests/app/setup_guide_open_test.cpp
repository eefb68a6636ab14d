// The Setup Guide command of the real window opens the page shipped beside the program: the
// prefix's program for .html pages is our recorder, which notes the page it was given.
#include <gtest/gtest.h>
#include <windows.h>

#include <cwctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "launcher/exe_folder.h"
#include "launcher/program_run.h"

namespace {

std::string readAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::wstring folded(std::wstring path) {
  for (auto& c : path) {
    c = c == L'/' ? L'\\' : static_cast<wchar_t>(std::towlower(c));
  }
  return path;
}

TEST(SetupGuideCommand, OpensTheGuideBesideTheProgram) {
  const std::wstring program = vl::test::programDir();
  const std::wstring record = vl::test::exeFolder() + L"setup-guide-opened.txt";
  DeleteFileW(record.c_str());
  SetEnvironmentVariableW(L"VL_HTML_RECORD", record.c_str());

  HWND window = nullptr;
  bool asked = false;
  bool closed = false;
  vl::test::ProgramStart start;
  start.timeoutMs = 60000;
  start.whileRunning = [&] {
    if (window == nullptr) {
      window = FindWindowW(L"VistrelWindow", nullptr);
      return;
    }
    if (!asked) {
      PostMessageW(window, WM_COMMAND, MAKEWPARAM(222, BN_CLICKED), 0);  // Setup Guide
      asked = true;
      return;
    }
    if (!closed && !vl::test::fileText(record).starts_with("<missing>")) {
      PostMessageW(window, WM_CLOSE, 0, 0);
      closed = true;
    }
  };
  const auto run = vl::test::runProgram(program + L"Vistrel.exe", {}, start);
  SetEnvironmentVariableW(L"VL_HTML_RECORD", nullptr);
  EXPECT_FALSE(run.timedOut);
  EXPECT_EQ(run.exitCode, 0u);
  ASSERT_TRUE(closed) << "the window never opened the guide";

  std::string opened = vl::test::fileText(record);
  ASSERT_FALSE(opened.empty());
  opened.pop_back();  // its line feed
  const std::wstring page(opened.begin(), opened.end());
  EXPECT_EQ(folded(page), folded(program + L"Setup.html"));
  // The page beside the program is the one whose messages the host test checks.
  const char* source = std::getenv("VL_SOURCE_DIR");
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(readAll(program + L"Setup.html"), readAll(std::filesystem::path(source) / "native/app/Setup.html"));
}

}  // namespace
