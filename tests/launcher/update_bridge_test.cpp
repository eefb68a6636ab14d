// The update bridge against our stand-in WinSparkle.dll. The same test program runs from four
// folders: beside the complete stand-in (this folder), beside builds that lack an export, and
// with no library at all; each suite runs only in its folder.
#include "launcher/update_bridge.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "build_settings.h"
#include "common/window_messages.h"
#include "exe_folder.h"
#include "program_run.h"

namespace {

using vl::test::exeFolder;
using vl::test::fileText;

// The name of the folder the test program runs from. The trailing backslash is cut first, or the
// search for the last separator would leave an empty name: "C:\t\launcher\" gives "launcher".
std::wstring variant() {
  const std::wstring folder = exeFolder();
  const std::wstring name = folder.substr(0, folder.size() - 1);
  return name.substr(name.find_last_of(L"\\/") + 1);
}

// GTEST_SKIP returns from the function it stands in, so this belongs at the top of the test body
// itself, not in a helper. The fixture's SetUp and TearDown still run for a skipped test.
#define REQUIRE_FOLDER(name)                          \
  if (variant() != name) {                            \
    GTEST_SKIP() << "runs from the folder " << #name; \
  }

std::wstring logFile() { return exeFolder() + L"sparkle.log"; }

std::vector<std::string> logLines() {
  std::vector<std::string> lines;
  std::istringstream text(fileText(logFile()));
  for (std::string line; std::getline(text, line);) {
    lines.push_back(line);
  }
  if (lines.size() == 1 && lines[0] == "<missing>") {
    lines.clear();
  }
  return lines;
}

// The application's main window as the bridge sees it: what it was sent and posted.
std::vector<UINT> arrived;
LRESULT canInstallAnswer = 1;

// WM_CLOSE is recorded and swallowed: DefWindowProcW would destroy the window, which the fixture
// still needs until TearDown.
LRESULT CALLBACK mainWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == vl::WM_APP_CAN_INSTALL_UPDATE) {
    arrived.push_back(message);
    return canInstallAnswer;
  }
  if (message == WM_CLOSE || message == vl::WM_APP_UPDATE_FAILED) {
    arrived.push_back(message);
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

// The window belongs to the thread that calls this, and its messages are handled there. The class
// is registered once per process; SetUp does that on the main thread before a test can call this
// from another one.
HWND makeMainWindow() {
  static bool registered = false;
  if (!registered) {
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = mainWindow;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"UpdateBridgeTestWindow";
    registered = RegisterClassW(&windowClass) != 0;
  }
  return CreateWindowExW(0, L"UpdateBridgeTestWindow", L"", WS_OVERLAPPEDWINDOW, 0, 0, 50, 50, nullptr, nullptr,
                         GetModuleHandleW(nullptr), nullptr);
}

// Empties the queue without waiting. PeekMessageW also delivers messages that other threads have
// sent to this thread's windows.
void pump() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    DispatchMessageW(&message);
  }
}

// Fires one of the library's callbacks on its own thread while this thread keeps dispatching.
DWORD fire(const char* which, const std::wstring& argument = L"") {
  using FireFn = HANDLE (*)(const char*, const wchar_t*);
  // Takes no reference on the library, so firing a callback doesn't keep it loaded and the checks
  // for unloading stay valid.
  HMODULE library = GetModuleHandleW(L"WinSparkle.dll");
  EXPECT_NE(library, nullptr);
  if (library == nullptr) {
    return 0xFFFFFFFF;
  }
  auto fireFn = reinterpret_cast<FireFn>(reinterpret_cast<void*>(GetProcAddress(library, "standin_fire")));
  HANDLE thread = fireFn(which, argument.c_str());
  // The callback's thread may be waiting for this thread's window to answer, so a plain wait could
  // block both. The 10 seconds only restart the wait; the loop ends with the thread.
  while (MsgWaitForMultipleObjects(1, &thread, FALSE, 10000, QS_ALLINPUT) != WAIT_OBJECT_0) {
    pump();
  }
  // A message posted just before the thread ended may still be queued. Handling it here makes the
  // recorded messages complete when this function returns.
  pump();
  DWORD result = 0;
  GetExitCodeThread(thread, &result);
  CloseHandle(thread);
  return result;
}

// Gives a test an empty log, a key that is accepted and a new window. TearDown shuts the bridge
// down before it destroys the window the bridge was given. It does so after skipped tests, failed
// inits and tests that already called shutdown, so shutdown has to tolerate all of these.
class Bridge : public testing::Test {
 protected:
  void SetUp() override {
    DeleteFileW(logFile().c_str());
    SetEnvironmentVariableW(L"VL_SPARKLE_LOG", logFile().c_str());
    SetEnvironmentVariableW(L"VL_SPARKLE_REFUSE_KEY", nullptr);
    arrived.clear();
    canInstallAnswer = 1;
    window_ = makeMainWindow();
  }
  void TearDown() override {
    api_->shutdown();
    DestroyWindow(window_);
  }
  const vl::UpdaterApi* api_ = vl::getUpdaterApi();
  HWND window_ = nullptr;
};

// The calls init is expected to make, compared in this exact order. The key comes first, so a
// refused key stops everything after it, and "init" comes last because WinSparkle must be
// configured before it starts. 86400 seconds is one day.
std::vector<std::string> configuration(bool withErrorCallback) {
  std::vector<std::string> lines = {
      std::string("set_eddsa_public_key ") + vl::build::kFeedKey,
      "set_app_details Ambergale, Inc.|Vistrel|2.2.0",
      "set_registry_path Software\\Ambergale\\Vistrel\\WinSparkle-x64",
      std::string("set_appcast_url https://") + vl::build::kUpdateHost + "/api/releases/windows/x64/stable/appcast.xml",
      "set_update_check_interval 86400",
      "set_can_shutdown_callback",
      "set_shutdown_request_callback",
      "set_user_run_installer_callback"};
  if (withErrorCallback) {
    lines.push_back("set_error_callback");
  }
  lines.push_back("init");
  return lines;
}

TEST_F(Bridge, InitConfiguresAndStartsTheLibrary) {
  REQUIRE_FOLDER(L"launcher");
  ASSERT_TRUE(api_->init(window_));
  EXPECT_EQ(logLines(), configuration(true));
}

TEST_F(Bridge, SlotsReachTheLibraryUntilShutdown) {
  REQUIRE_FOLDER(L"launcher");
  ASSERT_TRUE(api_->init(window_));
  // Drops the lines written by init, so the comparison at the end covers the slots alone.
  DeleteFileW(logFile().c_str());
  api_->checkNow();
  api_->setAutomatic(true);
  EXPECT_TRUE(api_->getAutomatic());
  api_->setAutomatic(false);
  EXPECT_FALSE(api_->getAutomatic());
  api_->shutdown();
  EXPECT_EQ(GetModuleHandleW(L"WinSparkle.dll"), nullptr);  // unloaded
  api_->checkNow();
  // This call must not reach the unloaded library: the getter below answers false and the log ends
  // with "cleanup".
  api_->setAutomatic(true);
  EXPECT_FALSE(api_->getAutomatic());
  EXPECT_EQ(logLines(), (std::vector<std::string>{"check_update_with_ui", "set_automatic_check_for_updates 1",
                                                  "get_automatic_check_for_updates",
                                                  "set_automatic_check_for_updates 0",
                                                  "get_automatic_check_for_updates", "cleanup"}));
}

TEST_F(Bridge, RefusedKeyLeavesTheLibraryUnused) {
  REQUIRE_FOLDER(L"launcher");
  SetEnvironmentVariableW(L"VL_SPARKLE_REFUSE_KEY", L"1");
  EXPECT_FALSE(api_->init(window_));
  EXPECT_EQ(GetModuleHandleW(L"WinSparkle.dll"), nullptr);
  api_->checkNow();
  EXPECT_FALSE(api_->getAutomatic());
  EXPECT_EQ(logLines(), (std::vector<std::string>{std::string("set_eddsa_public_key ") + vl::build::kFeedKey}));
}

TEST_F(Bridge, CanShutdownIsTheWindowsAnswer) {
  REQUIRE_FOLDER(L"launcher");
  ASSERT_TRUE(api_->init(window_));
  canInstallAnswer = 1;
  EXPECT_EQ(fire("can_shutdown"), 1u);
  canInstallAnswer = 0;  // for example while recording
  EXPECT_EQ(fire("can_shutdown"), 0u);
  EXPECT_EQ(arrived, (std::vector<UINT>{vl::WM_APP_CAN_INSTALL_UPDATE, vl::WM_APP_CAN_INSTALL_UPDATE}));
}

TEST_F(Bridge, CanShutdownIsNoWhenTheWindowDoesNotAnswer) {
  REQUIRE_FOLDER(L"launcher");
  HANDLE made = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HWND hung = nullptr;
  // The window has to be made on this second thread, since the main thread keeps dispatching
  // inside fire and would answer for it.
  std::thread owner([&] {
    hung = makeMainWindow();
    SetEvent(made);
    Sleep(7000);  // dispatches nothing
    DestroyWindow(hung);
  });
  // Without this wait init could be given the handle before the other thread has stored it.
  WaitForSingleObject(made, 5000);
  ASSERT_TRUE(api_->init(hung));
  const ULONGLONG began = GetTickCount64();
  EXPECT_EQ(fire("can_shutdown"), 0u);
  // The owner sleeps for 7000 ms, so an answer within 6500 shows that the bridge gave up by itself
  // and didn't wait for the window to wake.
  EXPECT_LT(GetTickCount64() - began, 6500u);
  owner.join();
  CloseHandle(made);
}

TEST_F(Bridge, ShutdownRequestAndErrorArePostedToTheWindow) {
  REQUIRE_FOLDER(L"launcher");
  ASSERT_TRUE(api_->init(window_));
  fire("shutdown_request");
  fire("error");
  EXPECT_EQ(arrived, (std::vector<UINT>{WM_CLOSE, vl::WM_APP_UPDATE_FAILED}));
}

std::wstring sampleOut() { return exeFolder() + L"installer-started.txt"; }

// Waits up to a few seconds for the started installer to write its command line.
std::string installerCommandLine(DWORD waitMs) {
  const ULONGLONG began = GetTickCount64();
  std::string text = fileText(sampleOut());
  while (text == "<missing>" && GetTickCount64() - began < waitMs) {
    Sleep(50);
    text = fileText(sampleOut());
  }
  if (text == "<missing>") {
    return text;
  }
  // The file exists from the moment it is created, possibly before its content is written. The
  // pause gives the writer time, then the file is read again.
  Sleep(200);
  const std::string bytes = fileText(sampleOut());
  // The sample writes raw UTF-16, two bytes per unit, hence half the byte count.
  return vl::test::narrow(std::wstring(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / 2));
}

TEST_F(Bridge, InstallerOfThePublisherIsStartedWithItsArguments) {
  REQUIRE_FOLDER(L"launcher");
  ASSERT_TRUE(api_->init(window_));
  DeleteFileW(sampleOut().c_str());
  SetEnvironmentVariableW(L"VL_SAMPLE_OUT", sampleOut().c_str());
  EXPECT_EQ(fire("run_installer", exeFolder() + L"signed\\signed.exe"), 1u);
  const std::string line = installerCommandLine(10000);
  EXPECT_NE(line.find("signed.exe"), std::string::npos) << line;
  // The expected arguments are 32 characters long. A shorter line is compared whole, because the
  // subtraction would wrap around below zero.
  EXPECT_EQ(line.substr(line.size() >= 32 ? line.size() - 32 : 0), "/SILENT /SP- /NOICONS /NORESTART") << line;
  EXPECT_TRUE(arrived.empty());
}

TEST_F(Bridge, InstallerThatFailsTheCheckOrCannotStartIsReported) {
  REQUIRE_FOLDER(L"launcher");
  ASSERT_TRUE(api_->init(window_));
  DeleteFileW(sampleOut().c_str());
  SetEnvironmentVariableW(L"VL_SAMPLE_OUT", sampleOut().c_str());
  // The first three fail the signature check. The library carries the publisher's signature and
  // passes it, but can't be started as a program, so it covers the failing start.
  for (const wchar_t* file : {L"other-publisher.exe", L"tampered.exe", L"unsigned.exe", L"signed-library.dll"}) {
    arrived.clear();
    EXPECT_EQ(fire("run_installer", exeFolder() + L"signed\\" + file), static_cast<DWORD>(-1));
    EXPECT_EQ(arrived, (std::vector<UINT>{vl::WM_APP_UPDATE_FAILED}));
  }
  // The publisher's installer while another program has it open for writing: it cannot be
  // held unchanged from the check to the start, so it is refused as well.
  const std::wstring open = vl::test::freshFolder(exeFolder() + L"open-for-writing\\") + L"signed.exe";
  ASSERT_TRUE(CopyFileW((exeFolder() + L"signed\\signed.exe").c_str(), open.c_str(), FALSE));
  // Full sharing lets others still read the file while this handle is open, provided that they
  // accept a writer.
  HANDLE writer = CreateFileW(open.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  arrived.clear();
  EXPECT_EQ(fire("run_installer", open), static_cast<DWORD>(-1));
  EXPECT_EQ(arrived, (std::vector<UINT>{vl::WM_APP_UPDATE_FAILED}));
  CloseHandle(writer);
  // Nothing is expected to appear, so the whole wait is always spent; that is why it is shorter
  // than in the test above.
  EXPECT_EQ(installerCommandLine(1500), "<missing>");  // none of them ran
}

// Another program keeps swapping a signed and an unsigned program under the installer's name
// while the bridge is asked to run it: whatever starts must be what passed the check.
TEST_F(Bridge, InstallerSwappedDuringTheCheckNeverStartsUnchecked) {
  REQUIRE_FOLDER(L"launcher");
  ASSERT_TRUE(api_->init(window_));
  const std::wstring folder = vl::test::freshFolder(exeFolder() + L"swapped\\");
  const std::wstring installer = folder + L"installer.exe";
  const std::wstring report = folder + L"signature.txt";
  const std::wstring copies[] = {folder + L"signed.exe", folder + L"unsigned.exe"};
  ASSERT_TRUE(CopyFileW((exeFolder() + L"signed\\signed.exe").c_str(), copies[0].c_str(), FALSE));
  ASSERT_TRUE(CopyFileW((exeFolder() + L"signed\\unsigned.exe").c_str(), copies[1].c_str(), FALSE));
  ASSERT_TRUE(CopyFileW(copies[0].c_str(), installer.c_str(), FALSE));
  // Environment variables outlast a test, so the value an earlier one set is cleared. The sample
  // then reports just its signature state.
  SetEnvironmentVariableW(L"VL_SAMPLE_OUT", nullptr);
  SetEnvironmentVariableW(L"VL_SAMPLE_SIGNATURE", report.c_str());

  // A hard link made anew and renamed over the installer: one atomic swap per turn.
  std::atomic<bool> stop{false};
  std::atomic<int> swaps{0};
  std::thread swapper([&] {
    const std::wstring next = folder + L"next.exe";
    for (int turn = 0; !stop; ++turn) {
      // Removes the link left over when the last rename failed. A rename that works uses the link
      // up, while the copy it points to stays for later turns.
      DeleteFileW(next.c_str());
      if (CreateHardLinkW(next.c_str(), copies[turn % 2].c_str(), nullptr) &&
          MoveFileExW(next.c_str(), installer.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        ++swaps;
      }
    }
  });
  int started = 0;
  std::vector<std::string> ran;
  for (int call = 0; call < 60; ++call) {
    // Removes the last call's report, so that a text found below comes from the program this call
    // started.
    DeleteFileW(report.c_str());
    if (fire("run_installer", installer) != 1) {
      continue;
    }
    ++started;
    std::string text;
    // Waits up to 200 * 50 ms = 10 seconds. Comparing with the two full words keeps it waiting on
    // a missing or half-written report; if none arrives, the text is stored as it is and the final
    // count fails.
    for (int wait = 0; wait < 200 && text != "signed" && text != "unsigned"; ++wait) {
      Sleep(50);
      text = fileText(report);
    }
    ran.push_back(text);
  }
  // The thread uses this function's locals by reference, so it must end before they do.
  stop = true;
  swapper.join();
  SetEnvironmentVariableW(L"VL_SAMPLE_SIGNATURE", nullptr);
  std::cout << "started " << started << " of 60 calls, " << swaps.load() << " swaps\n";
  // These two keep the last check from passing on nothing: the file must have been swapped more
  // than once per call on average, and at least one call must have started a program.
  EXPECT_GT(swaps.load(), 60);
  EXPECT_GT(started, 0) << "the signed program never got through";
  EXPECT_EQ(std::count(ran.begin(), ran.end(), "signed"), started)
      << "started " << started << " times, of which unsigned "
      << std::count(ran.begin(), ran.end(), "unsigned");
}

// This export is optional: the remaining calls and their order stay the same, with just the error
// callback's line absent.
TEST_F(Bridge, WithoutTheErrorCallbackExportInitStillSucceeds) {
  REQUIRE_FOLDER(L"sparkle-without-error-callback");
  ASSERT_TRUE(api_->init(window_));
  EXPECT_EQ(logLines(), configuration(false));
}

// The registry path would be the third call, yet the log must be empty. So the exports have to be
// looked up before the first of them is called.
TEST_F(Bridge, MissingRequiredExportUnloadsTheLibrary) {
  REQUIRE_FOLDER(L"sparkle-without-registry-path");
  EXPECT_FALSE(api_->init(window_));
  EXPECT_EQ(GetModuleHandleW(L"WinSparkle.dll"), nullptr);
  EXPECT_FALSE(api_->getAutomatic());
  EXPECT_TRUE(logLines().empty());
}

// With no library the slots must still be callable and do nothing, and shutdown must work although
// init failed.
TEST_F(Bridge, MissingLibraryMeansNoUpdates) {
  REQUIRE_FOLDER(L"sparkle-missing");
  EXPECT_FALSE(api_->init(window_));
  api_->checkNow();
  api_->setAutomatic(true);
  EXPECT_FALSE(api_->getAutomatic());
  api_->shutdown();
  EXPECT_TRUE(logLines().empty());
}

}  // namespace
