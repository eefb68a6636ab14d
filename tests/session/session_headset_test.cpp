// Headset sessions against the test headset: real OpenSSH, real bash running the installed
// template, the headset's ffmpeg with test sources, and the Windows side under Wine.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <thread>

#include "native/link/file_digest.h"
#include "native/link/text.h"
#include "native/session/capture_download.h"
#include "native/session/capture_library.h"
#include "native/session/receivers.h"
#include "native/session/session.h"
#include "native/session/status_lines.h"
#include "tests/media/ts_demuxer_builder.h"
#include "tests/session/headset_session.h"
#include "tests/session/session_headset_fixture.h"

namespace vl {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Initialised before main runs, so the environment is registered ahead of the tests. gtest owns it
// from then on; it must not be deleted here.
testing::Environment* const winsock = testing::AddGlobalTestEnvironment(new WinsockEnvironment);

// Takes a network session from its first frames to a stop while a local recording is still
// running, so it is the session that has to finish the file.
TEST_F(SessionHeadset, NetworkStreamDecodesAndEndsWithTheLocalRecording) {
  auto session = start(settings_);
  EXPECT_EQ(log_.waitFor(Started).text, "Waiting for video\xE2\x80\xA6");
  ASSERT_TRUE(log_.waitFrames(20)) << log_.describe();
  EXPECT_EQ(session->address(), settings_.host);
  // This handle is kept past session.reset() and used afterwards to read the recording state and
  // the last frame.
  const auto media = session->media();
  ASSERT_TRUE(media && media->hasFrame());
  const FrameSnapshot frame = media->snapshot();
  EXPECT_EQ(frame.width, 1280);
  EXPECT_EQ(frame.height, 720);
  // Two keep-alives go out meanwhile; the script neither answers nor ends on them.
  std::this_thread::sleep_for(6500ms);
  // An extra keep-alive sent by hand, besides those the session sends by itself.
  EXPECT_TRUE(session->send("PING\n"));
  const fs::path local = scratch_ / "local.mp4";
  media->startRecording(local, false);
  std::this_thread::sleep_for(1500ms);
  session->stop();
  // The file's name must be reported before Ended, which expectEndedLast requires to be the last
  // event.
  EXPECT_EQ(log_.waitFor(FileSaved).text, toUtf8(local.wstring()));
  log_.waitFor(Ended);
  session.reset();
  expectEndedLast();
  EXPECT_EQ(log_.count(Error), 0) << log_.describe();
  EXPECT_GT(fs::file_size(local), 1000u);
  EXPECT_FALSE(media->isRecording());
  EXPECT_TRUE(media->hasFrame());  // the last frame stays readable
}

TEST_F(SessionHeadset, KeepAlivesReachTheScript) {
  // The real template, noting each control line it reads with bash's clock (microseconds).
  const std::string folder = headsetTestFolder("session_headset_test");
  const std::string controlLog = folder + "/control-" + newGuidString() + ".log";
  // The added printf follows the line that strips a carriage return, so the log holds the bare
  // command. Removing the decimal sign, a point or a comma by locale, turns 1700000000.123456 into
  // 1700000000123456, a whole number of microseconds.
  const std::string variant =
      editedTemplate("    line=${line%$'\\r'}\n", "    line=${line%$'\\r'}\n    printf '%s %s\\n' \"${EPOCHREALTIME/[.,]/}\" \"$line\" >> " +
                                                      controlLog + "\n");
  ASSERT_FALSE(variant.empty()) << "the template no longer reads its control lines as this test expects";
  // Reads the log back as pairs of time and command. The closing `true` keeps the shell command
  // successful while the log does not exist yet, which then gives an empty list.
  const auto received = [&] {
    std::vector<std::pair<long long, std::string>> lines;
    std::istringstream in(headsetRoot("cat " + controlLog + " 2>/dev/null; true"));
    long long micros;
    std::string line;
    while (in >> micros && std::getline(in >> std::ws, line)) lines.emplace_back(micros, line);
    return lines;
  };
  std::vector<std::pair<long long, std::string>> lines;
  {
    // Declared before the session, so the real template comes back only after the session is gone,
    // even when an ASSERT leaves the block early.
    TemplateVariant installed(variant);
    auto session = start(settings_);
    log_.waitFor(Started);
    // Up to 30 looks half a second apart make the 15 s. Looking this often against a 3 s interval
    // catches the second keep-alive before a third is due.
    for (int i = 0; i < 30 && (lines = received()).size() < 2; ++i) std::this_thread::sleep_for(500ms);
    ASSERT_EQ(lines.size(), 2u) << "keep-alives seen by the script within 15 s";
    session->stop();
    log_.waitFor(Ended);
    session.reset();
  }
  expectEndedLast();
  EXPECT_EQ(log_.count(Error), 0) << log_.describe();
  // Read again after the end to include the STOP, and before the folder with the log is deleted.
  lines = received();
  headsetRoot("rm -rf " + folder);
  // Keep-alives every 3 s, then the stop: the script ends on the first STOP and reads no more.
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines.back().second, "STOP");
  // With the STOP taken off, every line left must be a PING.
  lines.pop_back();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].second, "PING");
    if (i > 0) {
      // In microseconds: 3 s is 3000000, and 2.5 to 4.5 s is accepted. A skipped keep-alive would
      // show as about 6000000 and fail.
      const long long gap = lines[i].first - lines[i - 1].first;
      EXPECT_GT(gap, 2500000) << "keep-alive " << i;
      EXPECT_LT(gap, 4500000) << "keep-alive " << i;
    }
  }
}

// Runs receiveUdp on its own thread with a real socket and no session. The demuxer's pmtPid shows
// whose packet got through, as each sender announces a different one.
TEST_F(SessionHeadset, UdpAcceptsOnlyTheHeadsetsAddress) {
  SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  const int timeout = 250;
  // A blocked receive returns after 250 ms, which lets the receiver notice that `running` has
  // turned false.
  setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), 4);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(static_cast<u_short>(settings_.port));
  ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&local), sizeof local), 0);
  in_addr source{};
  inet_pton(AF_INET, settings_.host.c_str(), &source);
  TsDemuxer demuxer;
  std::atomic<bool> running{true}, stopRequested{false};
  std::vector<Event> errors;
  std::thread receiver(receiveUdp, UdpContext{source.s_addr, running, s, demuxer,
                                              [&](int type, std::string text) { errors.push_back({type, text}); },
                                              stopRequested});
  // Builds a program association table that places program 1's map at `pmtPid`, so one packet is
  // enough to change what the demuxer reports.
  const auto patPacket = [](int pmtPid) {
    int counter = 0;
    return test::packetize(0, counter, test::pat({{1, pmtPid}}), true);
  };
  // The right port from the wrong host: this PC's own loopback.
  SOCKET sender = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  // Copied as it is, since local.sin_port is already in network byte order.
  to.sin_port = local.sin_port;
  inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
  const test::Bytes wrong = patPacket(0x100);
  sendto(sender, reinterpret_cast<const char*>(wrong.data()), static_cast<int>(wrong.size()), 0,
         reinterpret_cast<sockaddr*>(&to), sizeof to);
  closesocket(sender);
  // An absence can only be waited for: half a second gives a wrongly accepted packet time to reach
  // the demuxer.
  std::this_thread::sleep_for(500ms);
  // Still -1, so the 0x100 from loopback was not taken.
  EXPECT_EQ(demuxer.pmtPid, -1);
  // The headset's address from a port of its own (not the stream's).
  std::string escaped;
  // Each byte becomes a printf escape, 0x47 for example \x47. Zero bytes can travel this way,
  // which a shell string cannot hold; four characters and the terminator fit in hex.
  for (std::uint8_t b : patPacket(0x200)) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "\\x%02x", b);
    escaped += hex;
  }
  // Bash itself opens /dev/udp/host/port as a socket, so the packet leaves from the headset's own
  // address.
  headsetRoot("printf '" + escaped + "' > /dev/udp/" + headsetVariable("VL_HEADSET_PC_ADDRESS") + "/" +
              std::to_string(settings_.port));
  // Waits at most 2 s (40 times 50 ms) and goes on as soon as the packet has arrived.
  for (int i = 0; i < 40 && demuxer.pmtPid != 0x200; ++i) std::this_thread::sleep_for(50ms);
  // The order matters: the receiver is told to end and joined before the socket it reads from is
  // closed.
  running = false;
  receiver.join();
  closesocket(s);
  EXPECT_EQ(demuxer.pmtPid, 0x200);
  // The stranger's packet was dropped silently, neither reported as an error nor taken as a reason
  // to stop.
  EXPECT_TRUE(errors.empty());
  EXPECT_FALSE(stopRequested);
}

// Streams with sound over the USB link instead of a UDP port; the Started text is the same as for
// the network.
TEST_F(SessionHeadset, UsbStreamOnStandardOutput) {
  settings_.usb = true;
  settings_.audio = true;
  auto session = start(settings_);
  EXPECT_EQ(log_.waitFor(Started).text, "Waiting for video\xE2\x80\xA6");
  ASSERT_TRUE(log_.waitFrames(20)) << log_.describe();
  // Over USB there is no network address to report, unlike the network session, which gives the
  // host.
  EXPECT_EQ(session->address(), "");
  session->stop();
  log_.waitFor(Ended);
  session.reset();
  expectEndedLast();
  EXPECT_EQ(log_.count(Error), 0) << log_.describe();
}

TEST_F(SessionHeadset, RecordingOnlyHasNoDecoderAndNoSocket) {
  settings_.recordingOnly = true;
  // The port stays free: recording-only opens no socket.
  auto session = start(settings_);
  EXPECT_EQ(log_.waitFor(Started).text, "Ready to record");
  // Nothing is decoded on the PC in this mode, so callers of media() must expect null.
  EXPECT_FALSE(session->media());
  SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  const int exclusive = 1;
  // With exclusive use asked for, the bind below fails if another socket holds the port, even one
  // that allows sharing. Its success therefore shows that the session left the port alone.
  setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&exclusive), 4);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(static_cast<u_short>(settings_.port));
  EXPECT_EQ(bind(s, reinterpret_cast<sockaddr*>(&local), sizeof local), 0);
  closesocket(s);
  session->stop();
  log_.waitFor(Ended);
  session.reset();
  expectEndedLast();
  EXPECT_EQ(log_.frames(), 0);
  EXPECT_EQ(log_.count(Error), 0) << log_.describe();
}

TEST_F(SessionHeadset, PortInUse) {
  SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  const int exclusive = 1;
  // Held exclusively, the port cannot be shared by the session's own socket, whatever options that
  // one sets.
  setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&exclusive), 4);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(static_cast<u_short>(settings_.port));
  ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&local), sizeof local), 0);
  auto session = start(settings_);
  EXPECT_EQ(log_.waitFor(Error).text, "UDP port is in use. Choose another port in settings.");
  log_.waitFor(Ended);
  session.reset();
  // The port stays taken until the session is gone, so it cannot become free halfway through.
  closesocket(s);
  // Just Error and Ended: a session that fails to get its port never reports Started.
  EXPECT_EQ(log_.events().size(), 2u) << log_.describe();
}

TEST_F(SessionHeadset, MissingTemplate) {
  const fs::path templatePath = exeDir() / "stream.sh";
  const fs::path aside = exeDir() / "stream.sh.aside";
  fs::rename(templatePath, aside);
  auto session = start(settings_);
  log_.waitFor(Ended);
  session.reset();
  // Put back before the checks, because a failing ASSERT returns at once and would leave later
  // tests without a template.
  fs::rename(aside, templatePath);
  const std::vector<Event> events = log_.events();
  ASSERT_EQ(events.size(), 2u) << log_.describe();
  EXPECT_EQ(events[0].type, Error);
  EXPECT_EQ(events[0].text, "Cannot read " + toUtf8(templatePath.wstring()));
}

TEST_F(SessionHeadset, ScriptFailureReportsItsLines) {
  // This ffmpeg prints three lines and exits with 1. The lines must all appear in the one Error,
  // in order, ahead of the sentence about the capture having stopped.
  HeadsetProgram ffmpeg("ffmpeg", "#!/bin/bash\necho 'first line'\necho 'second line'\necho 'third line'\nexit 1");
  auto session = start(settings_);
  const Event error = log_.waitFor(Error);
  EXPECT_EQ(error.text, "first line\nsecond line\nthird line\nThe capture on the headset stopped by itself.\n");
  log_.waitFor(Ended);
  session.reset();
  expectEndedLast();
  EXPECT_EQ(log_.count(Error), 1) << log_.describe();
}

TEST_F(SessionHeadset, SshKilledMidSession) {
  auto session = start(settings_);
  log_.waitFor(Started);
  ASSERT_TRUE(log_.waitFrames(5));
  const DWORD ssh = findSshChild();
  // findSshChild returns 0 when it finds no ssh.exe, and that must not be passed on as a process
  // to end.
  ASSERT_NE(ssh, 0u);
  HANDLE h = OpenProcess(PROCESS_TERMINATE, FALSE, ssh);
  ASSERT_TRUE(TerminateProcess(h, 9));
  CloseHandle(h);
  const Event error = log_.waitFor(Error);
  // Only the presence of a message is required here, not its wording.
  EXPECT_FALSE(error.text.empty());
  log_.waitFor(Ended);
  session.reset();
  expectEndedLast();
  EXPECT_EQ(findSshChild(), 0u);
  // TearDown: the headset's script stopped its ffmpeg when its input ended.
}

TEST_F(SessionHeadset, VideoThatStopsEndsTheSessionOnce) {
  auto session = start(settings_);
  log_.waitFor(Started);
  ASSERT_TRUE(log_.waitFrames(5));
  // Freeze the streaming ffmpeg: the script runs on, the picture stops.
  const std::string target = "udp://" + headsetVariable("VL_HEADSET_PC_ADDRESS") + ":" + std::to_string(settings_.port) + "?";
  const std::string ours = headsetFfmpegs();
  // The question mark that ends the target closes the port number, so port 5000 does not match
  // 50001.
  const std::size_t at = ours.find(target);
  ASSERT_NE(at, std::string::npos) << ours;
  // Steps back to the start of the line holding the target; without an earlier line feed it is the
  // first line. stoi reads the leading number and stops at the first other character, so "812
  // ffmpeg ..." gives 812.
  const std::size_t line = ours.rfind('\n', at);
  const int pid = std::stoi(ours.substr(line == std::string::npos ? 0 : line + 1));
  headsetRoot("kill -STOP " + std::to_string(pid));
  const auto frozen = std::chrono::steady_clock::now();
  const Event error = log_.waitFor(Error, 40s);
  const auto waited = std::chrono::steady_clock::now() - frozen;
  EXPECT_EQ(error.text,
            "No video received for 20 seconds. Check the headset camera, UDP firewall, and network route. USB "
            "avoids network routing.");
  // The clock starts only after the kill has returned, slightly later than the last picture, so a
  // limit of 20 s may measure a little less.
  EXPECT_GT(waited, 19s);
  log_.waitFor(Ended, 30s);
  session.reset();
  expectEndedLast();
  EXPECT_EQ(log_.count(Error), 1) << log_.describe();
}

// Adds the means to test captures kept on the headset: placing files there, fetching one with the
// refusal returned as text, and finding the partial copies a fetch left in scratch_.
class HeadsetCaptures : public SessionHeadset {
 protected:
  // A file placed in the headset's video folder, owned by steamos.
  std::string place(const std::string& name, const std::string& shell) {
    // `shell` runs inside the video folder and can name files without a path. The && keeps it from
    // running elsewhere when the folder cannot be made or entered.
    headsetRoot("install -d -o steamos -g steamos /home/steamos/Videos/Vistrel && cd /home/steamos/Videos/Vistrel && " +
                shell);
    return name;
  }
  // Returns the message of the exception, or an empty string when the fetch succeeded; comparing
  // with "" therefore asks only whether it was refused.
  std::string failure(const Capture& c, const fs::path& destination) {
    try {
      fetchCapture(settings_, settings_.host, c, destination);
    } catch (const std::exception& e) {
      return e.what();
    }
    return "";
  }
  // Copies under way or left behind carry the extension .download, next to the destination.
  std::vector<fs::path> downloads() {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(scratch_))
      if (entry.path().extension() == ".download") found.push_back(entry.path());
    return found;
  }
};

// Follows one capture from RECORD through the library to a copy on the PC, comparing it with the
// original read directly from the headset's folder.
TEST_F(HeadsetCaptures, RecordOnHeadsetListAndVerify) {
  auto session = start(settings_);
  log_.waitFor(Started);
  const std::string name = captureName("mp4");
  ASSERT_TRUE(session->send("RECORD " + name + "\n"));
  // The answers carry the name sent with RECORD, which ties them to this recording.
  EXPECT_EQ(log_.waitFor(HeadsetRecording).text, name);
  std::this_thread::sleep_for(2200ms);
  ASSERT_TRUE(session->send("RECORD_STOP\n"));
  EXPECT_EQ(log_.waitFor(HeadsetRecorded).text, name);
  session->stop();
  log_.waitFor(Ended);
  session.reset();
  expectEndedLast();
  EXPECT_EQ(log_.count(Error), 0) << log_.describe();

  const fs::path original = headsetVideos() / fromUtf8(name);
  ASSERT_TRUE(fs::is_regular_file(original));
  const auto thumbnail = fs::file_size(headsetVideos() / L"thumbnails" / fromUtf8(name + ".jpg"));
  EXPECT_GE(thumbnail, 1u);
  EXPECT_LE(thumbnail, 32768u);

  const std::vector<Capture> library = listCaptures(settings_, settings_.host);
  // Points into `library`, which must stay unchanged for as long as this is used.
  const Capture* listed = nullptr;
  for (const Capture& c : library)
    if (c.name == name) listed = &c;
  ASSERT_NE(listed, nullptr);
  EXPECT_EQ(listed->size, fs::file_size(original));
  EXPECT_EQ(listed->directory, "/home/steamos/Videos/Vistrel");

  const fs::path destination = scratch_ / "clip.mp4";
  // A file is already there, so the fetch has to replace it and not merely create one.
  std::ofstream(destination) << "older file";
  EXPECT_EQ(fetchCapture(settings_, settings_.host, *listed, destination), destination);
  EXPECT_EQ(slurp(destination), slurp(original));
  // After a success the temporary copy has become the destination and none is left.
  EXPECT_TRUE(downloads().empty());

  // A size that no longer matches: refused, the destination keeps its content.
  Capture changed = *listed;
  changed.size += 1;
  EXPECT_EQ(failure(changed, destination), "Headset capture changed; refresh the library");
  EXPECT_EQ(slurp(destination), slurp(original));
}

TEST_F(HeadsetCaptures, FailurePaths) {
  // Fixed names in the form of real captures, so the refusals below come from what the files are
  // and not from their names.
  const std::string id = "-0123abcd-ABCD-4ef0-9a1b-";
  const std::string good = place("Vistrel" + id + "000000000001.mp4",
                                 "head -c 300000 /dev/urandom > Vistrel" + id + "000000000001.mp4");
  const std::string empty = place("Vistrel" + id + "000000000002.mp4", ": > Vistrel" + id + "000000000002.mp4");
  // The link leads to the intact capture: it has to be refused for being a link, since its content
  // would pass.
  const std::string link = place("Vistrel" + id + "000000000003.mp4",
                                 "ln -sf Vistrel" + id + "000000000001.mp4 Vistrel" + id + "000000000003.mp4");
  const std::string folder = place("Vistrel" + id + "000000000004.mp4", "mkdir -p Vistrel" + id + "000000000004.mp4");
  const fs::path destination = scratch_ / "out.mp4";

  // The size of 0 passed in these calls does not itself cause a refusal: the good file, also given
  // as 0, gets as far as verification below.
  EXPECT_EQ(failure({empty, 0, 0, ""}, destination), "Invalid capture metadata from headset");
  EXPECT_NE(failure({link, 0, 0, ""}, destination), "");
  EXPECT_NE(failure({folder, 0, 0, ""}, destination), "");
  EXPECT_NE(failure({"Vistrel" + id + "000000000009.mp4", 0, 0, ""}, destination), "");
  EXPECT_TRUE(fs::is_empty(scratch_)) << "a refused capture left files";

  {
    // The headset's cat delivers only part of this one file.
    HeadsetProgram cat("cat", "#!/bin/bash\nfor a; do last=$a; done\ncase $last in\n  *" + good +
                                  ") head -c 1000 -- \"$last\" ;;\n  *) exec /usr/bin/cat \"$@\" ;;\nesac");
    // Only 1000 of the 300000 bytes arrive for this file; other files still go through the real
    // cat, called by its full path so that the script does not call itself.
    EXPECT_EQ(failure({good, 0, 0, ""}, destination), "Capture verification failed. The original remains on the headset.");
  }
  ASSERT_EQ(downloads().size(), 1u);
  // The short copy is kept as a .download, and the destination is never created from it.
  EXPECT_EQ(fs::file_size(downloads()[0]), 1000u);
  EXPECT_FALSE(fs::exists(destination));
  // Removed so that the next count of downloads sees only the next attempt.
  fs::remove(downloads()[0]);

  // A destination that cannot be replaced: the verified copy stays, and the message names it.
  std::ofstream(destination) << "locked";
  // A share mode of 0 refuses every other opening, for deleting or replacing too, while the handle
  // is open.
  HANDLE locked = CreateFileW(destination.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(locked, INVALID_HANDLE_VALUE);
  const std::string message = failure({good, 0, 0, ""}, destination);
  // Released before the checks, as the destination could not be read back while locked.
  CloseHandle(locked);
  ASSERT_EQ(downloads().size(), 1u);
  EXPECT_EQ(message, "Verified capture is recoverable at " + toUtf8(downloads()[0].wstring()));
  EXPECT_EQ(slurp(downloads()[0]), slurp(headsetVideos() / fromUtf8(good)));
  EXPECT_EQ(slurp(destination), "locked");
  // The -r is needed for the folder among them; for the link only the link itself goes.
  headsetRoot("cd /home/steamos/Videos/Vistrel && rm -rf -- " + good + " " + empty + " " + link + " " + folder);
}

}  // namespace
}  // namespace vl
