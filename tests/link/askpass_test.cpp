// Drives the password prompt's dialogs from a second thread as a user would: find the dialog,
// type into the field, press a button or a key, answer the task dialog; then checks what the
// prompt wrote to its standard output and the exit code it returned.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "native/link/askpass.h"
#include "tests/link/dialog_driver.h"

namespace {

using namespace vl::test;

// The code starts at -1, which no test here expects, so an Outcome that was never filled in can't
// pass for an answer (0) or a refusal (1).
struct Outcome {
  int code = -1;
  std::string out;
};

// Runs askPass on this thread with standard output going to a file while `user` acts on
// another thread. Should the expected dialog not come, the user closes whatever dialog is up.
Outcome ask(const std::wstring& question, const std::function<void()>& user) {
  wchar_t path[MAX_PATH];
  wchar_t folder[MAX_PATH];
  GetTempPathW(MAX_PATH, folder);
  // With 0 as its number argument this call picks an unused name and also creates the file, so the
  // CreateFileW below reopens an existing file and needs CREATE_ALWAYS.
  GetTempFileNameW(folder, L"vap", 0, path);
  HANDLE file = CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0, nullptr);
  EXPECT_NE(file, INVALID_HANDLE_VALUE);
  // The standard output handle belongs to the whole process, so it is kept here and put back
  // before the file is closed. Otherwise later output would go to a closed handle.
  HANDLE saved = GetStdHandle(STD_OUTPUT_HANDLE);
  SetStdHandle(STD_OUTPUT_HANDLE, file);

  std::atomic<bool> done{false};
  std::thread actor([&] {
    // A failed ASSERT inside user leaves just that function, so control still reaches the loop
    // below and the open dialog gets cancelled.
    user();
    // A dialog the test did not expect must not keep the test waiting.
    while (!done) {
      cancelPromptDialogs(true);
      Sleep(50);
    }
  });
  Outcome outcome;
  // This call blocks until its dialog is answered, which is why the actor must already be running.
  // Setting done afterwards ends the actor's loop, and the join keeps the references it captured
  // valid.
  outcome.code = vl::askPass(question);
  done = true;
  actor.join();

  SetStdHandle(STD_OUTPUT_HANDLE, saved);
  CloseHandle(file);
  // Binary mode keeps line ends as written, so a "\r\n" would fail the comparisons with "\n".
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  // For an empty file this insertion sets failbit on bytes, but str() still returns "", the result
  // the cancel cases expect.
  bytes << in.rdbuf();
  in.close();
  DeleteFileW(path);
  outcome.out = bytes.str();
  return outcome;
}

// The variable is cleared on both sides of each test because it is process-wide: a value inherited
// from the caller or left by an earlier test could turn a password question into a yes/no one.
class AskPass : public ::testing::Test {
 protected:
  void SetUp() override { SetEnvironmentVariableW(L"SSH_ASKPASS_PROMPT", nullptr); }
  void TearDown() override { SetEnvironmentVariableW(L"SSH_ASKPASS_PROMPT", nullptr); }
};

// Types `password` into the password dialog and presses Enter.
std::function<void()> enterPassword(const std::wstring& password) {
  // The password is captured by value because the returned function outlives the argument, often a
  // temporary such as L"pw".
  return [password] {
    HWND dialog = findDialog(kPasswordTitle, true);
    ASSERT_NE(dialog, nullptr) << "no password dialog";
    HWND field = GetDlgItem(dialog, IDC_ASKPASS_ANSWER);
    type(field, password);
    pressKey(field, VK_RETURN);
  };
}

TEST_F(AskPass, PasswordDialogShowsTheQuestionAndWritesTheAnswer) {
  const std::wstring question = L"steamos@198.18.0.2's password:";
  const Outcome outcome = ask(question, [&] {
    HWND dialog = findDialog(kPasswordTitle, true);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(windowText(GetDlgItem(dialog, IDC_ASKPASS_PROMPT)), question);
    HWND field = GetDlgItem(dialog, IDC_ASKPASS_ANSWER);
    GUITHREADINFO gui{};
    gui.cbSize = sizeof gui;
    // Focus is kept per thread and the dialog belongs to the thread running askPass, so GetFocus
    // on this thread would not see it.
    ASSERT_TRUE(GetGUIThreadInfo(GetWindowThreadProcessId(dialog, nullptr), &gui));
    EXPECT_EQ(gui.hwndFocus, field);
    EXPECT_TRUE(GetWindowLongW(field, GWL_STYLE) & ES_PASSWORD);
    EXPECT_EQ(SendMessageW(field, EM_GETLIMITTEXT, 0, 0), 1024);
    EXPECT_EQ(windowText(GetDlgItem(dialog, IDOK)), L"Connect");
    EXPECT_EQ(windowText(GetDlgItem(dialog, IDCANCEL)), L"Cancel");
    type(field, L"s3cret pass");
    click(dialog, IDOK);
  });
  EXPECT_EQ(outcome.code, 0);
  EXPECT_EQ(outcome.out, "s3cret pass\n");
}

// An empty answer still writes "\n" with code 0, which sets it apart from a cancel. The key sign
// U+1F511 takes two UTF-16 units and must come out as one four-byte sequence, not two halves. In
// the last case 1030 characters are typed and the final six are dropped: 1000 + 24 = 1024.
TEST_F(AskPass, AnswersAreWrittenWholeAsUtf8) {
  struct Case {
    std::wstring typed;
    std::string written;
  } cases[] = {
      {L"hunter2", "hunter2\n"},
      {L"", "\n"},
      {L"p\u00E4ssw\u00F6rd \u20AC \U0001F511", "p\xC3\xA4ssw\xC3\xB6rd \xE2\x82\xAC \xF0\x9F\x94\x91\n"},
      {std::wstring(1024, L'x'), std::string(1024, 'x') + "\n"},
      // The field takes no more than 1024 characters.
      {std::wstring(1000, L'a') + std::wstring(30, L'b'), std::string(1000, 'a') + std::string(24, 'b') + "\n"},
  };
  for (const auto& c : cases) {
    const Outcome outcome = ask(L"Password:", enterPassword(c.typed));
    EXPECT_EQ(outcome.code, 0) << c.written;
    EXPECT_EQ(outcome.out, c.written);
  }
}

// Text is typed before each cancel, so the empty output shows that a partly entered password is
// discarded.
TEST_F(AskPass, CancelEscapeAndTheCloseBoxWriteNothing) {
  const std::function<void(HWND)> ways[] = {
      [](HWND dialog) { click(dialog, IDCANCEL); },
      [](HWND dialog) { pressKey(GetDlgItem(dialog, IDC_ASKPASS_ANSWER), VK_ESCAPE); },
      [](HWND dialog) { PostMessageW(dialog, WM_SYSCOMMAND, SC_CLOSE, 0); },
  };
  // Names the failing case in the messages: 0 is the Cancel button, 1 Escape, 2 the close box.
  int way = 0;
  for (const auto& cancel : ways) {
    const Outcome outcome = ask(L"Password:", [&] {
      HWND dialog = findDialog(kPasswordTitle, true);
      ASSERT_NE(dialog, nullptr);
      type(GetDlgItem(dialog, IDC_ASKPASS_ANSWER), L"typed but not sent");
      cancel(dialog);
    });
    EXPECT_EQ(outcome.code, 1) << way;
    EXPECT_EQ(outcome.out, "") << way;
    ++way;
  }
}

// Answers the task dialog with `button` after checking what it shows.
std::function<void()> answerConfirm(const std::wstring& question, int button) {
  return [question, button] {
    HWND dialog = findDialog(kConfirmTitle, true);
    ASSERT_NE(dialog, nullptr) << "no yes/no dialog";
    // The text is gathered from the child windows and searched for both parts, so the check
    // doesn't depend on which child holds the question.
    const std::wstring shown = allChildText(dialog);
    EXPECT_NE(shown.find(L"Trust this headset?"), std::wstring::npos);
    EXPECT_NE(shown.find(question), std::wstring::npos);
    click(dialog, button);
  };
}

// SetUp has cleared the variable, so the lower-case "yes/no" in the text is what brings up this
// dialog. Refusing writes no "no": it gives code 1 and empty output, as cancelling a password
// does.
TEST_F(AskPass, YesNoQuestionsAreAnsweredYesOrNothing) {
  const std::wstring question =
      L"The authenticity of host '198.18.0.2' can't be established.\nED25519 key fingerprint is "
      L"SHA256:abc.\nAre you sure you want to continue connecting (yes/no/[fingerprint])?";
  Outcome outcome = ask(question, answerConfirm(question, IDYES));
  EXPECT_EQ(outcome.code, 0);
  EXPECT_EQ(outcome.out, "yes\n");

  outcome = ask(question, answerConfirm(question, IDNO));
  EXPECT_EQ(outcome.code, 1);
  EXPECT_EQ(outcome.out, "");
}

// The search for "yes/no" is case-sensitive, and the typed answer comes back with its capitals
// unchanged.
TEST_F(AskPass, CapitalYesNoIsAPasswordQuestion) {
  const Outcome outcome = ask(L"Type YES/NO:", enterPassword(L"YES"));
  EXPECT_EQ(outcome.code, 0);
  EXPECT_EQ(outcome.out, "YES\n");
}

TEST_F(AskPass, ConfirmPromptVariableMakesAnyQuestionYesNo) {
  SetEnvironmentVariableW(L"SSH_ASKPASS_PROMPT", L"confirm");
  // This question holds no "yes/no", so the variable alone selects the task dialog.
  const std::wstring question = L"Allow use of key id_ed25519?";
  const Outcome outcome = ask(question, answerConfirm(question, IDYES));
  EXPECT_EQ(outcome.code, 0);
  EXPECT_EQ(outcome.out, "yes\n");
}

TEST_F(AskPass, NearMissesOfConfirmAskForAPassword) {
  // Covers wrong case, spaces on either side, a longer word and two 40-character values, one of
  // which begins with the exact word. A prefix match or trimming would show the wrong dialog, and
  // enterPassword would then find no password field.
  const std::wstring values[] = {L"Confirm", L"confirm ", L" confirm", L"confirmed", L"",
                                 L"confirm" + std::wstring(33, L' '), std::wstring(40, L'c')};
  for (const auto& value : values) {
    SetEnvironmentVariableW(L"SSH_ASKPASS_PROMPT", value.c_str());
    const Outcome outcome = ask(L"Password:", enterPassword(L"pw"));
    EXPECT_EQ(outcome.code, 0) << value.size();
    EXPECT_EQ(outcome.out, "pw\n") << value.size();
  }
}

// Calls the check directly, without a dialog. The 31-character value repeats "confirm" four times
// and adds "con", so it begins with the right word and must still be refused.
TEST_F(AskPass, ConfirmPromptMatchesTheWholeValueOnly) {
  struct Case {
    const wchar_t* value;  // null: not set
    bool confirm;
  } cases[] = {
      {nullptr, false}, {L"confirm", true}, {L"Confirm", false}, {L"CONFIRM", false}, {L"confirm ", false},
      {L"confirmconfirmconfirmconfirmcon", false}, {L"none", false}, {L"", false},
  };
  for (const auto& c : cases) {
    // A null value removes the variable, which gives the unset case.
    SetEnvironmentVariableW(L"SSH_ASKPASS_PROMPT", c.value);
    EXPECT_EQ(vl::isConfirmPrompt(), c.confirm) << (c.value ? c.value : L"(unset)");
  }
}

}  // namespace
