// The Windows stand-ins of the test bench (ssh.exe, ssh-keygen.exe, adb.exe) against the test
// headset: exit codes, byte-exact output in both directions, separate error output, Windows
// paths, and the end of the Linux program when the stand-in's job is terminated.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

// Runs the bench's ssh.exe, ssh-keygen.exe and adb.exe as child processes and compares exit code,
// output and error text with exact expected values. sshArgs builds the ssh command line from the
// VL_HEADSET variables, Child starts it in a job with three pipes, and finish() gathers a Result.
// The usual order is start, write or offer input, closeInput(), then finish() once. Test files
// reach the headset through Windows views of its folders, and remote commands read them back by
// their Linux paths. The fixture skips the tests when no headset address is set.
std::wstring widen(const std::string& text) {
  // The first call only measures. Lengths are passed explicitly, so no terminator is counted and
  // embedded nulls survive; an empty text gives 0 and so an empty result.
  int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

// An unset variable and an empty one look the same to callers; SetUp relies on this to decide
// whether to skip.
std::string env(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : value;
}

// Quoting by the rules CommandLineToArgvW reads.
std::wstring quote(const std::wstring& arg) {
  // Backslashes alone need no quoting, as they are special only before a quote mark. An empty
  // argument must be quoted or it would vanish from the line, as the empty passphrase given to
  // ssh-keygen would.
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    return arg;
  }
  std::wstring out = L"\"";
  size_t slashes = 0;
  for (wchar_t c : arg) {
    // Backslashes are held back until the next character shows whether they must be doubled.
    if (c == L'\\') {
      ++slashes;
      continue;
    }
    // Before a quote mark the held backslashes double and one more escapes the mark: one backslash
    // and a quote become three backslashes and a quote. Before any other character they are
    // written as they were.
    out.append(c == L'"' ? slashes * 2 + 1 : slashes, L'\\');
    slashes = 0;
    out += c;
  }
  // Trailing backslashes stand before the closing quote mark, so they double too; otherwise the
  // last one would escape that mark and the argument would run on into the next.
  out.append(slashes * 2, L'\\');
  return out + L"\"";
}

struct Result {
  DWORD exitCode = 0;
  std::string out;
  std::string err;
};

// Reads until the pipe ends, which happens once the last write handle to it is closed, in this
// process as well as in the child. It serves standard output on the caller's thread and standard
// error on errThread_.
void drain(HANDLE pipe, std::string* into) {
  std::vector<char> buffer(65536);
  DWORD got = 0;
  while (ReadFile(pipe, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr) && got > 0) {
    into->append(buffer.data(), got);
  }
}

// A child in a job of its own with three pipes, as the application starts ssh and adb.
class Child {
 public:
  // A failed start is recorded as a test failure but does not throw, so callers check started()
  // before going on. Pass 0 as flags to start the child without CREATE_NO_WINDOW.
  explicit Child(const std::vector<std::wstring>& args, DWORD flags = CREATE_NO_WINDOW) {
    // TRUE makes both ends of each pipe inheritable; the ends that stay here are taken out again
    // below.
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    HANDLE inRead, outWrite, errWrite;
    EXPECT_TRUE(CreatePipe(&inRead, &input_, &sa, 0));
    EXPECT_TRUE(CreatePipe(&output_, &outWrite, &sa, 0));
    EXPECT_TRUE(CreatePipe(&error_, &errWrite, &sa, 0));
    // The child must not inherit this side's ends. If it held a write handle to its own input,
    // closeInput() would never give it an end of input.
    SetHandleInformation(input_, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(output_, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(error_, HANDLE_FLAG_INHERIT, 0);
    std::wstring line;
    for (const auto& arg : args) {
      line += (line.empty() ? L"" : L" ") + quote(arg);
    }
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = inRead;
    si.hStdOutput = outWrite;
    si.hStdError = errWrite;
    PROCESS_INFORMATION pi{};
    // The job lets terminate() end the child together with the processes it starts. Kill-on-close
    // also ends them when the last job handle goes away, for instance if the test program itself
    // dies.
    job_ = CreateJobObjectW(nullptr, nullptr);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    SetInformationJobObject(job_, JobObjectExtendedLimitInformation, &limits, sizeof limits);
    // The child starts suspended so that it is in the job before it runs its first instruction; a
    // process it started earlier would stay outside. CreateProcessW may write into the command
    // line, hence the mutable buffer.
    started_ = CreateProcessW(args[0].c_str(), line.data(), nullptr, nullptr, TRUE,
                              CREATE_SUSPENDED | flags, nullptr, nullptr, &si, &pi);
    EXPECT_TRUE(started_) << "cannot start " << std::string(args[0].begin(), args[0].end());
    // The child has its own copies now. Keeping these open would hold the write ends of its output
    // and error pipes here, and drain() would never see an end.
    CloseHandle(inRead);
    CloseHandle(outWrite);
    CloseHandle(errWrite);
    if (started_) {
      AssignProcessToJobObject(job_, pi.hProcess);
      ResumeThread(pi.hThread);
      CloseHandle(pi.hThread);
      process_ = pi.hProcess;
    }
    // Standard error is read from the start on its own thread, so a child that fills that pipe
    // cannot stall while the test reads standard output. After a failed start the pipe has no
    // writer left and the thread ends at once.
    errThread_ = std::thread(drain, error_, &err_);
  }
  // The order matters: ending the job closes the child's pipe ends, which lets the error thread
  // finish, and only after the join may error_ be closed. After finish() the thread is already
  // joined, so that step is passed over.
  ~Child() {
    TerminateJobObject(job_, 1);
    closeInput();
    if (errThread_.joinable()) {
      errThread_.join();
    }
    for (HANDLE h : {output_, error_, process_, job_}) {
      if (h != nullptr) {
        CloseHandle(h);
      }
    }
  }
  // Blocks while the pipe is full and the child is not reading, so large input needs a thread of
  // its own. The assertions leave only this method; the caller goes on after a failure.
  void write(const std::string& data) {
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(input_, data.data(), static_cast<DWORD>(data.size()), &written, nullptr));
    ASSERT_EQ(written, data.size());
  }
  // Input for a command that may not read it: the child may already have ended.
  void offer(const std::string& data) {
    DWORD written = 0;
    WriteFile(input_, data.data(), static_cast<DWORD>(data.size()), &written, nullptr);
  }
  // Closing the handle is what gives the child its end of input. The handle is then cleared, so a
  // second call, such as the destructor's, does nothing.
  void closeInput() {
    if (input_ != nullptr) {
      CloseHandle(input_);
      input_ = nullptr;
    }
  }
  // Reads until the output has a line feed (or ends).
  std::string readLine() {
    // One byte at a time, so that nothing after the line feed is taken from the pipe and a later
    // readLine() or finish() still gets it. An empty result means that the output has ended.
    std::string line;
    char c;
    DWORD got = 0;
    while (ReadFile(output_, &c, 1, &got, nullptr) && got == 1) {
      line += c;
      if (c == '\n') {
        break;
      }
    }
    return line;
  }
  Result finish() {
    // Output is drained before the wait, since a child blocked on a full pipe would never exit.
    // The error thread is joined before err_ is read. Call this once only: joining the thread a
    // second time throws.
    Result r;
    drain(output_, &r.out);
    WaitForSingleObject(process_, 60000);
    // If the 60 seconds run out, the code read here is STILL_ACTIVE (259), which matches none of
    // the codes the tests expect.
    GetExitCodeProcess(process_, &r.exitCode);
    errThread_.join();
    r.err = err_;
    return r;
  }
  // Ends the processes in the job with exit code 1, without waiting for them to be gone.
  void terminate() { TerminateJobObject(job_, 1); }
  // A timeout of 0 only polls. The process handle stays open until the destructor, so asking after
  // the child's end is fine.
  bool running() const { return WaitForSingleObject(process_, 0) == WAIT_TIMEOUT; }
  bool started() const { return started_; }

 private:
  // Null means not open, and the destructor skips such handles; process_ stays null when the start
  // failed.
  HANDLE input_ = nullptr, output_ = nullptr, error_ = nullptr, process_ = nullptr, job_ = nullptr;
  BOOL started_ = FALSE;
  // Belongs to errThread_ until that thread is joined; finish() copies it only afterwards.
  std::string err_;
  std::thread errThread_;
};

std::wstring systemFolder() {
  wchar_t buffer[MAX_PATH];
  UINT n = GetSystemDirectoryW(buffer, MAX_PATH);
  return std::wstring(buffer, n);
}

std::wstring sshExe() { return systemFolder() + L"\\OpenSSH\\ssh.exe"; }

std::wstring adbExe() {
  wchar_t buffer[MAX_PATH];
  // SearchPathW returns 0 when adb.exe is not found, which becomes an empty path that the adb test
  // reports by name.
  DWORD n = SearchPathW(nullptr, L"adb.exe", nullptr, MAX_PATH, buffer, nullptr);
  return n == 0 ? std::wstring() : std::wstring(buffer, n);
}

// The options the application gives ssh, with the bench's key and known-hosts file.
std::vector<std::wstring> sshArgs(const std::string& command,
                                  const std::wstring& knownHosts = widen(env("VL_HEADSET_KNOWN_HOSTS_WIN")),
                                  const std::wstring& key = widen(env("VL_HEADSET_KEY_WIN"))) {
  // "Frame" is only an alias; the Hostname option supplies the real address. The known-hosts path
  // is quoted here for ssh's own option parser, which splits the value at blanks, and Child quotes
  // the whole argument again for the command line. The askpass test searches this list for "-i",
  // "-p" and the exact texts "StrictHostKeyChecking=yes" and "BatchMode=yes", so a change of
  // spelling or order here must be made there as well.
  return {sshExe(),
          L"-F", L"NUL", L"-T", L"-4",
          L"-o", L"Hostname=" + widen(env("VL_HEADSET_ADDRESS")),
          L"-o", L"ConnectTimeout=10",
          L"-o", L"StrictHostKeyChecking=yes",
          L"-o", L"UserKnownHostsFile=" + quote(knownHosts),
          L"-o", L"GlobalKnownHostsFile=NUL",
          L"-o", L"BatchMode=yes",
          L"-o", L"LogLevel=ERROR",
          L"-i", key,
          L"-p", L"22", L"-l", L"steamos", L"Frame",
          widen(command)};
}

// The fixed seed gives the same bytes on each run, so a failure can be repeated. The low eight
// bits of each generated number are kept.
std::string randomBytes(size_t size, unsigned seed) {
  std::mt19937 gen(seed);
  std::string data(size, '\0');
  for (auto& c : data) {
    c = static_cast<char>(gen());
  }
  return data;
}

// Gives 4 x 256 = 1024 bytes, among them null, CR, LF and 0x1A, which a text-mode stream on the
// way would change or stop at.
std::string allByteValues() {
  std::string bytes;
  for (int round = 0; round < 4; ++round) {
    for (int i = 0; i < 256; ++i) {
      bytes += static_cast<char>(i);
    }
  }
  return bytes;
}

// An existing folder of that name is deleted first, so two tests running at once must not share a
// name. The blank in the prefix means that every path below it also tests the handling of blanks.
std::filesystem::path tempFolder(const std::wstring& name) {
  auto dir = std::filesystem::temp_directory_path() / (L"vistrel-bench " + name);
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

class HeadsetBench : public ::testing::Test {
 protected:
  // A skip in SetUp keeps the test body from running, so the bodies may take the bench's variables
  // as set.
  void SetUp() override {
    if (env("VL_HEADSET_ADDRESS").empty()) {
      GTEST_SKIP() << "no test headset (run through tools/test-bench.sh as root)";
    }
  }
};

TEST_F(HeadsetBench, SshReturnsExitCodeAndExactOutput) {
  std::string expected = allByteValues();
  {
    // Written through the Windows view of the headset user's home; the first case reads the same
    // file as ~/bytes.bin.
    std::ofstream f(std::filesystem::path(widen(env("VL_HEADSET_HOME_WIN"))) / "bytes.bin", std::ios::binary);
    f << expected;
  }
  // The second case expects seven bytes (a, CR, LF, b, LF, null, 0x1A), with the length given
  // because the null would cut the literal short. The third checks the login user, the host name
  // and the starting folder. In the last, the single quotes must reach the remote shell, so $HOME
  // stays as typed, and the UTF-8 text must survive the way through a UTF-16 command line.
  struct Case {
    std::string command;
    DWORD exitCode;
    std::string out;
    std::string err;
  } cases[] = {
      {"bash -c 'cat ~/bytes.bin; exit 3'", 3, expected, ""},
      {"bash -c 'printf \"a\\r\\nb\\n\\0\\x1a\"; echo \"permission denied\" >&2; exit 1'", 1,
       std::string("a\r\nb\n\0\x1a", 7), "permission denied\n"},
      {"bash -c 'printf %s \"$(id -un)@$(hostname)\" && test \"$PWD\" = /home/steamos'", 0, "steamos@steamdeck", ""},
      {"printf %s 'Grüße ✓ $HOME'", 0, "Grüße ✓ $HOME", ""},
  };
  for (const auto& c : cases) {
    Child child(sshArgs(c.command));
    ASSERT_TRUE(child.started());
    child.closeInput();
    Result r = child.finish();
    EXPECT_EQ(r.exitCode, c.exitCode) << c.command << "\n" << r.err;
    // Compared inside EXPECT_TRUE so that a failure prints the size and not the binary data.
    EXPECT_TRUE(r.out == c.out) << c.command << ": " << r.out.size() << " bytes";
    EXPECT_EQ(r.err, c.err) << c.command;
  }
}

TEST_F(HeadsetBench, SshRelaysInputAndOutputTogether) {
  // Both directions at once, larger than any pipe or socket buffer on the way.
  std::string data = randomBytes(24 << 20, 7);
  Child child(sshArgs("cat"));
  ASSERT_TRUE(child.started());
  // Writing needs its own thread: cat sends back what it reads, so with nobody reading its output
  // the pipes would fill and write() would block for good. The 24 MiB go out as 24 pieces of 1
  // MiB.
  std::thread writer([&] {
    for (size_t at = 0; at < data.size(); at += 1 << 20) {
      child.write(data.substr(at, 1 << 20));
    }
    // cat ends only at the end of its input; without this finish() would go on waiting for output.
    child.closeInput();
  });
  Result r = child.finish();
  writer.join();
  EXPECT_EQ(r.exitCode, 0u) << r.err;
  EXPECT_EQ(r.out.size(), data.size());
  EXPECT_TRUE(r.out == data);
}

TEST_F(HeadsetBench, SshOutputEndsWhenTheRemoteCommandClosesIt) {
  // The pipes end while ssh still runs, as with ssh itself. (Under Wine, a child started
  // with CREATE_NO_WINDOW keeps its output pipe open until it exits, whatever it closes.)
  Child child(sshArgs("bash -c 'echo last; exec >&- 2>&-; sleep 4'"), 0);
  ASSERT_TRUE(child.started());
  child.closeInput();
  EXPECT_EQ(child.readLine(), "last\n");
  // An empty line means that the output pipe has ended. The remote sleep of 4 seconds leaves time
  // for the next check to find ssh still running.
  EXPECT_EQ(child.readLine(), "");
  EXPECT_TRUE(child.running());
  Result r = child.finish();
  EXPECT_EQ(r.exitCode, 0u) << r.err;
}

TEST_F(HeadsetBench, SshTranslatesWindowsPaths) {
  // A known-hosts path with blanks inside the quotes ssh reads, and a key copied by a Windows
  // program (readable by others on the Unix side, as Wine creates files).
  auto dir = tempFolder(L"paths");
  auto knownHosts = dir / "known hosts";
  auto key = dir / "id_ed25519";
  // FALSE lets the copy replace an existing file.
  ASSERT_TRUE(CopyFileW(widen(env("VL_HEADSET_KNOWN_HOSTS_WIN")).c_str(), knownHosts.c_str(), FALSE));
  ASSERT_TRUE(CopyFileW(widen(env("VL_HEADSET_KEY_WIN")).c_str(), key.c_str(), FALSE));
  Child child(sshArgs("echo ok", knownHosts.wstring(), key.wstring()));
  ASSERT_TRUE(child.started());
  child.closeInput();
  Result r = child.finish();
  EXPECT_EQ(r.exitCode, 0u) << r.err;
  EXPECT_EQ(r.out, "ok\n");
  EXPECT_EQ(r.err, "");

  // A host key that is not the headset's is refused: the known-hosts file is really read.
  {
    // The address stays and only the key differs, so ssh reports a changed host key rather than an
    // unknown host.
    std::ofstream f(knownHosts, std::ios::binary | std::ios::trunc);
    f << env("VL_HEADSET_ADDRESS")
      << " ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIHs/J4ByWvSt2BIYhx0iK6AqxLRaw9BtymTcRmqeATcr\n";
  }
  Child refused(sshArgs("echo ok", knownHosts.wstring(), key.wstring()));
  refused.closeInput();
  Result bad = refused.finish();
  // 255 is ssh's own failure code; a remote command that had run would have passed its own code
  // on, here 0 from echo.
  EXPECT_EQ(bad.exitCode, 255u);
  EXPECT_EQ(bad.out, "");
  EXPECT_NE(bad.err.find("REMOTE HOST IDENTIFICATION HAS CHANGED"), std::string::npos) << bad.err;
  std::filesystem::remove_all(dir);
}

// ssh's questions go to the program SSH_ASKPASS names, a Windows program under Wine.
class AskPass {
 public:
  // Sets variables of this process, which children inherit because Child passes no environment of
  // its own. The object must therefore exist before the Child is started. The answering program is
  // expected in the test program's folder.
  AskPass(const std::filesystem::path& log, bool cancel) {
    wchar_t self[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
    auto program = std::filesystem::path(std::wstring(self, n)).parent_path() / "headset_askpass_answer.exe";
    SetEnvironmentVariableW(L"SSH_ASKPASS", program.c_str());
    // With "force" ssh uses the program whether or not it has a terminal or a display.
    SetEnvironmentVariableW(L"SSH_ASKPASS_REQUIRE", L"force");
    SetEnvironmentVariableW(L"VL_ASKPASS_LOG", log.c_str());
    // The answering program cancels only on exactly "1", so "0" means that it answers.
    SetEnvironmentVariableW(L"VL_ASKPASS_CANCEL", cancel ? L"1" : L"0");
  }
  ~AskPass() {
    // A null value deletes the variable, so ssh children of later tests start without these
    // settings.
    for (const wchar_t* name : {L"SSH_ASKPASS", L"SSH_ASKPASS_REQUIRE", L"VL_ASKPASS_LOG", L"VL_ASKPASS_CANCEL"}) {
      SetEnvironmentVariableW(name, nullptr);
    }
  }
};

std::string readText(const std::filesystem::path& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), {});
}

TEST_F(HeadsetBench, SshAsksThroughTheWindowsAskPassProgram) {
  // A new host key to confirm and a password to give: the application's first connection.
  auto dir = tempFolder(L"askpass");
  auto knownHosts = dir / "known_hosts";
  auto log = dir / "questions.txt";
  auto args = sshArgs("echo in", knownHosts.wstring());
  // Removes "-i" and the key path after it, stopping before "-p", so that the login has to use a
  // password.
  args.erase(std::find(args.begin(), args.end(), L"-i"), std::find(args.begin(), args.end(), L"-p"));
  for (auto& arg : args) {
    // With "ask", ssh puts its question for the unknown host, as the known-hosts file does not
    // exist yet. BatchMode would suppress every question, so its place is taken by a limit on
    // password prompts.
    if (arg == L"StrictHostKeyChecking=yes") {
      arg = L"StrictHostKeyChecking=ask";
    } else if (arg == L"BatchMode=yes") {
      arg = L"NumberOfPasswordPrompts=3";
    }
  }
  {
    AskPass askPass(log, false);
    Child child(args);
    ASSERT_TRUE(child.started());
    child.closeInput();
    Result r = child.finish();
    EXPECT_EQ(r.exitCode, 0u) << r.err;
    EXPECT_EQ(r.out, "in\n");
  }
  std::string questions = readText(log);
  EXPECT_NE(questions.find("(yes/no"), std::string::npos) << questions;
  EXPECT_NE(questions.find("password:"), std::string::npos) << questions;
  // rfind from position 0 tests for a prefix: the accepted key must have been stored under the
  // headset's address.
  EXPECT_EQ(readText(knownHosts).rfind(env("VL_HEADSET_ADDRESS") + " ssh-ed25519 ", 0), 0u);

  // Cancelling the password prompt fails the login.
  {
    // The first connection stored the host key, so the password is the question left to cancel.
    AskPass askPass(log, true);
    Child child(args);
    child.closeInput();
    Result r = child.finish();
    EXPECT_EQ(r.exitCode, 255u);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("Permission denied"), std::string::npos) << r.err;
  }
  std::filesystem::remove_all(dir);
}

TEST_F(HeadsetBench, AdbRunsBashAsRootInsideTheHeadset) {
  std::wstring adb = adbExe();
  ASSERT_FALSE(adb.empty()) << "adb.exe is not on the search path";
  std::string osRelease;
  {
    // The same os-release that the first case prints inside the headset, read here through the
    // Windows path to its etc folder.
    std::ifstream f(std::filesystem::path(widen(env("VL_HEADSET_ETC"))) / "os-release", std::ios::binary);
    osRelease.assign(std::istreambuf_iterator<char>(f), {});
  }
  std::string bytes = allByteValues();
  {
    std::ofstream f(std::filesystem::path(widen(env("VL_HEADSET_HOME_WIN"))) / "adb.bin", std::ios::binary);
    f << bytes;
  }
  // The "0" in front of the os-release text is root's user id. Only the third command reads its
  // input; the other two may end before "ping" arrives, which is why the loop uses offer() and not
  // write().
  struct Case {
    std::string command;
    DWORD exitCode;
    std::string out;
  } cases[] = {
      {"bash -c 'id -u; cat /etc/os-release; exit 7'", 7, "0\n" + osRelease},
      {"bash -c 'cat /home/steamos/adb.bin'", 0, bytes},
      {"bash -c 'read -r line; echo \"got $line\"'", 0, "got ping\n"},
  };
  for (const auto& c : cases) {
    Child child({adb, L"-s", L"frame", L"shell", L"-T", widen(c.command)});
    ASSERT_TRUE(child.started());
    child.offer("ping\n");
    child.closeInput();
    Result r = child.finish();
    EXPECT_EQ(r.exitCode, c.exitCode) << c.command << "\n" << r.err;
    EXPECT_TRUE(r.out == c.out) << c.command << ": " << r.out;
  }
  // A command other than the shell form is refused with exit code 1 and a message that names the
  // accepted form.
  Child other({adb, L"devices"});
  other.closeInput();
  Result r = other.finish();
  EXPECT_EQ(r.exitCode, 1u);
  EXPECT_NE(r.err.find("adb -s frame shell -T"), std::string::npos) << r.err;
}

TEST_F(HeadsetBench, FfmpegReplacesOnlyTheHeadsetsOwnInputs) {
  // The capture inputs of a real headset (kmsgrab picture, PulseAudio sources) become test
  // sources with the asked rate, size and audio format; the stream comes back over ssh.
  const std::string game = "alsa_loopback_device.stereo.alsa_output.platform-sound.HiFi__Speaker__sink.monitor";
  // Expected lines hold codec, width, height and frame rate for the picture, then codec, sample
  // rate, channels and 0/0 for the sound. The first case asks for 20 frames and 24000 Hz mono and
  // gets the default size of 1280x720. The second sets the size by variable and leaves the rest to
  // the defaults: 30 frames and 48000 Hz stereo.
  struct Case {
    std::string environment;
    std::string inputs;
    std::string expected;
  } cases[] = {
      {"", "-device /dev/dri/card0 -framerate 20 -f kmsgrab -thread_queue_size 64 -i - -f pulse "
           "-thread_queue_size 1024 -sample_rate 24000 -channels 1 -i " + game,
       "h264,1280,720,20/1\naac,24000,1,0/0\n"},
      {"VL_FAKE_VIDEO_SIZE=640x360 ", "-f kmsgrab -i - -f pulse -i " + game,
       "h264,640,360,30/1\naac,48000,2,0/0\n"},
  };
  // Lies in the user's home, where ssh commands start, so ffprobe can name it without a folder.
  auto stream = std::filesystem::path(widen(env("VL_HEADSET_HOME_WIN"))) / "capture.ts";
  for (const auto& c : cases) {
    Child capture(sshArgs(c.environment + "ffmpeg -hide_banner -loglevel error " + c.inputs +
                          " -map 0:v -map 1:a -c:v libx264 -preset ultrafast -c:a aac -t 1 -f mpegts pipe:1"));
    ASSERT_TRUE(capture.started());
    capture.closeInput();
    Result r = capture.finish();
    ASSERT_EQ(r.exitCode, 0u) << r.err;
    // An MPEG-TS packet has 188 bytes, so more than 1880 bytes means more than ten packets; a
    // remainder would mean bytes lost or added.
    ASSERT_GT(r.out.size(), 188u * 10);
    EXPECT_EQ(r.out.size() % 188, 0u);
    // Each packet starts with 0x47. A single byte inserted on the way, such as a CR before an LF,
    // would shift all later packets and show up here.
    for (size_t at = 0; at < r.out.size(); at += 188) {
      ASSERT_EQ(r.out[at], 0x47) << "no MPEG-TS sync byte at " << at;
    }
    {
      std::ofstream f(stream, std::ios::binary | std::ios::trunc);
      f << r.out;
    }
    Child probe(sshArgs("ffprobe -v error -show_entries stream=codec_name,width,height,r_frame_rate,"
                        "sample_rate,channels -of csv=p=0 capture.ts | head -2"));
    probe.closeInput();
    Result p = probe.finish();
    EXPECT_EQ(p.exitCode, 0u) << p.err;
    EXPECT_EQ(p.out, c.expected) << c.inputs;
  }
  std::filesystem::remove(stream);
}

// Whether the process whose pid the headset wrote into FILE (below /tmp) still runs.
bool headsetProcessRuns(const std::string& file) {
  // Signal 0 only tests whether the process exists. A missing pid file or a failed adb call also
  // gives false, so the callers first assert that the process runs before they wait for its end.
  Child check({adbExe(), L"-s", L"frame", L"shell", L"-T",
               widen("bash -c 'kill -0 \"$(cat " + file + ")\"'")});
  check.closeInput();
  return check.finish().exitCode == 0;
}

// Asks again about every 200 ms. The limit is tested before each check, so the last check may
// finish a little after it.
bool endsWithin(const std::string& file, std::chrono::seconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (!headsetProcessRuns(file)) {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  return false;
}

TEST_F(HeadsetBench, TerminatingTheStandInEndsTheLinuxProgram) {
  // The remote command only waits on its input, so it ends only when ssh itself is gone.
  const std::string sshPid = "/tmp/vistrel-kill-ssh.pid";
  // The shell writes its pid before it prints "started", so the file is complete once that line is
  // read. exec then turns the shell into cat under the same pid, which makes the recorded pid that
  // of the waiting program.
  Child ssh(sshArgs("bash -c 'echo $$ >" + sshPid + "; echo started; exec cat >/dev/null'"));
  ASSERT_TRUE(ssh.started());
  ASSERT_EQ(ssh.readLine(), "started\n");
  ASSERT_TRUE(headsetProcessRuns(sshPid));
  ssh.terminate();
  EXPECT_TRUE(endsWithin(sshPid, std::chrono::seconds(10)));

  const std::string adbPid = "/tmp/vistrel-kill-adb.pid";
  // sleep does not read its input, so a closed input pipe alone would not end it, and 600 seconds
  // is far beyond the 10 allowed below.
  Child adb({adbExe(), L"-s", L"frame", L"shell", L"-T",
             widen("bash -c 'echo $$ >" + adbPid + "; echo started; exec sleep 600'")});
  ASSERT_TRUE(adb.started());
  ASSERT_EQ(adb.readLine(), "started\n");
  ASSERT_TRUE(headsetProcessRuns(adbPid));
  adb.terminate();
  EXPECT_TRUE(endsWithin(adbPid, std::chrono::seconds(10)));
}

TEST_F(HeadsetBench, SshKeygenWritesTheKeyPairAtAWindowsPath) {
  auto dir = tempFolder(L"keygen");
  auto key = dir / "id_ed25519";
  Child child({systemFolder() + L"\\OpenSSH\\ssh-keygen.exe", L"-q", L"-t", L"ed25519", L"-N", L"",
               L"-C", L"vistrel test", L"-f", key.wstring()});
  ASSERT_TRUE(child.started());
  child.closeInput();
  Result r = child.finish();
  ASSERT_EQ(r.exitCode, 0u) << r.err;
  // ssh-keygen puts the public half beside the private key under the same name with .pub added.
  std::ifstream pub(std::filesystem::path(key.wstring() + L".pub"), std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(pub)), {});
  EXPECT_EQ(text.rfind("ssh-ed25519 AAAA", 0), 0u) << text;
  // The key's comment contains a blank, so finding it whole shows that it arrived as one argument.
  EXPECT_NE(text.find(" vistrel test\n"), std::string::npos) << text;
  EXPECT_TRUE(std::filesystem::exists(key));
  // Windows does not delete a file that this stream still holds open, so it is closed before the
  // folder is removed.
  pub.close();
  std::filesystem::remove_all(dir);
}

}  // namespace
