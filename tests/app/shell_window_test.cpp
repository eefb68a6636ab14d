// The real window playing the sample video, from outside: once "TaskbarButtonCreated" arrives
// (Wine never sends it, so the test posts it) the overlay and the jump list follow the state,
// the Setup Guide command opens the page beside the program, and closing leaves the idle jump
// list. The prefix's shell classes are our recording stand-in, and its program for .html pages
// our recorder; both write to files this test names in the inherited environment.
#include <gtest/gtest.h>
#include <windows.h>

#include <cwctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "launcher/exe_folder.h"
#include "launcher/program_run.h"

namespace {

std::string readAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> lines(const std::wstring& path) {
  std::stringstream in(readAll(path));
  std::vector<std::string> out;
  std::string line;
  while (std::getline(in, line)) {
    out.push_back(line);
  }
  return out;
}

std::wstring folded(std::wstring path) {
  for (auto& c : path) {
    c = c == L'/' ? L'\\' : static_cast<wchar_t>(std::towlower(c));
  }
  return path;
}

// The last committed jump list: each task's title and arguments; path gets the program it runs.
std::vector<std::string> lastCommittedTasks(const std::vector<std::string>& calls, std::string* path) {
  std::vector<std::string> tasks, current;
  for (const auto& line : calls) {
    if (line.starts_with("DestinationList.BeginList")) {
      current.clear();
    } else if (line.starts_with("Task\t")) {
      std::stringstream fields(line);
      std::string kind, title, arguments;
      std::getline(fields, kind, '\t');
      std::getline(fields, title, '\t');
      std::getline(fields, arguments, '\t');
      std::getline(fields, *path, '\t');
      current.push_back(title + "|" + arguments);
    } else if (line == "DestinationList.CommitList") {
      tasks = current;
    }
  }
  return tasks;
}

bool has(const std::vector<std::string>& calls, const std::string& prefix) {
  for (const auto& line : calls) {
    if (line.starts_with(prefix)) {
      return true;
    }
  }
  return false;
}

// A refresh that showed this overlay has also committed its jump list.
bool committedAfter(const std::vector<std::string>& calls, const std::string& overlay) {
  bool shown = false;
  for (const auto& line : calls) {
    shown = shown || line.starts_with(overlay);
    if (shown && line == "DestinationList.CommitList") {
      return true;
    }
  }
  return false;
}

TEST(ShellWindow, OverlayJumpListAndSetupGuideFollowTheRealWindow) {
  const std::wstring program = vl::test::programDir();
  const std::wstring shellRecord = vl::test::exeFolder() + L"shell-window-calls.txt";
  const std::wstring pageRecord = vl::test::exeFolder() + L"shell-window-page.txt";
  DeleteFileW(shellRecord.c_str());
  DeleteFileW(pageRecord.c_str());
  SetEnvironmentVariableW(L"VL_SHELL_RECORD", shellRecord.c_str());
  SetEnvironmentVariableW(L"VL_HTML_RECORD", pageRecord.c_str());
  const UINT buttonCreated = RegisterWindowMessageW(L"TaskbarButtonCreated");

  HWND window = nullptr;
  int step = 0;
  std::vector<std::string> whileLive;
  vl::test::ProgramStart start;
  start.timeoutMs = 60000;
  start.whileRunning = [&] {
    switch (step) {
      case 0:
        window = FindWindowW(L"VistrelWindow", nullptr);
        if (window != nullptr) {
          PostMessageW(window, buttonCreated, 0, 0);
          ++step;
        }
        break;
      case 1:  // the sample plays: the overlay shows its green dot and text
        if (committedAfter(lines(shellRecord), "TaskbarList.SetOverlayIcon\tStreaming\t")) {
          whileLive = lines(shellRecord);
          PostMessageW(window, WM_COMMAND, MAKEWPARAM(222, BN_CLICKED), 0);  // Setup Guide
          ++step;
        }
        break;
      case 2:
        if (!lines(pageRecord).empty()) {
          PostMessageW(window, WM_CLOSE, 0, 0);
          ++step;
        }
        break;
      default:
        break;
    }
  };
  const auto run = vl::test::runProgram(program + L"Vistrel.exe", {L"--demo"}, start);
  SetEnvironmentVariableW(L"VL_SHELL_RECORD", nullptr);
  SetEnvironmentVariableW(L"VL_HTML_RECORD", nullptr);
  EXPECT_FALSE(run.timedOut);
  EXPECT_EQ(run.exitCode, 0u);
  ASSERT_EQ(step, 3) << "stopped at step " << step;

  // While the sample played: the taskbar object, a green-dot overlay, the live tasks, each
  // running the launcher with its verb.
  EXPECT_TRUE(has(whileLive, "TaskbarList.HrInit"));
  std::string taskPath;
  EXPECT_EQ(lastCommittedTasks(whileLive, &taskPath),
            (std::vector<std::string>{"Open Vistrel|--action activate", "Stop Streaming|--action stop-stream",
                                      "Start Recording|--action start-recording",
                                      "Take Screenshot|--action screenshot"}));
  EXPECT_EQ(folded(std::wstring(taskPath.begin(), taskPath.end())), folded(program + L"Vistrel.exe"));

  // Closed: the overlay cleared and the idle jump list left behind.
  const auto all = lines(shellRecord);
  std::string lastOverlay;
  for (const auto& line : all) {
    if (line.starts_with("TaskbarList.SetOverlayIcon")) {
      lastOverlay = line;
    }
  }
  EXPECT_EQ(lastOverlay, "TaskbarList.SetOverlayIcon\tReady\tnone");
  EXPECT_EQ(lastCommittedTasks(all, &taskPath),
            (std::vector<std::string>{"Open Vistrel|--action activate", "Start Streaming|--action start-stream"}));

  // The Setup Guide: the page beside the program, the one whose messages the host test checks.
  const auto opened = lines(pageRecord);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(folded(std::wstring(opened[0].begin(), opened[0].end())), folded(program + L"Setup.html"));
  const char* source = std::getenv("VL_SOURCE_DIR");
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(readAll(program + L"Setup.html"), readAll(std::filesystem::path(source) / "native/app/Setup.html"));
}

}  // namespace
