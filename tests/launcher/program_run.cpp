/*
 * Starts a program, then loops until it ends or its time runs out. A round dispatches the calling
 * thread's messages, runs the caller's hook and looks for new dialogs of that process, whose texts
 * are recorded before OK is posted to them. The two enumeration callbacks keep no state of their
 * own: they write through the pointer passed as LPARAM. A start that fails and a run that times
 * out come back in the same result struct as a normal end.
 */
#include "program_run.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "native/link/text.h"

namespace vl::test {
namespace {

struct BoxSearch {
  DWORD process;
  std::vector<HWND> boxes;
};

// #32770 is the window class of system dialogs, message boxes included. Returning TRUE for windows
// that don't match as well keeps the enumeration going.
BOOL CALLBACK collectBox(HWND window, LPARAM context) {
  auto* search = reinterpret_cast<BoxSearch*>(context);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  wchar_t name[64] = {};
  GetClassNameW(window, name, 64);
  if (owner == search->process && std::wstring(name) == L"#32770" && IsWindowVisible(window)) {
    search->boxes.push_back(window);
  }
  return TRUE;
}

// Texts are joined in enumeration order with nothing between them: two statics "A" and "B" add
// "AB".
BOOL CALLBACK collectStaticText(HWND child, LPARAM context) {
  wchar_t name[64] = {};
  GetClassNameW(child, name, 64);
  if (std::wstring(name) == L"Static") {
    wchar_t text[2048] = {};
    GetWindowTextW(child, text, 2048);
    if (text[0] != L'\0') {
      *reinterpret_cast<std::wstring*>(context) += text;
    }
  }
  return TRUE;
}

}  // namespace

std::string narrow(const std::wstring& text) { return toUtf8(text); }

std::wstring commandLine(const std::wstring& exe, const std::vector<std::wstring>& args) {
  std::wstring line = quoteWindowsArg(exe);
  for (const std::wstring& arg : args) {
    line += L" " + quoteWindowsArg(arg);
  }
  return line;
}

ProgramRun runProgram(const std::wstring& exe, const std::vector<std::wstring>& args,
                      const ProgramStart& start) {
  // CreateProcessW may write into the command line buffer, so it gets this local, modifiable
  // string.
  std::wstring line = commandLine(exe, args);
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = start.showCommand;
  PROCESS_INFORMATION info = {};
  ProgramRun run;
  if (!CreateProcessW(exe.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      start.directory.empty() ? nullptr : start.directory.c_str(), &startup, &info)) {
    // The low bits keep the Windows error: a missing file (error 2) gives 0xDEAD0002.
    run.exitCode = 0xDEAD0000 | GetLastError();
    return run;
  }
  const ULONGLONG began = GetTickCount64();
  std::vector<HWND> seen;
  for (;;) {
    // Wakes for the program's end, for a message to this thread, or after 50 ms; the first of
    // these alone leaves the loop here.
    const DWORD wait = MsgWaitForMultipleObjects(1, &info.hProcess, FALSE, 50, QS_ALLINPUT);
    if (wait == WAIT_OBJECT_0) {
      break;
    }
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    if (start.whileRunning) {
      start.whileRunning();
    }
    BoxSearch search{info.dwProcessId, {}};
    EnumWindows(collectBox, reinterpret_cast<LPARAM>(&search));
    // A box stays visible until its program handles the OK, so a later round can find it again.
    // Without the list of known boxes its text would be recorded twice.
    for (HWND box : search.boxes) {
      bool known = false;
      for (HWND old : seen) {
        known = known || old == box;
      }
      if (known) {
        continue;
      }
      seen.push_back(box);
      wchar_t caption[256] = {};
      GetWindowTextW(box, caption, 256);
      std::wstring text = std::wstring(caption) + L"\n";
      EnumChildWindows(box, collectStaticText, reinterpret_cast<LPARAM>(&text));
      run.messageBoxes.push_back(text);
      // Posted rather than sent, so a busy program can't block this thread and its timeout check.
      PostMessageW(box, WM_COMMAND, IDOK, 0);
    }
    if (GetTickCount64() - began > start.timeoutMs) {
      run.timedOut = true;
      TerminateProcess(info.hProcess, 0xDEADDEAD);
      // Termination is asynchronous; reading the exit code before the process has ended would give
      // STILL_ACTIVE instead of 0xDEADDEAD.
      WaitForSingleObject(info.hProcess, 5000);
      break;
    }
  }
  run.milliseconds = static_cast<DWORD>(GetTickCount64() - began);
  GetExitCodeProcess(info.hProcess, &run.exitCode);
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  return run;
}

std::wstring freshFolder(const std::wstring& path) {
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);
  std::filesystem::create_directories(path);
  return path;
}

std::string fileText(const std::wstring& path) {
  std::ifstream file(std::filesystem::path(path), std::ios::binary);
  if (!file) {
    return "<missing>";
  }
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

}  // namespace vl::test
