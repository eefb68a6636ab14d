// What the session tests share against the test headset (tests/headset/README.md) besides the
// login: Winsock, the headset's ffmpegs and folders seen from Windows, and an event collector.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "native/session/event.h"
#include "tests/headset/headset_login.h"

using vl::test::haveHeadset;
using vl::test::HeadsetLogin;
using vl::test::headsetRoot;
using vl::test::headsetSettings;
using vl::test::headsetVariable;

// Winsock for the whole test program, as the application starts it once.
class WinsockEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    WSADATA data;
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
  }
  void TearDown() override { WSACleanup(); }
};

// Process ids and command lines of the ffmpegs running inside this bench's headset (other
// benches on the machine share the process table, not the network namespace).
inline std::string headsetFfmpegs() {
  return headsetRoot(
      "self=$(readlink /proc/self/ns/net); for p in $(pgrep -x ffmpeg); do "
      "[ \"$(readlink /proc/$p/ns/net 2>/dev/null)\" = \"$self\" ] && ps -o pid=,args= -p $p; done; true");
}

// A UDP port of this PC that nothing holds right now.
inline int freeUdpPort() {
  SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  int length = sizeof a;
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &length);
  closesocket(s);
  return ntohs(a.sin_port);
}

// The headset's /home/steamos/Videos/Vistrel seen from Windows.
inline std::filesystem::path headsetVideos() {
  return vl::test::headsetHome() / L"Videos" / L"Vistrel";
}

// Places a capture of `bytes` random bytes in the headset's video folder, owned by steamos, and
// returns its name. The last group of its GUID is `program` (one digit a test program) and this
// process's id, so no other test's capture has that name.
inline std::string placeRandomCapture(int program, unsigned long long bytes) {
  const std::string name = "Vistrel-0123abcd-ABCD-4ef0-9a1b-" +
                           std::to_string(program * 100000000000ull + GetCurrentProcessId()) + ".mp4";
  headsetRoot("install -d -o steamos -g steamos /home/steamos/Videos/Vistrel && cd /home/steamos/Videos/Vistrel && "
              "head -c " + std::to_string(bytes) + " /dev/urandom > " + name + " && chown steamos:steamos " + name);
  return name;
}

// The whole file, as bytes.
inline std::string slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Puts a program first on the headset's PATH for one test, and takes it away again. It is
// written beside its place and renamed there, so nothing on the headset runs half of it.
class HeadsetProgram {
 public:
  HeadsetProgram(const std::string& name, const std::string& script) : name_(name) {
    headsetRoot("cd /usr/local/bin && { [ -e " + name + " ] && cp -p " + name + " " + name +
                ".vl-aside || true; } && cat > " + name + ".vl-new <<'VLEOF'\n" + script + "\nVLEOF\nchmod 755 " +
                name + ".vl-new && mv " + name + ".vl-new " + name);
  }
  HeadsetProgram(const HeadsetProgram&) = delete;
  HeadsetProgram& operator=(const HeadsetProgram&) = delete;
  ~HeadsetProgram() {
    headsetRoot("cd /usr/local/bin && { [ -e " + name_ + ".vl-aside ] && mv " + name_ + ".vl-aside " + name_ +
                " || rm -f " + name_ + "; }");
  }

 private:
  std::string name_;
};

// Every event of one session in arrival order, FrameDecoded counted instead of kept.
class EventLog {
 public:
  void add(vl::Event e) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (e.type == vl::FrameDecoded) {
      ++frames_;
    } else {
      events_.push_back(std::move(e));
    }
    changed_.notify_all();
  }
  // The first event of that type not yet taken; fails the test after the limit.
  vl::Event waitFor(int type, std::chrono::seconds limit = std::chrono::seconds(30)) {
    std::unique_lock<std::mutex> lock(mutex_);
    vl::Event found{-1, {}};
    changed_.wait_for(lock, limit, [&] {
      for (std::size_t i = taken_; i < events_.size(); ++i) {
        if (events_[i].type == type) {
          found = events_[i];
          taken_ = i + 1;
          return true;
        }
      }
      return false;
    });
    EXPECT_EQ(found.type, type) << "no event " << type << "; events so far:\n" << describeLocked();
    return found;
  }
  bool waitFrames(int count, std::chrono::seconds limit = std::chrono::seconds(20)) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return frames_ >= count; });
  }
  std::vector<vl::Event> events() {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
  }
  int frames() {
    std::lock_guard<std::mutex> lock(mutex_);
    return frames_;
  }
  int count(int type) {
    std::lock_guard<std::mutex> lock(mutex_);
    int n = 0;
    for (const vl::Event& e : events_) n += e.type == type;
    return n;
  }
  std::string describe() {
    std::lock_guard<std::mutex> lock(mutex_);
    return describeLocked();
  }

 private:
  std::string describeLocked() const {
    std::string text;
    for (const vl::Event& e : events_) text += std::to_string(e.type) + " " + e.text + "\n";
    return text;
  }
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<vl::Event> events_;
  std::size_t taken_ = 0;
  int frames_ = 0;
};
