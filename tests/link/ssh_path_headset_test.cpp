// ssh against the test headset with the data folder and the user's profile under names that
// OpenSSH could read as tokens or variables: the connection works, or is refused with a message
// that names the folder.
#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "native/link/command_runner.h"
#include "native/link/headset_command.h"
#include "native/link/process.h"
#include "native/link/text.h"
#include "tests/headset/headset_login.h"
#include "tests/link/error_message.h"

namespace fs = std::filesystem;

namespace {

struct Ran {
  DWORD exitCode = 1;
  std::string output;
  std::string errors;
};

// Runs an argument vector to its end, as the runner does, and keeps what it wrote.
Ran run(const std::vector<std::wstring>& args) {
  vl::Process process;
  process.start(args);
  Ran ran;
  std::thread drain(vl::collectStderr, std::ref(process), std::ref(ran.errors));
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(process.outputPipe, buffer, sizeof buffer, &got, nullptr) && got > 0) {
    ran.output.append(buffer, got);
  }
  process.wait(30000);
  drain.join();
  ran.exitCode = process.exitCode();
  return ran;
}

TEST(SshPathHeadset, DataFolderAndProfileNamesThatSshCouldExpand) {
  VL_REQUIRE_HEADSET();
  struct Case {
    const wchar_t* folder;
    bool refused;
  } cases[] = {
      {L"vl 50%", false},      {L"vl %J", false},       {L"vl %%", false},
      {L"vl %d %u", false},    {L"vl $HOME {x}", false}, {L"vl ${HOME}", true},
  };
  const fs::path base = fs::temp_directory_path() / (L"vl ssh paths " + std::to_wstring(GetCurrentProcessId()));
  const vl::Settings settings = vl::test::headsetSettings();
  for (const Case& c : cases) {
    SCOPED_TRACE(vl::toUtf8(c.folder));
    // The profile holds the data folder, as on Windows; the bench's key is the PC's own key
    // and the user's id_ed25519 too, so both kinds of identity come from there.
    const fs::path profile = base / c.folder;
    const fs::path data = profile / L"AppData" / L"Local" / L"Vistrel";
    fs::remove_all(base);
    fs::create_directories(data);
    fs::create_directories(profile / L".ssh");
    vl::test::copyHeadsetKeyPair(data);
    fs::copy_file(vl::test::headsetVariable("VL_HEADSET_KEY_WIN"), profile / L".ssh" / L"id_ed25519");
    fs::copy_file(vl::test::headsetVariable("VL_HEADSET_KNOWN_HOSTS_WIN"), data / L"known_hosts");

    std::vector<std::wstring> args;
    const std::string error = vl::test::errorMessage([&] {
      args = vl::sshCommandLine(settings, vl::test::headsetAddress(), "echo ok", data, profile.wstring());
    });
    if (c.refused) {
      EXPECT_EQ(error, "ssh cannot use the files in " + vl::toUtf8(data.wstring()) +
                           ": OpenSSH reads \"${\" in a path as a variable.");
      continue;
    }
    ASSERT_EQ(error, "");
    // Without a host key that it knows, ssh would ask; with no way to ask, it fails.
    const Ran ran = run(args);
    EXPECT_EQ(ran.exitCode, 0u) << ran.errors;
    EXPECT_EQ(ran.output, "ok\n") << ran.errors;
  }
  fs::remove_all(base);
}

}  // namespace
