// "Vistrel.exe --install-headset-test HOST" against the test headset and its flatpak stand-in.
// Without a key of its own, ssh asks for the password through the prompt program the mode
// names in SSH_ASKPASS (VistrelAskPass.exe beside Vistrel.exe); this test answers its dialog.
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "build_settings.h"
#include "launcher/exe_folder.h"
#include "launcher/program_run.h"
#include "native/link/names.h"
#include "native/link/text.h"
#include "tests/link/data_folder_aside.h"
#include "tests/link/headset_access_bench.h"

namespace {

using vl::test::env;
using vl::test::kAlready;
using vl::test::kApp;
using vl::test::kInstalled;

// Collects the dialog questions of one run. Its address travels through the EnumWindows parameter,
// so it must outlive the run.
struct Answerer {
  std::vector<std::wstring> questions;
};

// Called by EnumWindows for top-level windows. It recognises the password dialog by class, caption
// and visibility, notes the question, enters the bench password and presses OK. TRUE is returned
// on both paths so that the enumeration goes on.
BOOL CALLBACK answerPasswordDialog(HWND window, LPARAM context) {
  wchar_t name[64] = {};
  wchar_t caption[128] = {};
  GetClassNameW(window, name, 64);
  GetWindowTextW(window, caption, 128);
  if (std::wstring(name) != L"#32770" || std::wstring(caption) != L"Vistrel \u00B7 SSH authentication" ||
      !IsWindowVisible(window)) {
    return TRUE;
  }
  wchar_t question[512] = {};
  GetDlgItemTextW(window, 1001, question, 512);
  auto* answerer = reinterpret_cast<Answerer*>(context);
  answerer->questions.push_back(question);
  SetDlgItemTextW(window, 1002, vl::fromUtf8(env("VL_HEADSET_PASSWORD")).c_str());
  // The click is posted, not sent, so this process does not wait while the dialog handles it. The
  // password has to be in the field before the click arrives.
  PostMessageW(window, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(window, IDOK)));
  // A hidden window fails the visibility test above, so another pass over the windows does not
  // record or answer the same dialog again.
  ShowWindow(window, SW_HIDE);  // answered once
  return TRUE;
}

class InstallerThroughLauncher : public testing::Test {
 protected:
  void SetUp() override {
    VL_REQUIRE_HEADSET();
    const std::filesystem::path config = vl::test::wine(env("VL_HEADSET_ETC") + "/vistrel/flatpak");
    const std::string repo = vl::build::kFlatpakRepoUrl;
    // Each line pairs the address of a repo file with the repository it stands for.
    vl::test::writeText(config / "repofiles", std::string(vl::build::kFlatpakRepoFileUrl) + " " + repo + "\n" +
                                                  vl::build::kFlathubRepoFileUrl + " https://dl.flathub.org/repo/\n");
    // Pairs the repository with the app it serves. The failure test empties this file so that
    // there is nothing to install.
    vl::test::writeText(config / "apps", repo + " " + kApp + "\n");
    vl::test::writeText(config / "flatpak.env", "");
    cleanHeadset();
    ready_ = true;
  }
  void TearDown() override {
    // GoogleTest calls TearDown even when SetUp stopped early, so the headset is cleaned only if
    // SetUp got to its end.
    if (ready_) {
      cleanHeadset();
    }
  }
  // The closing "true" gives the shell command a zero exit status even when rm fails.
  static void cleanHeadset() { vl::test::headsetRoot("rm -rf ~steamos/.local /var/lib/flatpak/* /run/user/1000; true"); }

  // Runs the installer mode, expects success without a message box and returns the report text.
  // With a null answerer nobody fills in a password dialog, so the login must work without one.
  std::string run(const std::wstring& host, Answerer* answerer) {
    vl::test::ProgramStart start;
    start.timeoutMs = 120000;
    if (answerer != nullptr) {
      start.whileRunning = [answerer] { EnumWindows(answerPasswordDialog, reinterpret_cast<LPARAM>(answerer)); };
    }
    const vl::test::ProgramRun done =
        vl::test::runProgram(vl::test::exeFolder() + L"program\\Vistrel.exe", {L"--install-headset-test", host}, start);
    const std::filesystem::path data = vl::appDataDir();
    EXPECT_EQ(done.exitCode, 0u) << vl::test::readText(data / L"last-error.txt");
    EXPECT_TRUE(done.messageBoxes.empty());
    return vl::test::readText(data / L"install-test.txt");
  }

  DataFolderAside aside_;
  bool ready_ = false;
};

// The headset is not cleaned between the two runs, so the second finds the app from the first. The
// key prepared in between lets that run do without an answerer.
TEST_F(InstallerThroughLauncher, SshAsksThePasswordThroughThePromptProgram) {
  vl::test::prepareAppData(false);  // known_hosts, no key: ssh must ask
  Answerer answerer;
  EXPECT_EQ(run(vl::fromUtf8(env("VL_HEADSET_ADDRESS")), &answerer), kInstalled);
  ASSERT_FALSE(answerer.questions.empty());
  EXPECT_NE(answerer.questions[0].find(L"password"), std::wstring::npos);
  // The installer's text is the whole file; once installed, it stays so.
  vl::test::prepareAppData(true);
  EXPECT_EQ(run(vl::fromUtf8(env("VL_HEADSET_ADDRESS")), nullptr), kAlready);
}

TEST_F(InstallerThroughLauncher, HostUsbUsesAdb) {
  vl::test::prepareAppData(false);  // adb needs no login
  EXPECT_EQ(run(L"usb", nullptr), kInstalled);
}

// Starts the program itself because run() expects exit code 0.
TEST_F(InstallerThroughLauncher, FailureLeavesTheReportEmpty) {
  vl::test::prepareAppData(true);
  vl::test::writeText(vl::test::wine(env("VL_HEADSET_ETC") + "/vistrel/flatpak") / "apps", "");  // nothing served
  vl::test::ProgramStart start;
  start.timeoutMs = 120000;
  const vl::test::ProgramRun done = vl::test::runProgram(vl::test::exeFolder() + L"program\\Vistrel.exe",
                                                         {L"--install-headset-test", vl::fromUtf8(env("VL_HEADSET_ADDRESS"))}, start);
  EXPECT_EQ(done.exitCode, 1u);
  EXPECT_TRUE(done.messageBoxes.empty());
  const std::filesystem::path data = vl::appDataDir();
  // Tells an empty report from one that was never created.
  EXPECT_TRUE(std::filesystem::exists(data / L"install-test.txt"));
  EXPECT_EQ(vl::test::readText(data / L"install-test.txt"), "");
  EXPECT_FALSE(vl::test::readText(data / L"last-error.txt").empty());
}

}  // namespace
