#include "native/link/headset_command.h"

#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "native/link/file_digest.h"
#include "native/link/names.h"
#include "native/link/process.h"
#include "native/link/ssh_path.h"
#include "native/link/text.h"

namespace vl {

namespace {

// In characters, terminator included. A Windows call that returns this much or more did not fit
// its result, and the code below treats that as having no result.
constexpr DWORD kPathBuffer = 32768;

// The remote shell splits this text once, and the quoting keeps the command a single argument of
// -c. Unquoted, "ls /tmp" would make bash run just ls, with /tmp as its $0.
std::wstring remoteCommandWord(const std::string& command) {
  return fromUtf8("bash -c " + shellQuote(command));
}

bool isSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// A drive letter with its root ("C:\") or a share ("\\server\share"). An empty PATH entry,
// "." and every other relative one ("tools", "C:tools", "\tools") lead to wherever the current
// folder is, and the current folder is whatever started us: a download folder, a script's.
bool isAbsoluteFolder(const std::wstring& folder) {
  if (folder.size() < 3) {
    return false;
  }
  const wchar_t drive = folder[0];
  const bool letter = (drive >= L'A' && drive <= L'Z') || (drive >= L'a' && drive <= L'z');
  if (letter && folder[1] == L':' && isSeparator(folder[2])) {
    return true;
  }
  return isSeparator(folder[0]) && isSeparator(folder[1]) && !isSeparator(folder[2]);
}

std::wstring environmentVariable(const wchar_t* name) {
  const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
  if (size == 0) {
    return {};
  }
  std::wstring value(size, L'\0');
  const DWORD length = GetEnvironmentVariableW(name, value.data(), size);
  value.resize(length < size ? length : 0);
  return value;
}

// The program's own folder, then the absolute folders of PATH in their order.
std::vector<std::wstring> toolFolders() {
  std::vector<std::wstring> folders = {exeDir().wstring()};
  const std::wstring path = environmentVariable(L"PATH");
  for (std::size_t start = 0; start <= path.size();) {
    const std::size_t end = std::min(path.find(L';', start), path.size());
    std::wstring entry = path.substr(start, end - start);
    if (isAbsoluteFolder(entry)) {
      folders.push_back(std::move(entry));
    }
    start = end + 1;
  }
  return folders;
}

std::wstring fullPath(const std::wstring& path) {
  const DWORD size = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  std::wstring full(size, L'\0');
  const DWORD length = size == 0 ? 0 : GetFullPathNameW(path.c_str(), size, full.data(), nullptr);
  if (length == 0 || length >= size) {
    return path;
  }
  full.resize(length);
  return full;
}

// What "ssh -V" writes ("OpenSSH_for_Windows_8.1p1, LibreSSL 3.0.2" and the like); empty when
// it cannot be run, which counts as a current ssh.
std::string sshVersionText(const std::wstring& ssh) {
  try {
    Process process;
    process.start({ssh, L"-V"});
    process.wait(10000);
    std::string text;
    for (HANDLE pipe : {process.errorPipe, process.outputPipe}) {
      char buffer[512];
      DWORD waiting = 0;
      DWORD got = 0;
      while (text.size() < 4096 && PeekNamedPipe(pipe, nullptr, 0, nullptr, &waiting, nullptr) && waiting > 0 &&
             ReadFile(pipe, buffer, std::min<DWORD>(waiting, sizeof buffer), &got, nullptr) && got > 0) {
        text.append(buffer, got);
      }
    }
    return text;
  } catch (const std::exception&) {
    return {};
  }
}

[[noreturn]] void refuseVariableIn(const std::filesystem::path& folder) {
  throw std::runtime_error("ssh cannot use the files in " + pathText(folder) +
                           ": OpenSSH reads \"${\" in a path as a variable.");
}

}  // namespace

std::wstring findTool(const wchar_t* name) {
  for (std::wstring candidate : toolFolders()) {
    if (candidate.empty()) {
      continue;
    }
    if (!isSeparator(candidate.back())) {
      candidate += L'\\';
    }
    candidate += name;
    const DWORD attributes = GetFileAttributesW(candidate.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      return fullPath(candidate);
    }
  }
  throw std::runtime_error("Cannot find " + toUtf8(name) +
                           ". Install its official Windows package and add it to PATH.");
}

std::vector<std::wstring> buildCommandLine(const Settings& settings, const std::string& address,
                                           const std::string& command) {
  if (!settings.usb) {
    return sshCommandLine(settings, address, command);
  }
  std::wstring adb;
  try {
    adb = findTool(L"adb.exe");
  } catch (...) {
    // The Android SDK's default place, which its installer does not put on PATH.
    std::filesystem::path fallback =
        appDataDir().parent_path() / L"Android/Sdk/platform-tools/adb.exe";
    if (!std::filesystem::exists(fallback)) {
      // Passes on findTool's own message, which tells the user what to install.
      throw;
    }
    adb = fallback.wstring();
  }
  // -s picks the device with the serial "frame" even when several are attached; -T asks for no
  // terminal, which could alter the output bytes.
  return {adb, L"-s", L"frame", L"shell", L"-T", remoteCommandWord(command)};
}

std::vector<std::wstring> sshCommandLine(const Settings& settings, const std::string& address,
                                         const std::string& command) {
  return sshCommandLine(settings, address, command, appDataDir(), environmentVariable(L"USERPROFILE"));
}

std::vector<std::wstring> sshCommandLine(const Settings& settings, const std::string& address,
                                         const std::string& command, const std::filesystem::path& dataFolder,
                                         const std::wstring& profile) {
  std::wstring systemDir(kPathBuffer, L'\0');
  UINT n = GetSystemDirectoryW(systemDir.data(), kPathBuffer);
  systemDir.resize(n < kPathBuffer ? n : 0);
  std::filesystem::path ssh = std::filesystem::path(systemDir) / L"OpenSSH/ssh.exe";
  std::wstring sshPath = (n > 0 && std::filesystem::exists(ssh)) ? ssh.wstring() : findTool(L"ssh.exe");

  const std::wstring knownHosts = (dataFolder / L"known_hosts").wstring();
  // The PC's own key, then the user's own keys; none of them without the PC's own key.
  std::vector<std::filesystem::path> identities;
  const std::filesystem::path ownKey = dataFolder / L"id_ed25519";
  if (std::filesystem::exists(ownKey)) {
    identities.push_back(ownKey);
    if (!profile.empty()) {
      for (const wchar_t* name : {L"id_rsa", L"id_ecdsa", L"id_ecdsa_sk", L"id_ed25519", L"id_ed25519_sk"}) {
        const std::filesystem::path key = std::filesystem::path(profile) / L".ssh" / name;
        if (std::filesystem::exists(key)) {
          identities.push_back(key);
        }
      }
    }
  }

  // Only a path that ssh may read as something else makes it worth asking ssh its version.
  bool mayExpand = sshMayExpand(knownHosts);
  for (const std::filesystem::path& key : identities) {
    mayExpand = mayExpand || sshMayExpand(key.wstring());
  }
  const bool expands = mayExpand && sshExpandsKnownHosts(sshVersionText(sshPath));
  if (expands) {
    if (holdsSshVariable(knownHosts)) {
      refuseVariableIn(dataFolder);
    }
    for (const std::filesystem::path& key : identities) {
      if (holdsSshVariable(key.wstring())) {
        refuseVariableIn(key.parent_path());
      }
    }
  }

  std::vector<std::wstring> args = {
      sshPath,
      L"-F", L"NUL",
      L"-T",
      L"-4",
      L"-o", L"Hostname=" + fromUtf8(address),
      L"-o", L"ConnectTimeout=10",
      L"-o", L"ConnectionAttempts=1",
      L"-o", L"ServerAliveInterval=5",
      L"-o", L"ServerAliveCountMax=3",
      L"-o", L"StrictHostKeyChecking=ask",
      // Quoted inside the value so that ssh's own option parser keeps a path with blanks whole.
      L"-o", sshKnownHostsOption(knownHosts, expands),
      L"-o", L"GlobalKnownHostsFile=NUL",
      L"-o", L"ForwardAgent=no",
      L"-o", L"ClearAllForwardings=yes",
      L"-o", L"ControlMaster=no",
      L"-o", L"ControlPath=none",
      L"-o", L"NumberOfPasswordPrompts=3",
      L"-o", L"LogLevel=ERROR",
  };
  for (const std::filesystem::path& key : identities) {
    for (std::wstring& element : sshIdentityElements(key.wstring())) {
      args.push_back(std::move(element));
    }
  }

  args.push_back(L"-p");
  args.push_back(std::to_wstring(settings.sshPort));
  args.push_back(L"-l");
  args.push_back(fromUtf8(settings.user));
  args.push_back(fromUtf8(settings.host));
  args.push_back(remoteCommandWord(command));
  return args;
}

}  // namespace vl
