// The password prompt end to end: real ssh (through the ssh.exe stand-in) asks its questions
// through VistrelAskPass.exe under Wine, and the test answers the dialogs as the user would.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <string>

#include "headset_access_bench.h"
#include "native/link/askpass.h"
#include "native/link/command_runner.h"
#include "native/link/names.h"
#include "tests/link/data_folder_aside.h"
#include "tests/link/dialog_driver.h"

namespace fs = std::filesystem;
using namespace vl::test;

namespace {

constexpr auto kPatience = std::chrono::seconds(30);

class AskPassOverSsh : public ::testing::Test {
 protected:
  void SetUp() override {
    VL_REQUIRE_HEADSET();
    aside_.emplace();  // no known_hosts, no identity: ssh must ask
    const fs::path prompt = fs::path(env("VL_PROGRAM_DIR")) / "VistrelAskPass.exe";
    ASSERT_TRUE(fs::exists(prompt)) << prompt.string();
    SetEnvironmentVariableW(L"SSH_ASKPASS", prompt.c_str());
    SetEnvironmentVariableW(L"SSH_ASKPASS_REQUIRE", L"force");
  }
  void TearDown() override {
    SetEnvironmentVariableW(L"SSH_ASKPASS", nullptr);
    SetEnvironmentVariableW(L"SSH_ASKPASS_REQUIRE", nullptr);
  }

  // Runs `command` on the headset while `user` answers the dialogs on this thread; whatever the
  // user leaves open afterwards is cancelled, so a failed check never leaves ssh waiting.
  std::string run(const std::string& command, const std::function<void()>& user) {
    const vl::Settings settings = headsetSettings();
    std::future<std::string> result =
        std::async(std::launch::async, [&] { return vl::runCommand(settings, settings.host, command, {}, 120000); });
    user();
    while (result.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
      cancelPromptDialogs(false);
    }
    return result.get();
  }

  // Answers one password dialog with `password` and waits until it is gone.
  static void answerPassword(const std::wstring& password) {
    HWND dialog = findDialog(kPasswordTitle, false, kPatience);
    ASSERT_NE(dialog, nullptr) << "no password dialog";
    EXPECT_NE(windowText(GetDlgItem(dialog, IDC_ASKPASS_PROMPT)).find(L"password"), std::wstring::npos);
    HWND field = GetDlgItem(dialog, IDC_ASKPASS_ANSWER);
    type(field, password);
    pressKey(field, VK_RETURN);
    for (int i = 0; i < 300 && IsWindow(dialog); ++i) {
      Sleep(20);
    }
  }

  std::optional<DataFolderAside> aside_;
  WinsockScope winsock_;
};

TEST_F(AskPassOverSsh, HostKeyConfirmedAndPasswordTyped) {
  const std::string text = env("VL_HEADSET_PASSWORD");
  const std::wstring password(text.begin(), text.end());  // Base64 letters only
  const std::string output = run("id -un", [&] {
    HWND confirm = findDialog(kConfirmTitle, false, kPatience);
    ASSERT_NE(confirm, nullptr) << "no host-key question";
    // ssh's own question, with the headset's address and key fingerprint.
    const std::wstring shown = allChildText(confirm);
    EXPECT_NE(shown.find(L"yes/no"), std::wstring::npos);
    EXPECT_NE(shown.find(L"ED25519"), std::wstring::npos);
    click(confirm, IDYES);
    answerPassword(password);
  });
  EXPECT_EQ(output, "steamos\n");
  // The confirmed key is kept, so the next connection asks only for the password.
  EXPECT_NE(readText(vl::appDataDir() / L"known_hosts").find(env("VL_HEADSET_ADDRESS")), std::string::npos);
  EXPECT_EQ(run("id -un", [&] { answerPassword(password); }), "steamos\n");
}

TEST_F(AskPassOverSsh, WrongPasswordThreeTimesFailsWithSshsMessage) {
  fs::copy_file(env("VL_HEADSET_KNOWN_HOSTS_WIN"), vl::appDataDir() / L"known_hosts");
  std::string failure;
  try {
    run("id -un", [&] {
      for (int attempt = 0; attempt < 3; ++attempt) {
        answerPassword(L"not the password");
      }
    });
  } catch (const std::runtime_error& e) {
    failure = e.what();
  }
  EXPECT_NE(failure.find("Permission denied (publickey,password)"), std::string::npos) << failure;
  EXPECT_EQ(visibleDialog(kPasswordTitle, false), nullptr);
}

TEST_F(AskPassOverSsh, RefusedHostKeyEndsTheConnection) {
  std::string failure;
  try {
    run("id -un", [&] {
      HWND confirm = findDialog(kConfirmTitle, false, kPatience);
      ASSERT_NE(confirm, nullptr);
      click(confirm, IDNO);
    });
  } catch (const std::runtime_error& e) {
    failure = e.what();
  }
  EXPECT_NE(failure.find("Host key verification failed"), std::string::npos) << failure;
  EXPECT_EQ(visibleDialog(kPasswordTitle, false), nullptr);
}

}  // namespace
