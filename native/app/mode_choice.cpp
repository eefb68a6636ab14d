/*
 * Turns the command line into a mode and the self-tests' texts into Settings, with no shared
 * state. chooseMode goes first: its argument counts are what let the code of each mode index args
 * directly.
 */
#include "native/app/mode_choice.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <stdexcept>

namespace vl {

std::wstring programStem(const std::wstring& path) {
  const size_t slash = path.find_last_of(L"\\/");
  std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
  // As std::filesystem::path::stem: "." and ".." and a name that is only an extension stay whole.
  if (name == L"." || name == L"..") {
    return name;
  }
  // The last dot decides: "VistrelAskPass.exe" gives "VistrelAskPass", "a.tar.gz" gives "a.tar",
  // and ".profile" stays whole.
  const size_t dot = name.find_last_of(L'.');
  if (dot == std::wstring::npos || dot == 0) {
    return name;
  }
  return name.substr(0, dot);
}

Mode chooseMode(const std::vector<std::wstring>& args) {
  if (!args.empty() && programStem(args[0]) == L"VistrelAskPass") {
    return Mode::PasswordPrompt;
  }
  // Counts the program path too, so ">= 4" means two values after the option. "--media-test" with
  // one value has 3 and falls through to window mode.
  const size_t argc = args.size();
  if (argc < 2) {
    return Mode::Window;
  }
  const std::wstring& option = args[1];
  if (option == L"--camera-test" && argc >= 4) {
    return Mode::CameraTest;
  }
  if (option == L"--install-headset-test" && argc >= 3) {
    return Mode::InstallerTest;
  }
  if (option == L"--session-test" && argc >= 5) {
    return Mode::SessionTest;
  }
  if (option == L"--media-test" && argc >= 4) {
    return Mode::MediaTest;
  }
  return Mode::Window;
}

std::wstring actionVerb(const std::vector<std::wstring>& args) {
  if (args.size() == 3 && args[1] == L"--action") {
    return args[2];
  }
  return {};
}

bool sampleVideoRequested(const std::vector<std::wstring>& args) {
  return args.size() >= 2 && args[1] == L"--demo";
}

int readDecimalInt(const std::string& text) {
  const char* begin = text.c_str();
  char* end = nullptr;
  // strtoll sets errno only on failure, so an old ERANGE would otherwise reject a good number.
  errno = 0;
  const long long value = std::strtoll(begin, &end, 10);
  if (end == begin) {
    throw std::invalid_argument("invalid stoi argument");
  }
  // ERANGE catches what exceeds long long, the comparisons what exceeds int, such as 2147483648.
  if (errno == ERANGE || value < INT_MIN || value > INT_MAX) {
    throw std::out_of_range("stoi argument out of range");
  }
  return static_cast<int>(value);
}

Settings installerTestSettings(const std::string& host) {
  Settings settings;
  settings.host = host;
  settings.usb = host == "usb";
  return settings;
}

Settings sessionTestSettings(const std::string& host, const std::string& port, const std::string* extra) {
  Settings settings;
  settings.host = host;
  settings.usb = host == "usb-fixture";
  settings.sshPort = readDecimalInt(port);
  settings.audio = true;
  // Null keeps the defaults; "recording-only" leaves rtmpTarget untouched.
  if (extra != nullptr) {
    settings.recordingOnly = *extra == "recording-only";
    if (!settings.recordingOnly) {
      settings.rtmpTarget = *extra;
    }
  }
  return settings;
}

}  // namespace vl
