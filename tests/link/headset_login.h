// Logs tests in to the test headset (tests/headset/README.md): a fresh application data folder
// holding the bench's key pair and known_hosts, put back as it was afterwards. Users hold the
// ctest resource lock "vistrel_appdata".
#pragma once

#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "native/link/names.h"
#include "native/link/settings.h"
#include "tests/link/data_folder_aside.h"

class HeadsetLogin {
 public:
  // Null when the bench was started without its headset (VL_NO_HEADSET=1); throws when the
  // headset is expected but its variables are missing.
  static std::unique_ptr<HeadsetLogin> start() {
    if (std::getenv("VL_HEADSET_ADDRESS") == nullptr) {
      const char* none = std::getenv("VL_NO_HEADSET");
      if (none != nullptr && std::string(none) == "1") {
        return nullptr;
      }
      throw std::runtime_error("no test headset: run through tools/test-bench.sh as root");
    }
    return std::make_unique<HeadsetLogin>();
  }

  HeadsetLogin() {
    const std::filesystem::path data = vl::appDataDir();
    const std::filesystem::path key = variable("VL_HEADSET_KEY_WIN");
    std::filesystem::copy_file(key, data / L"id_ed25519");
    std::filesystem::copy_file(key.wstring() + L".pub", data / L"id_ed25519.pub");
    std::filesystem::copy_file(variable("VL_HEADSET_KNOWN_HOSTS_WIN"), data / L"known_hosts");
  }

  static std::string variable(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) {
      throw std::runtime_error(std::string("test headset variable missing: ") + name);
    }
    return value;
  }

  // Network settings for the headset; the address is also the host as typed.
  static vl::Settings settings() {
    vl::Settings s;
    s.host = variable("VL_HEADSET_ADDRESS");
    s.user = variable("VL_HEADSET_USER");
    s.sshPort = std::stoi(variable("VL_HEADSET_SSH_PORT"));
    return s;
  }
  static std::string address() { return variable("VL_HEADSET_ADDRESS"); }
  // The headset user's home as seen from Windows.
  static std::filesystem::path home() { return variable("VL_HEADSET_HOME_WIN"); }

 private:
  DataFolderAside aside_;
};
