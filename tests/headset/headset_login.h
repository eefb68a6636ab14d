// Logging tests in to the test headset (tests/headset/README.md): its variables and settings, a
// root shell on it, and a fresh application data folder holding the bench's key pair and
// known_hosts, put back as it was afterwards. Users of HeadsetLogin hold the ctest resource lock
// "vistrel_appdata".
#pragma once

#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "native/link/command_runner.h"
#include "native/link/names.h"
#include "native/link/settings.h"
#include "tests/link/data_folder_aside.h"

namespace vl::test {

// A variable the bench sets; throws when it is missing.
inline std::string headsetVariable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) {
    throw std::runtime_error(std::string("test headset variable missing: ") + name);
  }
  return value;
}

inline bool haveHeadset() {
  const char* address = std::getenv("VL_HEADSET_ADDRESS");
  return address != nullptr && *address != '\0';
}

// The headset's address, which is also the host as typed.
inline std::string headsetAddress() { return headsetVariable("VL_HEADSET_ADDRESS"); }

// The headset user's home as seen from Windows.
inline std::filesystem::path headsetHome() { return headsetVariable("VL_HEADSET_HOME_WIN"); }

// Network settings for the headset.
inline Settings headsetSettings() {
  Settings s;
  s.host = headsetAddress();
  s.user = headsetVariable("VL_HEADSET_USER");
  s.sshPort = std::stoi(headsetVariable("VL_HEADSET_SSH_PORT"));
  return s;
}

// Runs `command` with bash as root inside the test headset (the adb stand-in's shell); its output.
inline std::string headsetRoot(const std::string& command) {
  Settings usb;
  usb.usb = true;
  return runCommand(usb, "", command, {}, 60000);
}

// The bench's authorised key pair as this PC's identity in `data`.
inline void copyHeadsetKeyPair(const std::filesystem::path& data) {
  const std::filesystem::path key = headsetVariable("VL_HEADSET_KEY_WIN");
  std::filesystem::copy_file(key, data / L"id_ed25519");
  std::filesystem::copy_file(key.wstring() + L".pub", data / L"id_ed25519.pub");
}

class HeadsetLogin {
 public:
  // Null when the bench was started without its headset (VL_NO_HEADSET=1); throws when the
  // headset is expected but its variables are missing.
  static std::unique_ptr<HeadsetLogin> start() {
    if (!haveHeadset()) {
      const char* none = std::getenv("VL_NO_HEADSET");
      if (none != nullptr && std::string(none) == "1") {
        return nullptr;
      }
      throw std::runtime_error("no test headset: run through tools/test-bench.sh as root");
    }
    return std::make_unique<HeadsetLogin>();
  }

  HeadsetLogin() {
    const std::filesystem::path data = appDataDir();
    copyHeadsetKeyPair(data);
    std::filesystem::copy_file(headsetVariable("VL_HEADSET_KNOWN_HOSTS_WIN"), data / L"known_hosts");
  }

 private:
  DataFolderAside aside_;
};

}  // namespace vl::test

// Tests that need the test headset skip without it (a run outside tools/test-bench.sh); for
// GoogleTest programs, which include gtest themselves (the benchmarks have none).
#define VL_REQUIRE_HEADSET()                                             \
  do {                                                                   \
    if (!vl::test::haveHeadset()) {                                      \
      GTEST_SKIP() << "no test headset (run under tools/test-bench.sh)"; \
    }                                                                    \
  } while (0)
