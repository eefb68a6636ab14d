// How OpenSSH reads the file paths it is given on its command line. It expands '%' tokens in
// every identity file ("%%" is one '%'); from OpenSSH 8.4 on it expands them in
// UserKnownHostsFile too, and reads "${NAME}" in both as an environment variable, for which
// there is no escape. A Windows account name, and so the data folder's path, may hold '%'.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vl {

// Whether the ssh whose "-V" text this is expands UserKnownHostsFile and "${...}": OpenSSH 8.4
// or later ("OpenSSH_9.5p1, ...", "OpenSSH_for_Windows_8.1p1, ..."). A text without a version
// that can be read counts as a current ssh.
bool sshExpandsKnownHosts(std::string_view versionText);

// Whether ssh may read the path as something else: it holds '%' or "${".
bool sshMayExpand(std::wstring_view path);

// Whether the path holds "${", which ssh from 8.4 on reads as a variable.
bool holdsSshVariable(std::wstring_view path);

// The two elements that offer an identity file: "-i" and the path; for a path with '%', "-o"
// and IdentityFile with each '%' doubled, since ssh takes a "-i" path only when the file exists
// under its literal name and then expands it.
std::vector<std::wstring> sshIdentityElements(const std::wstring& path);

// "UserKnownHostsFile=" and the path in double quotes (a path with blanks stays one value), each
// '%' doubled where the ssh expands it.
std::wstring sshKnownHostsOption(const std::wstring& path, bool expands);

}  // namespace vl
