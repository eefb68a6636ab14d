// Runs a Windows program for a test and watches it: the exit code, whether it showed message
// boxes (their texts; each is closed with OK), while the calling thread keeps dispatching its
// own messages, so a test window of this process can answer the program.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace vl::test {

struct ProgramRun {
  DWORD exitCode = STILL_ACTIVE;
  bool timedOut = false;
  std::vector<std::wstring> messageBoxes;  // caption, "\n", then the texts of the box
  DWORD milliseconds = 0;
};

struct ProgramStart {
  std::wstring directory;  // empty: this process's current folder
  WORD showCommand = SW_SHOWNORMAL;
  DWORD timeoutMs = 30000;
  std::function<void()> whileRunning;  // called about every 50 ms until the program ends
};

// The program and its arguments as one Windows command line, each argument quoted.
std::wstring commandLine(const std::wstring& exe, const std::vector<std::wstring>& args);

ProgramRun runProgram(const std::wstring& exe, const std::vector<std::wstring>& args,
                      const ProgramStart& start = {});

// A folder for one test's files: emptied, then created.
std::wstring freshFolder(const std::wstring& path);

// The whole content of a file, or "<missing>".
std::string fileText(const std::wstring& path);

std::string narrow(const std::wstring& text);

}  // namespace vl::test
