// Which mode a process of the application library runs, chosen from its command line (argv[0]
// included), and the settings the command-line self-tests start from.
#pragma once

#include <string>
#include <vector>

#include "native/link/settings.h"

namespace vl {

enum class Mode { PasswordPrompt, CameraTest, InstallerTest, SessionTest, MediaTest, Window };

// The stem of a program path: its last element after "\" or "/", without its last extension.
std::wstring programStem(const std::wstring& path);

// First match wins: the password-prompt program's name, then each self-test whose option is
// argv[1] and whose arguments are all there; everything else is window mode.
Mode chooseMode(const std::vector<std::wstring>& args);

// Window mode: the verb of "--action VERB" when that is the whole command line, else empty.
std::wstring actionVerb(const std::vector<std::wstring>& args);

// Window mode: "--demo" as argv[1] starts the sample video.
bool sampleVideoRequested(const std::vector<std::wstring>& args);

// A decimal int the way std::stoi reads it (leading white space and a sign allowed, trailing
// characters ignored). Throws std::invalid_argument "invalid stoi argument" without digits and
// std::out_of_range "stoi argument out of range" beyond int.
int readDecimalInt(const std::string& text);

// "--install-headset-test HOST": defaults, the host, USB when the host is exactly "usb".
Settings installerTestSettings(const std::string& host);

// "--session-test HOST PORT DIR [EXTRA]": defaults with audio, the host, USB for the host
// "usb-fixture", the SSH port; EXTRA "recording-only" or an RTMP target. Texts are UTF-8.
Settings sessionTestSettings(const std::string& host, const std::string& port, const std::string* extra);

}  // namespace vl
