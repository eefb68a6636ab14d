// What the trust and installer tests use of the test headset (tests/headset/README.md) besides
// the login: its files seen from Wine, and the application data folder with or without its key.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>

#include "native/link/names.h"
#include "tests/headset/headset_login.h"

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

// The headset's host key in our known_hosts, and (when `withKey`) the bench's authorised key
// pair as this PC's identity; without it, no identity at all.
inline void prepareAppData(bool withKey) {
  const std::filesystem::path data = appDataDir();
  std::filesystem::copy_file(env("VL_HEADSET_KNOWN_HOSTS_WIN"), data / L"known_hosts",
                             std::filesystem::copy_options::overwrite_existing);
  std::filesystem::remove(data / L"id_ed25519");
  std::filesystem::remove(data / L"id_ed25519.pub");
  if (withKey) {
    copyHeadsetKeyPair(data);
  }
}

// The message of what `call` throws, or "(no error)".
inline std::string message(const std::function<void()>& call) {
  try {
    call();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(no error)";
}

// The installer's app and its two success reports.
inline const std::string kApp = "com.ambergale.Vistrel";
inline const std::string kInstalled =
    "Vistrel is installed. Open it from the headset's KDE Launcher to record directly without SSH. Discover handles "
    "updates.";
inline const std::string kAlready =
    "Vistrel is already installed. Open it from the headset's KDE Launcher. Discover handles updates.";

class WinsockScope {
 public:
  WinsockScope() {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
  }
  ~WinsockScope() { WSACleanup(); }
};

}  // namespace vl::test
