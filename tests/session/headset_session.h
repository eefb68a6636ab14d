// What the session tests share against the test headset (tests/headset/README.md): the login
// (a fresh application data folder with the bench's key and known_hosts), the headset's
// folders seen from Windows, root commands on the headset, and an event collector.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "native/link/command_runner.h"
#include "native/link/names.h"
#include "native/link/settings.h"
#include "native/session/event.h"
#include "tests/link/data_folder_aside.h"

inline std::string benchVariable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) throw std::runtime_error(std::string("test headset variable missing: ") + name);
  return value;
}

inline bool haveHeadset() { return std::getenv("VL_HEADSET_ADDRESS") != nullptr; }

#define REQUIRE_HEADSET()                                                   \
  do {                                                                      \
    if (!haveHeadset()) GTEST_SKIP() << "run through tools/test-bench.sh"; \
  } while (0)

// Winsock for the whole test program, as the application starts it once.
class WinsockEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    WSADATA data;
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
  }
  void TearDown() override { WSACleanup(); }
};

class HeadsetLoginFolder {
 public:
  HeadsetLoginFolder() {
    const std::filesystem::path data = vl::appDataDir();
    const std::filesystem::path key = benchVariable("VL_HEADSET_KEY_WIN");
    std::filesystem::copy_file(key, data / L"id_ed25519");
    std::filesystem::copy_file(key.wstring() + L".pub", data / L"id_ed25519.pub");
    std::filesystem::copy_file(benchVariable("VL_HEADSET_KNOWN_HOSTS_WIN"), data / L"known_hosts");
  }

 private:
  DataFolderAside aside_;
};

inline vl::Settings headsetSettings() {
  vl::Settings s;
  s.host = benchVariable("VL_HEADSET_ADDRESS");
  s.user = benchVariable("VL_HEADSET_USER");
  s.sshPort = std::stoi(benchVariable("VL_HEADSET_SSH_PORT"));
  return s;
}

// A root shell command inside the headset (the adb stand-in); its output.
inline std::string headsetRoot(const std::string& command) {
  vl::Settings usb;
  usb.usb = true;
  return vl::runCommand(usb, "", command, {}, 60000);
}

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
  return std::filesystem::path(benchVariable("VL_HEADSET_HOME_WIN")) / L"Videos" / L"Vistrel";
}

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
