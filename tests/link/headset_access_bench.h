// What the trust and installer tests use of the test headset (tests/headset/README.md): its
// settings, a root shell on it through the adb stand-in, and its files seen from Wine.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "native/link/command_runner.h"
#include "native/link/names.h"
#include "native/link/settings.h"

namespace vl::test {

inline std::string env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// A Unix path of the machine as Wine's Z: drive shows it.
inline std::filesystem::path wine(const std::string& unixPath) {
  std::string path = "Z:" + unixPath;
  for (auto& c : path) {
    if (c == '/') c = '\\';
  }
  return std::filesystem::path(path);
}

inline std::string readText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void writeText(const std::filesystem::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  ASSERT_TRUE(out.good()) << path.string();
}

inline Settings headsetSettings() {
  Settings settings;
  settings.host = env("VL_HEADSET_ADDRESS");
  settings.user = env("VL_HEADSET_USER");
  settings.sshPort = std::atoi(env("VL_HEADSET_SSH_PORT").c_str());
  return settings;
}

// Runs `command` with bash as root inside the test headset (the adb stand-in's shell).
inline std::string rootShell(const std::string& command) {
  Settings usb;
  usb.usb = true;
  return runCommand(usb, "", command, {}, 60000);
}

// The headset's host key in our known_hosts, and (when `withKey`) the bench's authorised key
// pair as this PC's identity; without it, no identity at all.
inline void prepareAppData(bool withKey) {
  const std::filesystem::path data = appDataDir();
  std::filesystem::copy_file(env("VL_HEADSET_KNOWN_HOSTS_WIN"), data / L"known_hosts",
                             std::filesystem::copy_options::overwrite_existing);
  std::filesystem::remove(data / L"id_ed25519");
  std::filesystem::remove(data / L"id_ed25519.pub");
  if (withKey) {
    const std::filesystem::path key = env("VL_HEADSET_KEY_WIN");
    std::filesystem::copy_file(key, data / L"id_ed25519");
    std::filesystem::copy_file(key.wstring() + L".pub", data / L"id_ed25519.pub");
  }
}

class WinsockScope {
 public:
  WinsockScope() {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
  }
  ~WinsockScope() { WSACleanup(); }
};

}  // namespace vl::test

// Tests that need the test headset skip without it (a run outside tools/test-bench.sh).
#define VL_REQUIRE_HEADSET()                                             \
  do {                                                                   \
    if (vl::test::env("VL_HEADSET_ADDRESS").empty()) {                   \
      GTEST_SKIP() << "no test headset (run under tools/test-bench.sh)"; \
    }                                                                    \
  } while (0)
