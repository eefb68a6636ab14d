// trustHeadset against the test headset: the key made through the ssh-keygen stand-in, the
// script run over ssh with the headset's password, and the login with the new key afterwards.
#include <gtest/gtest.h>

#include <windows.h>
#include <aclapi.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <functional>
#include <stdexcept>
#include <string>

#include "headset_access_bench.h"
#include "tests/link/data_folder_aside.h"
#include "native/link/command_runner.h"
#include "native/link/names.h"
#include "native/link/text.h"
#include "native/link/trust.h"

namespace fs = std::filesystem;
using vl::test::env;
using vl::test::message;
using vl::test::readText;
using vl::test::wine;
using vl::test::writeText;

namespace {

fs::path exeFolder() {
  wchar_t self[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
  return fs::path(std::wstring(self, length)).parent_path();
}

// Wine's ntdll exports this function; the one in Windows does not.
bool underWine() { return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr; }

// Each test starts with the headset's authorized_keys saved in benchKeys_, no prompt log, and ssh
// set to ask the answering program. TearDown writes the saved keys back and unsets the variables.
// A test can also call the pair by hand to start afresh midway.
class TrustHeadset : public ::testing::Test {
 protected:
  void SetUp() override {
    VL_REQUIRE_HEADSET();
    // SetUp may run twice on one fixture; the folder already set aside must stay so.
    if (!aside_) {
      aside_.emplace();  // the prefix's own data folder comes back after the test
    }
    home_ = wine(env("VL_HEADSET_HOME"));
    keys_ = home_ / ".ssh" / "authorized_keys";
    benchKeys_ = readText(keys_);
    // The expected results are built on this text, so an empty read stops the test here.
    ASSERT_FALSE(benchKeys_.empty());
    vl::test::prepareAppData(false);
    key_ = vl::appDataDir() / L"id_ed25519";
    // ssh asks for the headset's password through the answering program.
    answer_ = exeFolder() / "password_answer.exe";
    writeText(exeFolder() / "password_answer.txt", env("VL_HEADSET_PASSWORD") + "\n");
    // passwordPrompts() counts the lines of this log, so those of an earlier test must not remain.
    fs::remove(exeFolder() / "password_answer.log");
    SetEnvironmentVariableW(L"SSH_ASKPASS", answer_.c_str());
    // With force, ssh uses the answering program even when there is a terminal to ask on.
    SetEnvironmentVariableW(L"SSH_ASKPASS_REQUIRE", L"force");
  }
  void TearDown() override {
    SetEnvironmentVariableW(L"SSH_ASKPASS", nullptr);
    SetEnvironmentVariableW(L"SSH_ASKPASS_REQUIRE", nullptr);
    // home_ is still empty when SetUp ended before setting it; nothing on the headset is restored
    // then.
    if (!home_.empty()) {
      // rm takes away .ssh even when it is a link, plus the ssh.real and keys.real that the link
      // test makes. printf %s writes the quoted keys byte for byte. Modes and owner matter because
      // sshd by default ignores key files that others could write.
      vl::test::headsetRoot("cd ~steamos && rm -rf .ssh ssh.real keys.real && mkdir -m 700 .ssh && "
                            "printf %s " + vl::shellQuote(benchKeys_) + " >.ssh/authorized_keys && "
                            "chmod 600 .ssh/authorized_keys && chown -R steamos:steamos .ssh");
      vl::test::prepareAppData(false);
    }
  }

  int passwordPrompts() {
    const std::string log = readText(exeFolder() / "password_answer.log");
    return static_cast<int>(std::count(log.begin(), log.end(), '\n'));
  }

  std::string publicKeyData() { return vl::ed25519KeyData(readText(key_.wstring() + L".pub")); }

  fs::path home_, keys_, key_, answer_;
  std::string benchKeys_;
  vl::test::WinsockScope winsock_;
  std::optional<DataFolderAside> aside_;
};

TEST_F(TrustHeadset, FirstTrustAddsOneLineAndTheKeyLogsInWithoutPassword) {
  const vl::Settings settings = vl::test::headsetSettings();
  vl::trustHeadset(settings, settings.host);
  ASSERT_TRUE(fs::is_regular_file(key_));
  const std::string pub = readText(key_.wstring() + L".pub");
  EXPECT_EQ(pub.rfind("ssh-ed25519 ", 0), 0u) << pub;
  EXPECT_NE(pub.find(" Vistrel"), std::string::npos) << pub;
  // restrict turns off forwarding and the like for this key, and pty gives the terminal back.
  const std::string line = "restrict,pty ssh-ed25519 " + publicKeyData() + " Vistrel\n";
  // The added line brings a newline in front, so it cannot run on from a last line that lacks one;
  // sshd skips the blank line this may leave.
  EXPECT_EQ(readText(keys_), benchKeys_ + "\n" + line);
  EXPECT_GE(passwordPrompts(), 1);

  // A second trust leaves the file as it is, and now needs no password.
  const int prompts = passwordPrompts();
  vl::trustHeadset(settings, settings.host);
  EXPECT_EQ(readText(keys_), benchKeys_ + "\n" + line);
  EXPECT_EQ(passwordPrompts(), prompts);

  // The bench's own key is gone from the headset: the new key alone logs in.
  writeText(keys_, "\n" + line);
  // With a wrong password on file, a login that fell back to asking would fail and add to the log.
  writeText(exeFolder() / "password_answer.txt", "wrong\n");
  EXPECT_EQ(vl::runCommand(settings, settings.host, "id -un", {}, 30000), "steamos\n");
  EXPECT_EQ(passwordPrompts(), prompts);
}

// The key is recognised by its data, whatever options and comment surround it, as long as no blank
// in the options shifts the fields.
TEST_F(TrustHeadset, KeyListedAfterOptionsCountsAsPresent) {
  const vl::Settings settings = vl::test::headsetSettings();
  vl::trustHeadset(settings, settings.host);
  const std::string data = publicKeyData();
  struct Case {
    std::string listed;
    bool added;
  } cases[] = {
      {"no-agent-forwarding,from=\"198.18.0.0/15\" ssh-ed25519 " + data + " laptop\n", false},
      {"ssh-ed25519 " + data + "\n", false},
      // A blank inside the options moves the key data out of field 3 (sshd ignores this option).
      {"environment=\"NOTE=a b\" ssh-ed25519 " + data + " blank-in-options\n", true},
  };
  for (const auto& c : cases) {
    // Rewriting the file drops what the pass before added. The key pair is kept between calls, so
    // data holds for each pass.
    writeText(keys_, benchKeys_ + c.listed);
    vl::trustHeadset(settings, settings.host);
    const std::string expected =
        benchKeys_ + c.listed + (c.added ? "\nrestrict,pty ssh-ed25519 " + data + " Vistrel\n" : "");
    EXPECT_EQ(readText(keys_), expected) << c.listed;
  }
}

TEST_F(TrustHeadset, LinkedSshFolderOrKeysFileFailsUntouched) {
  const vl::Settings settings = vl::test::headsetSettings();
  const std::string links[] = {
      // authorized_keys a link to a file elsewhere in the home folder
      "cd ~steamos && cp .ssh/authorized_keys keys.real && rm .ssh/authorized_keys && "
      "ln -s ../keys.real .ssh/authorized_keys && chown -h steamos:steamos keys.real .ssh/authorized_keys",
      // .ssh a link to a folder elsewhere
      "cd ~steamos && mv .ssh ssh.real && ln -s ssh.real .ssh && chown -h steamos:steamos .ssh",
  };
  for (const auto& link : links) {
    vl::test::headsetRoot(link);
    // The slash after .ssh makes ls list the folder behind a link; the sizes, times and link
    // targets it prints are compared again after the refusal.
    const std::string before = vl::test::headsetRoot("cd ~steamos && ls -la .ssh/ && cat .ssh/authorized_keys");
    EXPECT_EQ(message([&] { vl::trustHeadset(settings, settings.host); }), "Headset command failed or timed out.");
    EXPECT_EQ(vl::test::headsetRoot("cd ~steamos && ls -la .ssh/ && cat .ssh/authorized_keys"), before);
    // Puts back a plain .ssh, which the next command starts from; gtest itself runs TearDown once
    // more at the end.
    TearDown();
    SetUp();
  }
}

TEST_F(TrustHeadset, RsaPublicKeyIsRefusedBeforeTheHeadset) {
  const vl::Settings settings = vl::test::headsetSettings();
  // A private key that exists keeps the generator from running, so the .pub written next is the
  // one judged. The text here does not matter, since the public key is refused before any login.
  writeText(key_, "not used\n");
  writeText(key_.wstring() + L".pub",
            "ssh-rsa AAAAB3NzaC1yc2EAAAADAQABAAABAQDQ5QzY8Q2n3Tq1ek6xwJbN8Lw5Pp0f9X3sQ== user@pc\n");
  EXPECT_EQ(message([&] { vl::trustHeadset(settings, settings.host); }), "Invalid Vistrel public key");
  EXPECT_EQ(readText(keys_), benchKeys_);
  EXPECT_EQ(passwordPrompts(), 0);
}

TEST_F(TrustHeadset, MissingPublicKeyFailsWithTheReadMessage) {
  const vl::Settings settings = vl::test::headsetSettings();
  // With the private key present no pair is generated, and the missing .pub then fails on reading.
  writeText(key_, "not used\n");
  const std::string text = message([&] { vl::trustHeadset(settings, settings.host); });
  EXPECT_EQ(text.rfind("Cannot read ", 0), 0u) << text;
  EXPECT_EQ(readText(keys_), benchKeys_);
}

TEST_F(TrustHeadset, FailedKeyGeneratorIsReported) {
  const vl::Settings settings = vl::test::headsetSettings();
  // ssh-keygen cannot write the public half where a folder stands.
  fs::create_directory(key_.wstring() + L".pub");
  EXPECT_EQ(message([&] { vl::trustHeadset(settings, settings.host); }), "Could not create the Vistrel SSH key.");
  EXPECT_EQ(readText(keys_), benchKeys_);
  EXPECT_EQ(passwordPrompts(), 0);
  fs::remove(key_.wstring() + L".pub");
}

TEST_F(TrustHeadset, UsbModeFailsBeforeAnyFileIsTouched) {
  vl::Settings settings = vl::test::headsetSettings();
  settings.usb = true;
  EXPECT_EQ(message([&] { vl::trustHeadset(settings, settings.host); }), "Machine trust is for SSH connections.");
  // The absent key shows that the mode is refused before the generator runs.
  EXPECT_FALSE(fs::exists(key_));
  EXPECT_EQ(readText(keys_), benchKeys_);
}

TEST_F(TrustHeadset, LinkedPrivateKeyIsRefusedBeforeTheHeadset) {
  const vl::Settings settings = vl::test::headsetSettings();
  const fs::path real = vl::appDataDir() / L"real_key";
  // A usable public key is put in place so that only the private key can be the reason for
  // refusal.
  writeText(key_.wstring() + L".pub", readText(fs::path(env("VL_HEADSET_KEY_WIN") + ".pub")));
  // A link to an existing file, and one whose target is missing (which looks absent).
  for (const bool targetExists : {true, false}) {
    fs::remove(real);
    if (targetExists) {
      writeText(real, "not used\n");
    }
    if (!CreateSymbolicLinkW(key_.c_str(), real.c_str(), SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE)) {
      GTEST_SKIP() << "no symbolic links here (error " << GetLastError() << ")";
    }
    // Reads the link itself, not its target, so a link to a missing file has attributes too.
    const DWORD attributes = GetFileAttributesW(key_.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES && underWine()) {
      fs::remove(real);
      GTEST_SKIP() << "Wine 8 reports success for CreateSymbolicLinkW but makes no link";
    }
    ASSERT_TRUE(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
    EXPECT_EQ(message([&] { vl::trustHeadset(settings, settings.host); }), "SSH identity must be a regular file.")
        << targetExists;
    EXPECT_EQ(readText(keys_), benchKeys_);
    EXPECT_EQ(passwordPrompts(), 0);
    // For the missing target this shows that no key was written through the link.
    EXPECT_EQ(fs::exists(real), targetExists);
    // Deletes the link, not the file behind it.
    DeleteFileW(key_.c_str());
  }
  fs::remove(real);
}

TEST_F(TrustHeadset, PrivateKeyAccessListGrantsTheUserFullControl) {
  const vl::Settings settings = vl::test::headsetSettings();
  vl::trustHeadset(settings, settings.host);
  HANDLE token = nullptr;
  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
  BYTE user[256];
  DWORD size = sizeof user;
  ASSERT_TRUE(GetTokenInformation(token, TokenUser, user, size, &size));
  CloseHandle(token);
  // self points into user, which must outlive the comparisons below.
  PSID self = reinterpret_cast<TOKEN_USER*>(user)->User.Sid;

  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  // dacl points into descriptor, so descriptor is the one block to free, and only after the last
  // use of the list.
  ASSERT_EQ(GetNamedSecurityInfoW(key_.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
                                  nullptr, &descriptor),
            ERROR_SUCCESS);
  // A null list would mean full access for everyone.
  ASSERT_NE(dacl, nullptr);
  int userFull = 0;
  for (WORD i = 0; i < dacl->AceCount; ++i) {
    ACCESS_ALLOWED_ACE* ace = nullptr;
    ASSERT_TRUE(GetAce(dacl, i, reinterpret_cast<void**>(&ace)));
    // Counts entries that allow this user exactly full control; SidStart is where the entry's SID
    // begins.
    userFull += ace->Header.AceType == ACCESS_ALLOWED_ACE_TYPE && ace->Mask == FILE_ALL_ACCESS &&
                EqualSid(&ace->SidStart, self);
  }
  EXPECT_EQ(userFull, 1);
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  GetSecurityDescriptorControl(descriptor, &control, &revision);
  // Wine keeps no access list: it turns it into Unix mode bits and reads back a list made up
  // from them (SYSTEM and Everyone entries besides the user's, not protected). Only Windows
  // can show the single protected entry.
  if (!underWine()) {
    EXPECT_EQ(dacl->AceCount, 1);
    // Protected means that entries of the parent folder are not inherited.
    EXPECT_TRUE(control & SE_DACL_PROTECTED);
  }
  LocalFree(descriptor);
}

}  // namespace
