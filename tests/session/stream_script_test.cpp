// Runs the real capture-script template, filled by buildCaptureScript, with bash on this
// machine. ffmpeg is the real one behind a stand-in for the headset's framebuffer grab and
// PulseAudio sources (tests/session/headset_bin/ffmpeg).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "native/link/text.h"
#include "native/session/capture_script.h"
#include "tests/session/script_process.h"
#include "tests/session/slow_disk.h"

namespace vl {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A name the script accepts. The refusal cases are built from it by changing one part.
const std::string kName = "Vistrel-2026-12-21_17-06-30+0100-0123abcd-ABCD-4ef0-9a1b-23456789abcd.mp4";

std::string readText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

fs::path sourceDir() {
  const char* dir = std::getenv("VL_SOURCE_DIR");
  // Without the variable, the tests have to be started from the source root.
  return dir ? fs::path(dir) : fs::current_path();
}

// ffprobe's stream list of a file or URL, one "codec,rate,channels" line per stream.
std::string probe(const std::string& input, const fs::path& scratch) {
  const fs::path out = scratch / "probe.txt";
  // Errors go into the same file as the stream list, so a failed probe shows up in the result and
  // breaks an exact comparison. Each stream gives a line such as "aac,48000,2", or "h264" alone
  // for video.
  const std::string cmd = "timeout 30 ffprobe -v error -show_entries stream=codec_name,sample_rate,channels -of "
                          "csv=p=0 " + shellQuote(input) + " >" + shellQuote(out.string()) + " 2>&1";
  (void)std::system(cmd.c_str());
  // An MPEG-TS lists its streams twice (per program and overall): keep each line once.
  std::istringstream lines(readText(out));
  std::string result;
  for (std::string line; std::getline(lines, line);)
    if (!line.empty() && result.find(line + "\n") == std::string::npos) result += line + "\n";
  return result;
}

// Every process whose command line mentions `marker` (our ffmpegs carry the temp folder or port).
std::vector<int> processesWith(const std::string& marker) {
  std::vector<int> pids;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string pid = entry.path().filename().string();
    // Only the numeric entries of /proc are processes. One that ends during the scan reads as
    // empty text and doesn't match.
    if (pid.find_first_not_of("0123456789") != std::string::npos || std::stoi(pid) == getpid()) continue;
    std::string cmdline = readText(entry.path() / "cmdline");
    // Arguments in cmdline are separated by NUL bytes; spaces make it plain text to search.
    for (char& c : cmdline) c = c ? c : ' ';
    if (cmdline.find(marker) != std::string::npos && cmdline.find("ffmpeg") != std::string::npos)
      pids.push_back(std::stoi(pid));
  }
  return pids;
}

// The script run with bash on this machine, with the headset's ffmpeg stand-in first on the
// PATH and its recordings in `videoDir`; `env`: further "NAME=value" settings.
class Script : public ScriptProcess {
 public:
  Script(const std::string& script, const fs::path& videoDir, const std::vector<std::string>& env = {})
      : ScriptProcess({"bash", "-c", script}, withBench(videoDir, env)) {}

 private:
  static std::vector<std::string> withBench(const fs::path& videoDir, std::vector<std::string> env) {
    env.push_back("PATH=" + (sourceDir() / "tests/session/headset_bin").string() + ":" + std::getenv("PATH"));
    env.push_back("VL_VIDEO_DIR=" + videoDir.string());
    return env;
  }
};

// Stands in for the PC's receiver: collects datagrams on a loopback port, keeping the joined bytes
// and the size of each datagram in order of arrival.
class UdpSink {
 public:
  UdpSink() {
    fd_ = socket(AF_INET, SOCK_DGRAM, 0);
    // The port stays 0, so the kernel picks a free one, which getsockname then reads back.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    socklen_t len = sizeof a;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    // Asks for 4 MiB, so a burst of packets can wait in the kernel while the thread is held up.
    int size = 4 << 20;
    setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    thread_ = std::thread([this] {
      char buf[65536];
      while (!stop_) {
        pollfd p{fd_, POLLIN, 0};
        // The 100 ms timeout makes the thread look at stop_ regularly; a plain recv would block
        // forever on a silent socket.
        if (poll(&p, 1, 100) <= 0) continue;
        const ssize_t n = recv(fd_, buf, sizeof buf, 0);
        if (n <= 0) continue;
        std::lock_guard<std::mutex> lock(mutex_);
        sizes_.push_back(static_cast<size_t>(n));
        data_.append(buf, static_cast<size_t>(n));
      }
    });
  }
  ~UdpSink() {
    stop_ = true;
    // The thread has to end before its socket is closed.
    thread_.join();
    close(fd_);
  }
  int port() const { return port_; }
  std::string data() { std::lock_guard<std::mutex> lock(mutex_); return data_; }
  std::vector<size_t> sizes() { std::lock_guard<std::mutex> lock(mutex_); return sizes_; }

 private:
  int fd_ = -1, port_ = 0;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::string data_;
  std::vector<size_t> sizes_;
  std::thread thread_;
};

class StreamScript : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name into this array, so it can't be a string literal.
    char tmpl[] = "/tmp/vistrel-stream-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    scratch_ = tmpl;
    videos_ = scratch_ / "Videos" / "Vistrel";
    templateText_ = readText(sourceDir() / "native/session/stream.sh");
    // Catches a wrong source folder here, before bash would run an empty script.
    ASSERT_FALSE(templateText_.empty());
    settings_.host = "127.0.0.1";
  }
  void TearDown() override {
    // The Script objects are locals of the test body and already gone by now, so an ffmpeg that
    // still names the scratch folder has outlived its script.
    EXPECT_TRUE(processesWith(scratch_.string()).empty()) << "ffmpeg left behind";
    fs::remove_all(scratch_);
  }
  // Reads settings_ at the moment of the call, so tests set the port and options first.
  std::string script() { return buildCaptureScript(settings_, templateText_, "127.0.0.1"); }

  // A finished recording: the file, a decodable H.264 track and a thumbnail of 1 to 32768 bytes.
  void expectRecording(const std::string& name) {
    EXPECT_TRUE(fs::is_regular_file(videos_ / name));
    EXPECT_NE(probe((videos_ / name).string(), scratch_).find("h264"), std::string::npos);
    const fs::path thumb = videos_ / "thumbnails" / (name + ".jpg");
    ASSERT_TRUE(fs::is_regular_file(thumb));
    const auto size = fs::file_size(thumb);
    EXPECT_GE(size, 1u);
    EXPECT_LE(size, 32768u);
    const std::string jpeg = readText(thumb);
    // FF D8 are the first two bytes of a JPEG file.
    EXPECT_EQ(jpeg.substr(0, 2), "\xFF\xD8");
    // A ".part" name left anywhere below the folder means a recording or thumbnail was not
    // completed.
    for (const auto& entry : fs::recursive_directory_iterator(videos_))
      EXPECT_EQ(entry.path().filename().string().find(".part"), std::string::npos) << entry.path();
  }

  // The recorder has written more than `bytes` (a recording stopped before it began writing
  // has nothing to keep; a loaded machine can take seconds to start ffmpeg).
  void waitRecorder(const std::string& name, std::uintmax_t bytes = 10000, int seconds = 20) {
    const fs::path part = videos_ / ("." + name + ".part");
    for (int i = 0; i < seconds * 20; ++i) {
      std::error_code e;
      if (fs::file_size(part, e) > bytes && !e) return;
      std::this_thread::sleep_for(50ms);
    }
    ADD_FAILURE() << "the recorder wrote no more than " << bytes << " bytes in " << seconds << " s";
  }

  Settings settings_;
  fs::path scratch_, videos_;
  std::string templateText_;
};

TEST_F(StreamScript, NetworkStreamRecordAndStop) {
  UdpSink sink;
  settings_.port = sink.port();
  settings_.audio = true;
  settings_.microphone = false;
  settings_.height = 480;
  Script s(script(), videos_);
  ASSERT_TRUE(s.waitLine(false, "VL_STARTED"));
  // Waits up to about 10 seconds for 50 datagrams, so that the size checks further down have
  // enough to judge.
  for (int i = 0; i < 200 && sink.sizes().size() < 50; ++i) std::this_thread::sleep_for(50ms);
  ASSERT_GE(sink.sizes().size(), 50u) << "no stream: " << s.error();
  // Gets no reply; an answer would add a ninth line to the output counted below.
  s.send("PING\n");
  // Refusals: not a capture name, a name that tries to run code, a second RECORD.
  const fs::path marker = scratch_ / "ran";
  s.send("RECORD Vistrel-x.mp4\n");
  s.send("RECORD $(touch " + marker.string() + ")\n");
  s.send("RECORD ../" + kName + "\n");
  s.send("RECORD " + kName.substr(0, kName.size() - 4) + ".png\n");
  s.send("RECORD " + kName + "\n");
  ASSERT_TRUE(s.waitLine(false, "VL_RECORDING " + kName));
  // Refused while the first recording runs, and that recording must carry on undisturbed.
  s.send("RECORD " + kName + "\n");
  std::this_thread::sleep_for(2500ms);
  waitRecorder(kName);
  s.send("RECORD_STOP\n");
  ASSERT_TRUE(s.waitLine(false, "VL_RECORDED " + kName)) << s.output() << s.error();
  s.send("STOP\n");
  const auto stopAt = Clock::now();
  // A repeated STOP must not change the exit code or add output.
  s.send("STOP\n");
  EXPECT_EQ(s.waitExit(12s), 0);
  EXPECT_LT(Clock::now() - stopAt, 12s);

  std::istringstream lines(s.output());
  std::vector<std::string> got;
  for (std::string l; std::getline(lines, l);) got.push_back(l);
  // One start line, four refusals, the recording line, the refused second RECORD and the recorded
  // line.
  ASSERT_EQ(got.size(), 8u) << s.output();
  EXPECT_EQ(got[0], "VL_STARTED");
  for (int i = 1; i <= 4; ++i) EXPECT_EQ(got[i].rfind("VL_RECORD_REJECTED", 0), 0u) << got[i];
  EXPECT_EQ(got[5], "VL_RECORDING " + kName);
  EXPECT_EQ(got[6].rfind("VL_RECORD_REJECTED", 0), 0u);
  EXPECT_EQ(got[7], "VL_RECORDED " + kName);
  // The file would exist if the shell had expanded the name with touch in it.
  EXPECT_FALSE(fs::exists(marker));
  expectRecording(kName);

  const std::vector<size_t> sizes = sink.sizes();
  ASSERT_GT(sizes.size(), 50u) << s.error();
  // Whole transport packets, at most seven to a datagram; full datagrams except at a frame's end.
  std::size_t full = 0;
  for (size_t n : sizes) {
    ASSERT_EQ(n % 188, 0u) << n;
    ASSERT_LE(n, 1316u);
    full += n == 1316;
  }
  // More than half must be full: of 60 datagrams, at least 31 with 1316 bytes, which is seven
  // packets of 188.
  EXPECT_GT(full * 2, sizes.size());
  const std::string ts = sink.data();
  for (size_t i = 0; i < ts.size(); i += 188) ASSERT_EQ(ts[i], 0x47) << i;
  std::ofstream(scratch_ / "udp.ts", std::ios::binary) << ts;
  // With audio on and the quality setting unchanged, the stream carries 24 kHz mono. The USB test
  // sets audioQuality to 1 and gets 48 kHz stereo.
  EXPECT_EQ(probe((scratch_ / "udp.ts").string(), scratch_), "h264\naac,24000,1\n");
}

// Over USB the script's standard output is the video stream itself, so the status lines have to be
// awaited on standard error.
TEST_F(StreamScript, UsbPipeCarriesOnlyTheStream) {
  settings_.usb = true;
  settings_.audio = true;
  settings_.audioQuality = 1;
  Script s(buildCaptureScript(settings_, templateText_, ""), videos_);
  ASSERT_TRUE(s.waitLine(true, "VL_STARTED"));
  std::this_thread::sleep_for(2000ms);
  s.send("RECORD " + kName + "\n");
  ASSERT_TRUE(s.waitLine(true, "VL_RECORDING " + kName)) << s.error();
  std::this_thread::sleep_for(1500ms);
  waitRecorder(kName);
  s.send("RECORD_STOP\n");
  ASSERT_TRUE(s.waitLine(true, "VL_RECORDED " + kName));
  s.send("STOP\n");
  EXPECT_EQ(s.waitExit(12s), 0);
  const std::string ts = s.output();
  ASSERT_GT(ts.size(), 100000u);
  // Every transport packet starts with 0x47, so status text mixed into the stream would shift the
  // packets and fail here.
  for (size_t i = 0; i < ts.size(); i += 188) ASSERT_EQ(ts[i], 0x47) << i;
  std::ofstream(scratch_ / "usb.ts", std::ios::binary) << ts;
  EXPECT_EQ(probe((scratch_ / "usb.ts").string(), scratch_), "h264\naac,48000,2\n");
  // An exact match, so even a single ffmpeg warning on standard error fails the test.
  EXPECT_EQ(s.error(), "VL_STARTED\nVL_RECORDING " + kName + "\nVL_RECORDED " + kName + "\n");
  expectRecording(kName);
}

TEST_F(StreamScript, RecordingOnlySendsNothing) {
  UdpSink sink;
  settings_.port = sink.port();
  settings_.recordingOnly = true;
  Script s(script(), videos_);
  ASSERT_TRUE(s.waitLine(false, "VL_STARTED"));
  // No ffmpeg that names the scratch folder may run before RECORD arrives.
  EXPECT_TRUE(processesWith(scratch_.string()).empty());
  s.send("RECORD " + kName + "\n");
  ASSERT_TRUE(s.waitLine(false, "VL_RECORDING " + kName));
  std::this_thread::sleep_for(2000ms);
  waitRecorder(kName);
  // A line that arrives in two parts, the second after the script's one-second read slice.
  s.send("RECORD_ST");
  std::this_thread::sleep_for(1500ms);
  s.send("OP\n");
  ASSERT_TRUE(s.waitLine(false, "VL_RECORDED " + kName)) << s.output() << s.error();
  s.send("STOP\n");
  EXPECT_EQ(s.waitExit(12s), 0);
  // Checked after the script has ended, so it covers the time of the recording too.
  EXPECT_TRUE(sink.sizes().empty());
  expectRecording(kName);
}

TEST_F(StreamScript, EndOfInputStopsAndFinishesTheRecording) {
  UdpSink sink;
  settings_.port = sink.port();
  Script s(script(), videos_);
  ASSERT_TRUE(s.waitLine(false, "VL_STARTED"));
  s.send("RECORD " + kName + "\n");
  ASSERT_TRUE(s.waitLine(false, "VL_RECORDING " + kName));
  std::this_thread::sleep_for(2000ms);
  waitRecorder(kName);
  // End of input in the middle of a recording, with neither RECORD_STOP nor STOP sent. The script
  // must still complete the file, report it and exit with 0.
  s.closeInput();
  EXPECT_EQ(s.waitExit(12s), 0);
  EXPECT_NE(s.output().find("VL_RECORDED " + kName + "\n"), std::string::npos) << s.output();
  expectRecording(kName);
}

const std::string kStoppedByItself = "The capture on the headset stopped by itself.\n";

TEST_F(StreamScript, FailingStreamEndsWithItsError) {
  UdpSink sink;
  settings_.port = sink.port();
  settings_.rtmpTarget = "rtmp://127.0.0.1:1/live/stream-key";  // nobody listens on port 1
  Script s(script(), videos_);
  const int code = s.waitExit(20s);
  EXPECT_NE(code, 0);
  EXPECT_NE(code, -1);
  const std::string error = s.error();
  ASSERT_GT(error.size(), kStoppedByItself.size());  // ffmpeg's own lines come first
  EXPECT_EQ(error.substr(error.size() - kStoppedByItself.size()), kStoppedByItself) << error;
}

// ffmpeg takes a lost input (the framebuffer gone, a sound source removed) for the end of its
// input and exits 0: without STOP that is still a failure, after the recording is kept.
TEST_F(StreamScript, StreamThatEndsByItselfFailsAfterKeepingTheRecording) {
  settings_.usb = true;
  Script s(buildCaptureScript(settings_, templateText_, ""), videos_, {"VL_TEST_PICTURE=1280x720:duration=5"});
  ASSERT_TRUE(s.waitLine(true, "VL_STARTED"));
  // Started late enough that its own picture outlasts the stream's: the script must end it.
  std::this_thread::sleep_for(1500ms);
  s.send("RECORD " + kName + "\n");
  ASSERT_TRUE(s.waitLine(true, "VL_RECORDING " + kName)) << s.error();
  waitRecorder(kName);
  EXPECT_EQ(s.waitExit(20s), 1) << s.error();
  EXPECT_EQ(s.error(), "VL_STARTED\nVL_RECORDING " + kName + "\nVL_RECORDED " + kName + "\n" + kStoppedByItself);
  expectRecording(kName);
}

// A signal while recording, or while a stopped recording is being finished, still leaves the
// recording under its name with its thumbnail; then the script stops its ffmpegs and fails.
TEST_F(StreamScript, SignalKeepsTheRecordingAndEndsTheScript) {
  // The script's one-second read of control lines begins anew with each line. 850 ms after a
  // line the signal lands just before that read times out, so the work it starts runs across
  // the timeout; right after one the script acts at once, while ffmpegs that the signal
  // reached too are still finishing. The end of the login session sends TERM and at once HUP
  // to every process of it.
  struct Case {
    std::vector<int> signals;  // sent one right after the other
    std::string line;          // PING: while the recorder runs
    int msAfterLine;
    bool toAll;  // also to the ffmpegs
    bool recordingOnly = false;
  } cases[] = {
      {{SIGTERM}, "PING", 850, false},
      {{SIGHUP}, "PING", 850, false},
      {{SIGINT}, "PING", 850, false},
      {{SIGTERM}, "PING", 0, true},
      {{SIGTERM, SIGHUP}, "PING", 0, true},
      {{SIGTERM, SIGHUP}, "PING", 0, true, true},
      {{SIGHUP}, "PING", 0, true},
      {{SIGTERM}, "RECORD_STOP", 30, false},
      {{SIGHUP}, "RECORD_STOP", 80, false},
      {{SIGINT}, "RECORD_STOP", 30, false},
  };
  int row = 0;
  for (const Case& c : cases) {
    std::string signals;
    for (int number : c.signals) signals += std::string(signals.empty() ? "" : " then ") + strsignal(number);
    SCOPED_TRACE(signals + (c.toAll ? " to all, " : ", ") + std::to_string(c.msAfterLine) + " ms after " + c.line +
                 (c.recordingOnly ? ", recording only" : ""));
    videos_ = scratch_ / ("videos-" + std::to_string(++row));
    UdpSink sink;
    settings_.port = sink.port();
    settings_.recordingOnly = c.recordingOnly;
    Script s(script(), videos_, {"VL_TEST_PICTURE=640x360"});
    ASSERT_TRUE(s.waitLine(false, "VL_STARTED"));
    s.send("RECORD " + kName + "\n");
    ASSERT_TRUE(s.waitLine(false, "VL_RECORDING " + kName)) << s.output() << s.error();
    waitRecorder(kName);
    s.send(c.line + "\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(c.msAfterLine));
    for (int number : c.signals) s.sendSignal(number, c.toAll);
    const int code = s.waitExit(15s);
    EXPECT_NE(code, 0);
    EXPECT_NE(code, -1) << "the script went on after the signal";
    EXPECT_NE(s.output().find("VL_RECORDED " + kName + "\n"), std::string::npos) << s.output() << s.error();
    expectRecording(kName);
    EXPECT_TRUE(processesWith("127.0.0.1:" + std::to_string(sink.port())).empty()) << "stream left running";
  }
}

// Finishing must not reread the recording: once the page cache no longer holds a long
// recording, rereading it from the headset's card takes longer than any stop may.
TEST_F(StreamScript, RecordingOnSlowStorageIsStoredPromptly) {
  constexpr long kReadsPerSecond = 1 << 20;
  SlowDisk disk(scratch_, kReadsPerSecond);
  if (!disk.unavailable().empty()) GTEST_SKIP() << disk.unavailable();
  videos_ = disk.root() / "Videos" / "Vistrel";
  settings_.recordingOnly = true;
  Script s(script(), videos_, {"VL_TEST_PICTURE=1920x1080"});
  ASSERT_TRUE(s.waitLine(false, "VL_STARTED"));
  s.send("RECORD " + kName + "\n");
  ASSERT_TRUE(s.waitLine(false, "VL_RECORDING " + kName)) << s.error();
  // Twice what the disk gives in the 6 s a stopping recorder has before it is killed.
  waitRecorder(kName, 12 * kReadsPerSecond, 60);
  const fs::path part = videos_ / ("." + kName + ".part");
  const auto size = fs::file_size(part);
  SlowDisk::evict(part);
  const auto stopAt = Clock::now();
  s.send("RECORD_STOP\n");
  ASSERT_TRUE(s.waitLine(false, "VL_RECORDED " + kName, 12s)) << s.output() << s.error();
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - stopAt);
  std::cout << "RECORD_STOP to VL_RECORDED: " << took.count() << " ms for " << size / 1000000 << " MB\n";
  s.send("STOP\n");
  EXPECT_EQ(s.waitExit(12s), 0);
  expectRecording(kName);
}

// nginx with the RTMP module on loopback, for as long as the test runs.
class RtmpServer {
 public:
  explicit RtmpServer(const fs::path& dir) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Binding to port 0 finds a free port. The socket is closed again because nginx opens the port
    // itself, by the number in its configuration.
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    close(fd);
    fs::create_directories(dir);
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // nginx starts. With daemon and master process off, nginx stays the one forked process, and
    // pid_ is the right one to signal and reap.
    std::ofstream(dir / "nginx.conf")
        << "load_module /usr/lib/nginx/modules/ngx_rtmp_module.so;\ndaemon off;\nmaster_process off;\n"
        << "error_log " << (dir / "error.log").string() << ";\npid " << (dir / "nginx.pid").string()
        << ";\nevents { worker_connections 64; }\n"
        << "rtmp { server { listen 127.0.0.1:" << port_ << "; application live { live on; } } }\n";
    pid_ = fork();
    if (pid_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGTERM);  // also when the test itself is killed
      execlp("nginx", "nginx", "-p", dir.c_str(), "-c", (dir / "nginx.conf").c_str(), "-e",
             (dir / "error.log").c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    // Tries for about 5 seconds, then returns even if nothing answers; the test then fails at
    // publishing.
    for (int i = 0; i < 100; ++i) {  // until it accepts connections
      const int c = socket(AF_INET, SOCK_STREAM, 0);
      const bool up = connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
      close(c);
      if (up) break;
      std::this_thread::sleep_for(50ms);
    }
  }
  ~RtmpServer() {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  int port() const { return port_; }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
};

TEST_F(StreamScript, RtmpPublishesH264AndStereoAac) {
  // Declared before the script, so it is destroyed after it and the script never loses its server
  // while running.
  RtmpServer server(scratch_ / "nginx");
  UdpSink sink;
  settings_.port = sink.port();
  settings_.rtmpTarget = "rtmp://127.0.0.1:" + std::to_string(server.port()) + "/live/stream-key";
  Script s(script(), videos_);
  ASSERT_TRUE(s.waitLine(false, "VL_STARTED"));
  std::this_thread::sleep_for(1000ms);
  // The server only relays live streams, so the probe has to run before STOP.
  const std::string published = probe(settings_.rtmpTarget, scratch_);
  s.send("STOP\n");
  EXPECT_EQ(s.waitExit(12s), 0) << s.error();
  // Searches for each line instead of comparing the whole text, because messages from ffprobe may
  // stand between them.
  EXPECT_NE(published.find("h264\n"), std::string::npos) << published;
  EXPECT_NE(published.find("aac,48000,2\n"), std::string::npos) << published;
  const std::string ts = sink.data();
  ASSERT_GT(ts.size(), 10000u);
  std::ofstream(scratch_ / "udp.ts", std::ios::binary) << ts;
  // The preview carries the same 48 kHz stereo audio as the published stream, although this test
  // doesn't set audio.
  EXPECT_EQ(probe((scratch_ / "udp.ts").string(), scratch_), "h264\naac,48000,2\n");
}

}  // namespace
}  // namespace vl
