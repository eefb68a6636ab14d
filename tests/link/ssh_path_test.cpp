#include "native/link/ssh_path.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(SshPath, VersionsThatExpandKnownHosts) {
  struct Case {
    const char* text;
    bool expands;
  } cases[] = {
      {"OpenSSH_for_Windows_8.1p1, LibreSSL 3.0.2\r\n", false},
      {"OpenSSH_for_Windows_7.7p1, LibreSSL 2.6.5\r\n", false},
      {"OpenSSH_8.3p1 Ubuntu-1, OpenSSL 1.1.1f\n", false},
      {"OpenSSH_8.4p1, OpenSSL 1.1.1k\n", true},
      {"OpenSSH_for_Windows_8.6p1, LibreSSL 3.4.3\r\n", true},
      {"OpenSSH_for_Windows_9.5p1, LibreSSL 3.8.2\r\n", true},
      {"OpenSSH_9.2p1 Debian-2+deb12u3, OpenSSL 3.0.15 3 Sep 2024\n", true},
      {"OpenSSH_10.0p2, OpenSSL 3.5.0\n", true},
      {"warning: something\nOpenSSH_8.1p1, LibreSSL\n", false},
      // Nothing readable: a current ssh is the likely one.
      {"", true},
      {"ssh: some other client 1.0\n", true},
      {"OpenSSH_x.1p1\n", true},
      {"OpenSSH_8\n", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(vl::sshExpandsKnownHosts(c.text), c.expands) << c.text;
  }
}

TEST(SshPath, PathsAreWrittenSoSshReadsThemUnchanged) {
  using Elements = std::vector<std::wstring>;
  struct Case {
    std::wstring path;
    bool mayExpand;
    bool variable;
    Elements identity;
    std::wstring knownHostsOld;  // an ssh that does not expand UserKnownHostsFile
    std::wstring knownHostsNew;
  } cases[] = {
      {L"C:\\Users\\Ann Lee\\k", false, false, {L"-i", L"C:\\Users\\Ann Lee\\k"},
       L"UserKnownHostsFile=\"C:\\Users\\Ann Lee\\k\"", L"UserKnownHostsFile=\"C:\\Users\\Ann Lee\\k\""},
      {L"C:\\Users\\50%J\\k", true, false, {L"-o", L"IdentityFile=\"C:\\Users\\50%%J\\k\""},
       L"UserKnownHostsFile=\"C:\\Users\\50%J\\k\"", L"UserKnownHostsFile=\"C:\\Users\\50%%J\\k\""},
      {L"C:\\%%\\%", true, false, {L"-o", L"IdentityFile=\"C:\\%%%%\\%%\""}, L"UserKnownHostsFile=\"C:\\%%\\%\"",
       L"UserKnownHostsFile=\"C:\\%%%%\\%%\""},
      {L"C:\\a${HOME}\\k", true, true, {L"-i", L"C:\\a${HOME}\\k"}, L"UserKnownHostsFile=\"C:\\a${HOME}\\k\"",
       L"UserKnownHostsFile=\"C:\\a${HOME}\\k\""},
      {L"C:\\$HOME {x}\\k", false, false, {L"-i", L"C:\\$HOME {x}\\k"}, L"UserKnownHostsFile=\"C:\\$HOME {x}\\k\"",
       L"UserKnownHostsFile=\"C:\\$HOME {x}\\k\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path.begin(), c.path.end()));
    EXPECT_EQ(vl::sshMayExpand(c.path), c.mayExpand);
    EXPECT_EQ(vl::holdsSshVariable(c.path), c.variable);
    EXPECT_EQ(vl::sshIdentityElements(c.path), c.identity);
    EXPECT_EQ(vl::sshKnownHostsOption(c.path, false), c.knownHostsOld);
    EXPECT_EQ(vl::sshKnownHostsOption(c.path, true), c.knownHostsNew);
  }
}

}  // namespace
