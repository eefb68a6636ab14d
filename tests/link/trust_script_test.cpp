// The trust script run by the host's bash against a private home folder, as the headset runs it.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "native/link/trust.h"

namespace fs = std::filesystem;

namespace {

const std::string kKey = "AAAAC3NzaC1lZDI1NTE5AAAAIK9zQ7mW3vLr+/pPa2xYb0J4cFh1eGq6uN8sTt5dEw1Z";
const std::string kOtherKey = "AAAAC3NzaC1lZDI1NTE5AAAAIBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB";

// A missing file reads as an empty string, so a wrong path shows up as a text mismatch and not as
// an exception.
std::string readText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void writeText(const fs::path& path, const std::string& text) {
  // The temporary stream closes at the end of the statement, so the text is on disk before bash or
  // readText opens the file.
  std::ofstream(path, std::ios::binary) << text;
}

class TrustScript : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/vistrel-trust-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    home_ = root_ / "home";
    fs::create_directory(home_);
  }
  void TearDown() override { fs::remove_all(root_); }

  // Exit status of the script under bash with HOME set to the private home.
  int run(const std::string& keyData) {
    // The script lies beside the home folder, not in it, so the home holds just what a test or the
    // script puts there.
    const fs::path script = root_ / "trust.sh";
    writeText(script, vl::trustScript(keyData));
    // HOME is set for this one command and leaves the test process unchanged. Input from /dev/null
    // keeps the script from waiting on a terminal.
    const std::string command = "HOME='" + home_.string() + "' bash '" + script.string() + "' </dev/null";
    const int status = std::system(command.c_str());
    // std::system returns a wait status, not an exit code. An end by signal becomes -1, so it
    // can't pass for the success value 0.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  fs::path keys() const { return home_ / ".ssh" / "authorized_keys"; }
  // The line without the line feed that the script prints before it; the tests add that one
  // themselves.
  static std::string entry(const std::string& key) { return "restrict,pty ssh-ed25519 " + key + " Vistrel\n"; }

  fs::path root_, home_;
};

TEST_F(TrustScript, FirstRunAddsOneLineAndASecondChangesNothing) {
  ASSERT_EQ(run(kKey), 0);
  // The script starts its output with a line feed, which in a new file leaves an empty first line.
  EXPECT_EQ(readText(keys()), "\n" + entry(kKey));
  // The mask drops the set-id and sticky bits, so the comparison is with plain 0700 here and 0600
  // below.
  EXPECT_EQ(fs::status(home_ / ".ssh").permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_EQ(fs::status(keys()).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

  ASSERT_EQ(run(kKey), 0);
  EXPECT_EQ(readText(keys()), "\n" + entry(kKey));
}

TEST_F(TrustScript, KeepsExistingEntriesAndTightensModes) {
  fs::create_directory(home_ / ".ssh");
  fs::permissions(home_ / ".ssh", fs::perms::all);
  const std::string before = "ssh-ed25519 " + kOtherKey + " laptop";  // no final line feed
  writeText(keys(), before);
  fs::permissions(keys(), fs::perms::all);

  ASSERT_EQ(run(kKey), 0);
  // Here the leading line feed ends the unfinished "laptop" line; without it both keys would run
  // together on one line.
  EXPECT_EQ(readText(keys()), before + "\n" + entry(kKey));
  EXPECT_EQ(fs::status(home_ / ".ssh").permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_EQ(fs::status(keys()).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(TrustScript, RecognisesTheKeyByItsPlaceInTheLine) {
  struct Case {
    std::string existing;
    bool added;
  } cases[] = {
      {"ssh-ed25519 " + kKey + " Vistrel\n", false},
      {"ssh-ed25519 " + kKey + "\n", false},
      {"restrict,pty ssh-ed25519 " + kKey + " Vistrel\n", false},
      {"from=\"10.0.0.1\",no-pty ssh-ed25519 " + kKey + " old\n", false},
      {"  ssh-ed25519   " + kKey + "  spaced\n", false},
      // Options with a blank inside shift the key out of field 3: not recognised.
      {"command=\"echo hi\" ssh-ed25519 " + kKey + " old\n", true},
      {"ssh-ed25519 " + kOtherKey + " other\n", true},
      {"ssh-rsa " + kKey + " wrong-type\n", true},
      {"ssh-ed25519 " + kKey.substr(0, 67) + "\n", true},
      // sshd ignores comment lines, so a disabled entry does not count.
      {"#restrict,pty ssh-ed25519 " + kKey + " Vistrel\n", true},
      {"# ssh-ed25519 " + kKey + " Vistrel\n", true},
      {"#ssh-ed25519 " + kKey + " Vistrel\n", true},
      {"# disabled below\nrestrict,pty ssh-ed25519 " + kKey + " Vistrel\n", false},
  };
  for (const auto& c : cases) {
    fs::remove_all(home_ / ".ssh");
    fs::create_directory(home_ / ".ssh");
    writeText(keys(), c.existing);
    ASSERT_EQ(run(kKey), 0) << c.existing;
    EXPECT_EQ(readText(keys()), c.added ? c.existing + "\n" + entry(kKey) : c.existing) << c.existing;
  }
}

TEST_F(TrustScript, RefusesLinkedFoldersAndFilesWithoutTouchingThem) {
  const fs::path elsewhere = root_ / "elsewhere";
  fs::create_directory(elsewhere);
  writeText(elsewhere / "authorized_keys", "ssh-ed25519 " + kOtherKey + "\n");

  fs::create_directory_symlink(elsewhere, home_ / ".ssh");
  EXPECT_NE(run(kKey), 0);
  EXPECT_EQ(readText(elsewhere / "authorized_keys"), "ssh-ed25519 " + kOtherKey + "\n");
  // Removes the link itself; the folder it points to stays for the next step.
  fs::remove(home_ / ".ssh");

  fs::create_directory(home_ / ".ssh");
  fs::create_symlink(elsewhere / "authorized_keys", keys());
  EXPECT_NE(run(kKey), 0);
  EXPECT_EQ(readText(elsewhere / "authorized_keys"), "ssh-ed25519 " + kOtherKey + "\n");
  // Unchanged text alone would not show that the link survived: the script could have put a
  // regular file in its place.
  EXPECT_TRUE(fs::is_symlink(keys()));
  fs::remove(keys());

  // A folder under the file's name must be refused too, with nothing created inside it.
  fs::create_directory(keys());
  EXPECT_NE(run(kKey), 0);
  EXPECT_TRUE(fs::is_empty(keys()));
}

TEST_F(TrustScript, WaitsForTheLockOfAnotherPc) {
  fs::create_directory(home_ / ".ssh");
  writeText(keys(), "");
  // Another trust script holds the lock for longer than the 5 seconds this one waits.
  const std::string holder = "flock -x '" + keys().string() + "' sleep 7 & sleep 0.3";
  ASSERT_EQ(std::system(holder.c_str()), 0);
  EXPECT_NE(run(kKey), 0);
  EXPECT_EQ(readText(keys()), "");
  std::system("wait");
}

}  // namespace
