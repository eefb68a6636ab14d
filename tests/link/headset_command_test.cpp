#include "native/link/headset_command.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "native/link/names.h"
#include "native/link/text.h"
#include "tests/link/child_path.h"

namespace fs = std::filesystem;

namespace {

using Args = std::vector<std::wstring>;

// An unset variable and an empty one both come back as an empty string. Windows limits a value to
// 32767 characters, so the buffer holds the longest one and its terminator.
std::wstring env(const wchar_t* name) {
  wchar_t buffer[32768];
  DWORD n = GetEnvironmentVariableW(name, buffer, 32768);
  return n == 0 ? std::wstring() : std::wstring(buffer, n);
}

// Creates the parent folders as needed. The stream is a temporary, so the file is closed by the
// time this returns. The three bytes are enough even for an .exe, because the tests look at names
// and paths only.
void touch(const fs::path& file) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << "key";
}

// Moves a file out of the way for the test and puts it back afterwards.
class SetAside {
 public:
  // The saved copy stays in the same folder under a longer name, so moving it is a plain rename on
  // one drive.
  explicit SetAside(fs::path file) : file_(std::move(file)), saved_(file_.wstring() + L".vl-test-saved") {
    if (fs::exists(file_)) {
      fs::rename(file_, saved_);
      had_ = true;
    }
  }
  ~SetAside() {
    std::error_code ec;
    // Whatever the test left under the name goes first, then the original returns. The error_code
    // overloads keep a failure from throwing out of the destructor.
    fs::remove(file_, ec);
    if (had_) {
      fs::rename(saved_, file_, ec);
    }
  }

 private:
  fs::path file_, saved_;
  bool had_ = false;
};

// The vector's fixed part for a given ssh path, address and known-hosts file.
Args fixedSshPart(const std::wstring& ssh, const std::wstring& address, const fs::path& knownHosts) {
  // 33 elements: five leading ones, then 14 pairs of -o and a value. Identity pairs therefore
  // start at index 33, and the known-hosts value, in the seventh pair, sits at 5 + 2 * 6 + 1 = 18.
  // With -F NUL and GlobalKnownHostsFile=NUL, ssh takes neither options nor host keys from the
  // machine's own configuration.
  return {ssh, L"-F", L"NUL", L"-T", L"-4",
          L"-o", L"Hostname=" + address,
          L"-o", L"ConnectTimeout=10",
          L"-o", L"ConnectionAttempts=1",
          L"-o", L"ServerAliveInterval=5",
          L"-o", L"ServerAliveCountMax=3",
          L"-o", L"StrictHostKeyChecking=ask",
          L"-o", L"UserKnownHostsFile=\"" + knownHosts.wstring() + L"\"",
          L"-o", L"GlobalKnownHostsFile=NUL",
          L"-o", L"ForwardAgent=no",
          L"-o", L"ClearAllForwardings=yes",
          L"-o", L"ControlMaster=no",
          L"-o", L"ControlPath=none",
          L"-o", L"NumberOfPasswordPrompts=3",
          L"-o", L"LogLevel=ERROR"};
}

Args concat(Args a, const Args& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class HeadsetCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    dataDir_ = vl::appDataDir();
    ownKey_ = std::make_unique<SetAside>(dataDir_ / L"id_ed25519");
    savedProfile_ = env(L"USERPROFILE");
    // The blanks in the name are deliberate: BlanksInPathsStayOneArgumentEach relies on them. The
    // process id keeps test programs that run at the same time apart.
    profile_ = fs::temp_directory_path() / (L"vl profile " + std::to_wstring(GetCurrentProcessId()));
    fs::create_directories(profile_ / L".ssh");
    SetEnvironmentVariableW(L"USERPROFILE", profile_.c_str());
    // An ssh.exe in this program's own folder, found first on the search path; the system
    // folder's OpenSSH client still wins over it when the prefix has one.
    touch(besideTestPath(L"ssh.exe"));
    const fs::path systemSsh = L"C:\\windows\\system32\\OpenSSH\\ssh.exe";
    // The vectors are compared as exact strings, so the forward slash before ssh.exe is part of
    // the expected result.
    ssh_ = fs::exists(systemSsh) ? L"C:\\windows\\system32\\OpenSSH/ssh.exe" : besideTest(L"ssh.exe");
  }
  void TearDown() override {
    SetEnvironmentVariableW(L"USERPROFILE", savedProfile_.c_str());
    std::error_code ec;
    fs::remove_all(profile_, ec);
    // Deletes the own key a test may have planted and brings back the one that was there before
    // SetUp.
    ownKey_.reset();
  }
  const std::wstring& expectedSsh() const { return ssh_; }

  fs::path dataDir_, profile_;
  std::wstring savedProfile_, ssh_;
  std::unique_ptr<SetAside> ownKey_;
};

TEST(FindTool, FindsProgramsOnTheDefaultSearchPath) {
  // The program's own folder is searched first, then the system folder.
  const std::wstring self = besideTest(L"headset_command_test.exe");
  // Windows paths ignore case, so the comparison does too.
  EXPECT_EQ(_wcsicmp(vl::findTool(L"headset_command_test.exe").c_str(), self.c_str()), 0);
  EXPECT_EQ(_wcsicmp(vl::findTool(L"cmd.exe").c_str(), L"C:\\windows\\system32\\cmd.exe"), 0);
}

// A program of the tool's name planted where the current folder leads: the current folder
// itself, an empty, "." or other relative PATH entry, or a root-relative one. None of them is
// ever taken; absolute PATH folders are, in their order.
TEST(FindTool, NeverTakesAProgramFromTheCurrentFolderOrARelativePathEntry) {
  const fs::path root = fs::temp_directory_path() / (L"vl tool search " + std::to_wstring(GetCurrentProcessId()));
  const fs::path current = root / L"current";
  const std::wstring listed1 = (root / L"listed1").wstring();
  const std::wstring listed2 = (root / L"listed2").wstring();
  // The root-relative form of listed1: the current drive's root, then the rest.
  const std::wstring rootRelative = listed1.substr(2);
  const wchar_t* const tool = L"vl-planted-tool.exe";
  struct Case {
    const char* name;
    std::vector<fs::path> planted;
    std::wstring path;
    std::wstring found;  // empty: "Cannot find"
  };
  // Cases with an empty result plant the tool just where the bad entry leads, so a search that
  // followed the entry would find it. In the two cases with two planted folders the tool exists in
  // both, and the result shows which entry won: listed2 after a skipped ".", and listed2 again
  // when PATH names it before listed1.
  const Case cases[] = {
      {"current folder", {current}, L"C:\\windows\\system32", L""},
      {"empty entries", {current}, L";C:\\windows\\system32;;", L""},
      {"dot", {current}, L".;C:\\windows\\system32", L""},
      {"relative entry", {current / L"bin"}, L"bin;C:\\windows\\system32", L""},
      {"drive-relative entry", {current / L"bin"}, L"C:bin;C:\\windows\\system32", L""},
      {"root-relative entry", {listed1}, rootRelative + L";C:\\windows\\system32", L""},
      {"current folder before an absolute one", {current, listed2}, L".;" + listed2, listed2},
      {"absolute folders in order", {listed1, listed2}, listed2 + L";" + listed1, listed2},
      {"trailing separator", {listed1}, listed1 + L"\\", listed1},
  };
  const std::wstring savedPath = env(L"PATH");
  wchar_t savedCurrent[MAX_PATH] = {};
  GetCurrentDirectoryW(MAX_PATH, savedCurrent);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the tools planted by the case before. Windows does not delete a process's current
    // folder, so this depends on the step below that leaves it after each search.
    fs::remove_all(root);
    fs::create_directories(current);
    for (const fs::path& folder : c.planted) {
      touch(folder / tool);
    }
    // A failed assertion leaves the test at once; at this point neither the folder nor PATH has
    // been changed.
    ASSERT_TRUE(SetCurrentDirectoryW(current.c_str()));
    SetEnvironmentVariableW(L"PATH", c.path.c_str());
    std::wstring found;
    std::string error;
    try {
      found = vl::findTool(tool);
    } catch (const std::runtime_error& e) {
      error = e.what();
    }
    // Both are restored before the result is checked, so the checks and the next case run in the
    // normal environment.
    SetCurrentDirectoryW(savedCurrent);
    SetEnvironmentVariableW(L"PATH", savedPath.c_str());
    if (c.found.empty()) {
      EXPECT_EQ(error, "Cannot find vl-planted-tool.exe. Install its official Windows package and add it to PATH.")
          << vl::toUtf8(found);
    } else {
      EXPECT_EQ(_wcsicmp(found.c_str(), (fs::path(c.found) / tool).c_str()), 0) << vl::toUtf8(found) << error;
    }
  }
  fs::remove_all(root);
}

TEST(FindTool, MissingProgramNamesItself) {
  try {
    vl::findTool(L"vistrel-no-such-tool.exe");
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(),
                 "Cannot find vistrel-no-such-tool.exe. Install its official Windows package and add it to PATH.");
  }
}

TEST_F(HeadsetCommand, SshWithoutOwnKeyOffersNoIdentity) {
  // The user's keys alone never give an identity element.
  touch(profile_ / L".ssh" / L"id_rsa");
  touch(profile_ / L".ssh" / L"id_ed25519");
  vl::Settings s;
  s.host = "Frame.Local";
  s.user = "steamos";
  s.sshPort = 2222;
  // The host as typed, capitals included, stays the destination argument, while the numeric
  // address appears only in Hostname=.
  const Args got = vl::sshCommandLine(s, "198.18.0.2", "echo hi");
  const Args expected = concat(fixedSshPart(expectedSsh(), L"198.18.0.2", dataDir_ / L"known_hosts"),
                               {L"-p", L"2222", L"-l", L"steamos", L"Frame.Local", L"bash -c 'echo hi'"});
  EXPECT_EQ(got, expected);
  // 33 fixed elements and six for port, user, host and command; an identity would add two more.
  EXPECT_EQ(got.size(), 39u);
  EXPECT_EQ(vl::buildCommandLine(s, "198.18.0.2", "echo hi"), expected);
}

TEST_F(HeadsetCommand, SshIdentitiesComeInTheirFixedOrder) {
  touch(dataDir_ / L"id_ed25519");
  touch(profile_ / L".ssh" / L"id_ed25519");
  touch(profile_ / L".ssh" / L"id_rsa");
  touch(profile_ / L".ssh" / L"id_ed25519.pub");  // not an identity name
  // Only the host is set, so port 22 and user steamos in the expected vector come from the
  // defaults of Settings.
  vl::Settings s;
  s.host = "192.168.1.40";
  const Args got = vl::sshCommandLine(s, "192.168.1.40", "true");
  const fs::path userSsh = profile_ / L".ssh";
  const Args expected = concat(fixedSshPart(expectedSsh(), L"192.168.1.40", dataDir_ / L"known_hosts"),
                               {L"-i", (dataDir_ / L"id_ed25519").wstring(),
                                L"-i", (userSsh / L"id_rsa").wstring(),
                                L"-i", (userSsh / L"id_ed25519").wstring(),
                                L"-p", L"22", L"-l", L"steamos", L"192.168.1.40", L"bash -c 'true'"});
  EXPECT_EQ(got, expected);
}

TEST_F(HeadsetCommand, SshWithEveryIdentityHasFiftyOneElements) {
  touch(dataDir_ / L"id_ed25519");
  // Planted in a different order from the expected one, so the result cannot simply follow the
  // order of creation.
  const wchar_t* names[] = {L"id_ed25519_sk", L"id_ecdsa", L"id_rsa", L"id_ecdsa_sk", L"id_ed25519"};
  for (const wchar_t* n : names) {
    touch(profile_ / L".ssh" / n);
  }
  const Args got = vl::sshCommandLine(vl::Settings{}, "10.0.0.5", "x");
  // 33 fixed, six identity pairs and six closing elements make 51. Indexes 33 and 34 hold the
  // application's own key, so the user's keys run from 35 to 44. The assertion also keeps the
  // indexing below in range.
  ASSERT_EQ(got.size(), 51u);
  const wchar_t* order[] = {L"id_rsa", L"id_ecdsa", L"id_ecdsa_sk", L"id_ed25519", L"id_ed25519_sk"};
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(got[35 + 2 * i], L"-i");
    EXPECT_EQ(got[36 + 2 * i], (profile_ / L".ssh" / order[i]).wstring());
  }
}

// A single quote inside the command becomes '\'': close the word, add an escaped quote, open it
// again. Everything else passes unchanged, so $HOME is left for the inner bash to expand and line
// feeds stay as they are. The UTF-8 bytes C3 A9 arrive as one wide character.
TEST_F(HeadsetCommand, CommandBecomesOneQuotedBashWord) {
  struct Case {
    std::string command;
    std::wstring word;
  } cases[] = {
      {"", L"bash -c ''"},
      {"echo 'it''s' $HOME", L"bash -c 'echo '\\''it'\\'''\\''s'\\'' $HOME'"},
      {"a\nb\n", L"bash -c 'a\nb\n'"},
      {"printf '%s' \"caf\xc3\xa9\"", L"bash -c 'printf '\\''%s'\\'' \"caf\u00e9\"'"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(vl::sshCommandLine(vl::Settings{}, "10.0.0.5", c.command).back(), c.word) << c.command;
  }
}

TEST_F(HeadsetCommand, UsbGivesTheAdbVector) {
  // adb.exe beside the test program (a folder of its own): the search path finds it first.
  const fs::path local = besideTestPath(L"adb.exe");
  touch(local);
  vl::Settings s;
  s.usb = true;
  const Args got = vl::buildCommandLine(s, "", "ls -l '/home/steamos'");
  // Removed before the check, because an adb.exe left here would be found first and
  // UsbFallsBackToThePlatformToolsFolder would skip itself.
  fs::remove(local);
  EXPECT_EQ(got, (Args{local.wstring(), L"-s", L"frame", L"shell", L"-T",
                       L"bash -c 'ls -l '\\''/home/steamos'\\'''"}));
}

TEST_F(HeadsetCommand, UsbFallsBackToThePlatformToolsFolder) {
  // Hides a real adb.exe during the test; on every way out, the skip included, its destructor
  // removes the planted one and restores the original.
  SetAside path(dataDir_.parent_path() / L"Android/Sdk/platform-tools/adb.exe");
  const std::wstring savedPath = env(L"PATH");
  SetEnvironmentVariableW(L"PATH", L"C:\\windows\\system32");
  // The fallback can be observed only if the normal search fails, so that search is tried first
  // with PATH cut down to the system folder.
  bool onSearchPath = true;
  try {
    vl::findTool(L"adb.exe");
  } catch (const std::runtime_error&) {
    onSearchPath = false;
  }
  vl::Settings s;
  s.usb = true;
  std::string missing;
  Args got;
  if (!onSearchPath) {
    try {
      // The same call is made twice: without the file it must fail with the usual message, and
      // once the file exists it must return its path.
      vl::buildCommandLine(s, "", "true");
    } catch (const std::runtime_error& e) {
      missing = e.what();
    }
    touch(dataDir_.parent_path() / L"Android/Sdk/platform-tools/adb.exe");
    got = vl::buildCommandLine(s, "", "true");
  }
  // GTEST_SKIP returns from the test, so PATH has to be restored before it.
  SetEnvironmentVariableW(L"PATH", savedPath.c_str());
  if (onSearchPath) {
    GTEST_SKIP() << "an adb.exe lives in a system folder of this prefix";
  }
  EXPECT_EQ(missing, "Cannot find adb.exe. Install its official Windows package and add it to PATH.");
  EXPECT_EQ(got, (Args{(dataDir_.parent_path() / L"Android/Sdk/platform-tools/adb.exe").wstring(), L"-s",
                       L"frame", L"shell", L"-T", L"bash -c 'true'"}));
}

TEST_F(HeadsetCommand, BlanksInPathsStayOneArgumentEach) {
  // The profile folder has blanks; each key path stays one element, and the known-hosts value
  // reaches ssh quoted once more by the command line.
  touch(dataDir_ / L"id_ed25519");
  touch(profile_ / L".ssh" / L"id_ecdsa");
  const Args got = vl::sshCommandLine(vl::Settings{}, "10.0.0.5", "x");
  // Two identities: 33 + 4 + 6 = 43. The own key's path is at 34 and the user's at 36.
  ASSERT_EQ(got.size(), 43u);
  EXPECT_EQ(got[36], (profile_ / L".ssh" / L"id_ecdsa").wstring());
  EXPECT_NE(got[36].find(L' '), std::wstring::npos);
  // ssh splits this option's value at blanks, so the value carries quotes of its own. Quoting it
  // for Windows turns those into \" and wraps the whole element in a second pair.
  EXPECT_EQ(vl::quoteWindowsArg(got[18]),
            L"\"UserKnownHostsFile=\\\"" + (dataDir_ / L"known_hosts").wstring() + L"\\\"\"");
}

}  // namespace
