// Runs copies of the built Vistrel.exe and VistrelAskPass.exe beside a stand-in application
// library (fake_native.dll) or none, with this test process playing the running instance.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <thread>
#include <vector>

#include "common/window_messages.h"
#include "exe_folder.h"
#include "program_run.h"

namespace {

using vl::test::exeFolder;
using vl::test::fileText;
using vl::test::programDir;
using vl::test::runProgram;

// bench\<name>\ with the launcher copied under the given file names, and the library if any.
std::wstring bench(const std::wstring& name, const std::vector<std::wstring>& programs, const wchar_t* library) {
  // The returned path ends in a backslash, so callers append the program name directly.
  const std::wstring folder = vl::test::freshFolder(exeFolder() + L"bench\\" + name) + L"\\";
  for (const std::wstring& program : programs) {
    // Every name but VistrelAskPass.exe gets a copy of Vistrel.exe, so "vistrel.exe" and
    // "Vistrel2.exe" are the same program under another name.
    const std::wstring source = programDir() + (program == L"VistrelAskPass.exe" ? L"VistrelAskPass.exe" : L"Vistrel.exe");
    EXPECT_TRUE(CopyFileW(source.c_str(), (folder + program).c_str(), FALSE)) << GetLastError();
  }
  if (library != nullptr) {
    // Whatever library is chosen, it is placed under the one name that the launcher loads.
    EXPECT_TRUE(CopyFileW((exeFolder() + library).c_str(), (folder + L"Vistrel.Native.dll").c_str(), FALSE));
  }
  return folder;
}

std::wstring logFile() { return exeFolder() + L"bench\\fake-native.log"; }

// A copy of one WM_COPYDATA message; the sender's data may be used only while the message is being
// handled.
struct Received {
  ULONG_PTR tag;
  DWORD bytes;
  std::wstring text;
};
// Filled by instanceWindow and emptied in SetUp, so a test sees only its own messages.
std::vector<Received> received;

LRESULT CALLBACK instanceWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COPYDATA) {
    const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    Received r{data->dwData, data->cbData, {}};
    // The size is in bytes and includes the final null: 18 bytes give 18 / 2 - 1 = 8 characters,
    // the length of "activate".
    if (data->cbData >= 2) {
      r.text.assign(static_cast<const wchar_t*>(data->lpData), data->cbData / 2 - 1);
    }
    received.push_back(r);
    return TRUE;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

HWND makeInstanceWindow() {
  // The class can be registered only once per process, while several tests make a window.
  static bool registered = false;
  if (!registered) {
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = instanceWindow;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = vl::kMainWindowClass;
    registered = RegisterClassW(&windowClass) != 0;
  }
  // The window is never shown. It belongs to the calling thread, which must process messages for a
  // sender to get an answer.
  return CreateWindowExW(0, vl::kMainWindowClass, L"Vistrel", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr,
                         nullptr, GetModuleHandleW(nullptr), nullptr);
}

class Launcher : public testing::Test {
 protected:
  // The launched programs inherit these variables. The exit code 42 differs from the launcher's
  // own 0 and 1, so it shows that the library's result was passed on.
  void SetUp() override {
    CreateDirectoryW((exeFolder() + L"bench").c_str(), nullptr);
    DeleteFileW(logFile().c_str());
    SetEnvironmentVariableW(L"VL_FAKE_LOG", logFile().c_str());
    SetEnvironmentVariableW(L"VL_FAKE_EXIT", L"42");
    received.clear();
  }
  // Both must go, or the next test's launcher would still find a running instance. DestroyWindow
  // works only on the thread that made the window, so window_ must not hold one made elsewhere.
  void TearDown() override {
    if (window_ != nullptr) {
      DestroyWindow(window_);
    }
    if (mutex_ != nullptr) {
      CloseHandle(mutex_);
    }
  }
  // This process becomes the running instance: the mutex, and the window unless told not to.
  void beRunningInstance(bool withWindow = true) {
    // Created without taking ownership; it is the existence of the name that marks a running
    // instance. The handle has to stay open until TearDown, as the name disappears with the last
    // handle.
    mutex_ = CreateMutexW(nullptr, FALSE, L"Local\\Vistrel");
    ASSERT_NE(mutex_, nullptr);
    if (withWindow) {
      window_ = makeInstanceWindow();
      ASSERT_NE(window_, nullptr);
    }
  }
  HANDLE mutex_ = nullptr;
  HWND window_ = nullptr;
};

// Title and text of the message box, joined by a line feed. The comparison is exact, so a change
// of wording in the launcher needs the same change here.
constexpr wchar_t kLibraryMissing[] =
    L"Vistrel\nVistrel.Native.dll could not be loaded. Extract the complete package for this PC's "
    L"architecture. On Windows N, install the Media Feature Pack from Settings > Optional features.";

TEST_F(Launcher, WithoutItsLibraryShowsTheMessageAndExitsWithOne) {
  const std::wstring alone = bench(L"alone", {L"Vistrel.exe"}, nullptr);
  // A library in the current folder is never used.
  const std::wstring decoy = bench(L"decoy", {}, L"fake_native.dll");
  vl::test::ProgramStart start;
  // The launcher starts with the decoy's folder as its current folder, while its own folder has no
  // library.
  start.directory = decoy;
  const vl::test::ProgramRun run = runProgram(alone + L"Vistrel.exe", {}, start);
  EXPECT_EQ(run.exitCode, 1u);
  ASSERT_EQ(run.messageBoxes.size(), 1u);
  EXPECT_EQ(run.messageBoxes[0], kLibraryMissing);
  // The decoy would have logged a line, so the missing log shows that its entry was not called.
  EXPECT_EQ(fileText(logFile()), "<missing>");
}

TEST_F(Launcher, LibraryWithoutTheEntryExitsWithOneSilently) {
  const std::wstring folder = bench(L"no-entry", {L"Vistrel.exe"}, L"no_entry.dll");
  const vl::test::ProgramRun run = runProgram(folder + L"Vistrel.exe", {});
  // The same exit code as for a missing library, but without the message box, because this library
  // can be loaded.
  EXPECT_EQ(run.exitCode, 1u);
  EXPECT_TRUE(run.messageBoxes.empty());
}

// One launch: the file name the launcher runs under, its arguments, and whether the mutex must
// exist by the time the library's entry is called.
struct EntryCase {
  const wchar_t* folder;
  const wchar_t* program;
  std::vector<std::wstring> args;
  bool takesMutex;
};

class LauncherEntry : public Launcher, public testing::WithParamInterface<EntryCase> {};

// The entry gets the instance, the show command and the update table; its result is the exit
// code. Only "Vistrel.exe" (exactly) without a self-test named anywhere takes the mutex.
TEST_P(LauncherEntry, CallsTheLibrary) {
  const EntryCase& c = GetParam();
  const std::wstring folder = bench(c.folder, {c.program}, L"fake_native.dll");
  vl::test::ProgramStart start;
  // SW_SHOWMINNOACTIVE is 7, the "show=7" expected in the log; an ordinary start would not give
  // this value, so it must have been passed through.
  start.showCommand = SW_SHOWMINNOACTIVE;
  const vl::test::ProgramRun run = runProgram(folder + c.program, c.args, start);
  EXPECT_EQ(run.exitCode, 42u);
  EXPECT_EQ(fileText(logFile()), std::string("show=7 instance=1 table=1 mutex=") + (c.takesMutex ? "1" : "0") + "\n");
}

// "--camera-test" does not count as a self-test here and still takes the mutex. "y--session-testz"
// shows that the name is found inside a longer argument too, and "vistrel.exe" that the file name
// is compared with regard to case.
INSTANTIATE_TEST_SUITE_P(
    Names, LauncherEntry,
    testing::Values(EntryCase{L"app", L"Vistrel.exe", {}, true},
                    EntryCase{L"app", L"Vistrel.exe", {L"--camera-test", L"a", L"b"}, true},
                    EntryCase{L"app", L"Vistrel.exe", {L"--media-test", L"a", L"b"}, false},
                    EntryCase{L"app", L"Vistrel.exe", {L"x", L"y--session-testz"}, false},
                    EntryCase{L"prompt", L"VistrelAskPass.exe", {L"Password:"}, false},
                    EntryCase{L"lower", L"vistrel.exe", {}, false},
                    EntryCase{L"other", L"Vistrel2.exe", {}, false}));

// The arguments of a second start and the verb that the running instance must receive for them.
struct ForwardCase {
  std::vector<std::wstring> args;
  std::wstring verb;
};

class LauncherSecondStart : public Launcher, public testing::WithParamInterface<ForwardCase> {};

// (Whether "activate" also allowed the running process to take the foreground cannot be seen
// under Wine, whose AllowSetForegroundWindow has no visible effect.)
TEST_P(LauncherSecondStart, ForwardsTheVerbAndExitsWithZero) {
  // Must come before the launch, or the launcher would find no mutex and run the library itself.
  beRunningInstance();
  const std::wstring folder = bench(L"app", {L"Vistrel.exe"}, L"fake_native.dll");
  const vl::test::ProgramRun run = runProgram(folder + L"Vistrel.exe", GetParam().args);
  EXPECT_EQ(run.exitCode, 0u);
  EXPECT_EQ(fileText(logFile()), "<missing>");  // the library's entry never ran
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].tag, 0x564C4143u);
  // Two bytes per character including the final null: "activate" gives (8 + 1) * 2 = 18.
  EXPECT_EQ(received[0].bytes, (GetParam().verb.size() + 1) * 2);
  EXPECT_EQ(received[0].text, GetParam().verb);
}

// A verb is forwarded only when exactly one argument follows "--action"; with none or two the
// launcher falls back to "activate", as it does for the other command lines here.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, LauncherSecondStart,
    testing::Values(ForwardCase{{}, L"activate"}, ForwardCase{{L"--action", L"start-recording"}, L"start-recording"},
                    ForwardCase{{L"--action"}, L"activate"}, ForwardCase{{L"--action", L"a", L"b"}, L"activate"},
                    ForwardCase{{L"--demo"}, L"activate"}, ForwardCase{{L"--camera-test", L"a", L"b"}, L"activate"},
                    ForwardCase{{L"--install-headset-test", L"192.0.2.7"}, L"activate"}));

TEST_F(Launcher, SecondStartKeepsLookingForAWindowStillBeingMade) {
  beRunningInstance(false);
  const std::wstring folder = bench(L"app", {L"Vistrel.exe"}, L"fake_native.dll");
  // The window appears a second after the second launcher started.
  const UINT_PTR timer = SetTimer(nullptr, 0, 1000, [](HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    makeInstanceWindow();
  });
  const vl::test::ProgramRun run = runProgram(folder + L"Vistrel.exe", {L"--action", L"stop-recording"});
  KillTimer(nullptr, timer);
  EXPECT_EQ(run.exitCode, 0u);
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].text, L"stop-recording");
  // This window was not stored in window_, so TearDown does not know it; left behind, it would be
  // found by the tests that follow.
  if (HWND late = FindWindowW(vl::kMainWindowClass, nullptr)) {
    DestroyWindow(late);
  }
}

TEST_F(Launcher, SecondStartGivesUpWhenNoWindowAppears) {
  // The mutex without a window: the launcher knows of an instance but has nobody to send its verb
  // to.
  beRunningInstance(false);
  const std::wstring folder = bench(L"app", {L"Vistrel.exe"}, L"fake_native.dll");
  const vl::test::ProgramRun run = runProgram(folder + L"Vistrel.exe", {});
  EXPECT_EQ(run.exitCode, 0u);
  EXPECT_GE(run.milliseconds, 4500u);  // about 100 tries 50 ms apart
  EXPECT_EQ(fileText(logFile()), "<missing>");
}

TEST_F(Launcher, SecondStartDoesNotWaitForAHungWindow) {
  beRunningInstance(false);
  HANDLE made = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HWND hung = nullptr;
  // A window whose thread stops dispatching messages.
  std::thread owner([&] {
    hung = makeInstanceWindow();
    SetEvent(made);
    Sleep(9000);
    DestroyWindow(hung);
  });
  // The launcher may start only once the window exists; otherwise the test would measure the
  // search for a window instead.
  WaitForSingleObject(made, 5000);
  const std::wstring folder = bench(L"app", {L"Vistrel.exe"}, L"fake_native.dll");
  const vl::test::ProgramRun run = runProgram(folder + L"Vistrel.exe", {L"--action", L"x"});
  owner.join();
  CloseHandle(made);
  EXPECT_EQ(run.exitCode, 0u);
  // Below the 9 seconds for which the window hangs, so the launcher gave up by itself and was not
  // released by the window's end.
  EXPECT_LT(run.milliseconds, 7000u);
}

TEST_F(Launcher, ExitsWithOneWhenTheMutexCannotBeMade) {
  // Another kind of object holds the name.
  HANDLE squatter = CreateEventW(nullptr, TRUE, FALSE, L"Local\\Vistrel");
  // Events and mutexes share one set of names, so CreateMutexW fails while an event holds this
  // one.
  ASSERT_NE(squatter, nullptr);
  const std::wstring folder = bench(L"app", {L"Vistrel.exe"}, L"fake_native.dll");
  const vl::test::ProgramRun run = runProgram(folder + L"Vistrel.exe", {});
  CloseHandle(squatter);
  // Not 0, which would mean that the launcher took the event for a running instance and ended as a
  // second start.
  EXPECT_EQ(run.exitCode, 1u);
  EXPECT_EQ(fileText(logFile()), "<missing>");
}

// Two launchers of the same folder: the first runs the library (whose stand-in window logs what
// arrives), every later start forwards its verb and exits with 0 without running the library.
TEST_F(Launcher, SecondLauncherForwardsToTheFirst) {
  const std::wstring folder = bench(L"app", {L"Vistrel.exe"}, L"fake_native.dll");
  // Reaches the first launcher through the inherited environment. The later starts never call the
  // library, so it has no effect on them.
  SetEnvironmentVariableW(L"VL_FAKE_WINDOW", L"1");
  std::wstring line = L"\"" + folder + L"Vistrel.exe\"";
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_SHOWNORMAL;
  PROCESS_INFORMATION first = {};
  // Started directly and not through runProgram, because this launcher must keep running while the
  // others start.
  ASSERT_TRUE(CreateProcessW((folder + L"Vistrel.exe").c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                             nullptr, &startup, &first));
  // Waits up to 200 x 50 ms = 10 seconds for the first instance's window, so that the next starts
  // find it.
  for (int i = 0; i < 200 && FindWindowW(vl::kMainWindowClass, nullptr) == nullptr; ++i) {
    Sleep(50);
  }
  // Each start ends before the next begins, which fixes the order of the lines in the log.
  // "stop-fake" comes last because it ends the window.
  const DWORD second = runProgram(folder + L"Vistrel.exe", {L"--action", L"start-recording"}).exitCode;
  const DWORD third = runProgram(folder + L"Vistrel.exe", {}).exitCode;
  const DWORD last = runProgram(folder + L"Vistrel.exe", {L"--action", L"stop-fake"}).exitCode;
  SetEnvironmentVariableW(L"VL_FAKE_WINDOW", nullptr);
  EXPECT_EQ(WaitForSingleObject(first.hProcess, 10000), WAIT_OBJECT_0);
  DWORD firstExit = 0;
  GetExitCodeProcess(first.hProcess, &firstExit);
  CloseHandle(first.hThread);
  CloseHandle(first.hProcess);
  EXPECT_EQ(second, 0u);
  EXPECT_EQ(third, 0u);
  EXPECT_EQ(last, 0u);
  EXPECT_EQ(firstExit, 42u);
  // The byte counts are (15 + 1) * 2 = 32, (8 + 1) * 2 = 18 and (9 + 1) * 2 = 20. A single "show"
  // line means that the library ran once in four starts, and show=1 is the SW_SHOWNORMAL given
  // above.
  EXPECT_EQ(fileText(logFile()),
            "show=1 instance=1 table=1 mutex=1\n"
            "copydata tag=564c4143 bytes=32 verb=start-recording\n"
            "copydata tag=564c4143 bytes=18 verb=activate\n"
            "copydata tag=564c4143 bytes=20 verb=stop-fake\n");
}

// The real application library: a self-test runs beside a running instance.
TEST_F(Launcher, SelfTestsRunBesideARunningInstance) {
  beRunningInstance();
  const vl::test::ProgramRun media =
      runProgram(programDir() + L"Vistrel.exe", {L"--media-test", L"missing.ts", L"out.mp4"});
  EXPECT_NE(media.exitCode, 0u);  // ran the test (its input is missing) instead of forwarding
  const vl::test::ProgramRun second = runProgram(programDir() + L"Vistrel.exe", {});
  EXPECT_EQ(second.exitCode, 0u);
  // One message from two starts: the self-test sent nothing, and the plain start sent its
  // "activate".
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].text, L"activate");
}

}  // namespace
