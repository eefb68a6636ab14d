// The argument vectors of every shell command run on the headset: Windows OpenSSH's ssh.exe
// over the network, adb.exe over USB. The remote command always travels as one word,
// "bash -c " + the shell-quoted command, so the headset's shell runs it unchanged.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "native/link/settings.h"

namespace vl {

// Full path of `name` in the program's own folder or else in the first absolute folder of PATH
// that holds it; never in the current folder, nor in a relative PATH entry. Throws
// std::runtime_error "Cannot find <name>. Install its official Windows package and add it to
// PATH.".
std::wstring findTool(const wchar_t* name);

// The adb vector when settings.usb, otherwise sshCommandLine. `address` is the resolved
// dotted IPv4 address (unused over USB); `command` is UTF-8 shell text.
std::vector<std::wstring> buildCommandLine(const Settings& settings, const std::string& address,
                                           const std::string& command);

// ssh without any user configuration, IPv4 only, short time-outs, our own known_hosts file,
// no forwarding or connection sharing; identities only when the PC's own key exists.
// A path of the data folder or of the user's keys that ssh would read as something else is
// written so that it reads it unchanged: '%' as "%%" where ssh expands it (asking ssh its
// version only then); one that holds "${" throws std::runtime_error naming its folder.
std::vector<std::wstring> sshCommandLine(const Settings& settings, const std::string& address,
                                         const std::string& command);

// The same for a given application data folder and user profile folder (empty: none), which
// sshCommandLine takes from appDataDir and USERPROFILE.
std::vector<std::wstring> sshCommandLine(const Settings& settings, const std::string& address,
                                         const std::string& command, const std::filesystem::path& dataFolder,
                                         const std::wstring& profile);

}  // namespace vl
