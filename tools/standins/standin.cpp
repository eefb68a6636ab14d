// Windows stand-in for ssh.exe, ssh-keygen.exe and adb.exe in the Wine test prefix. Wine can
// start a Linux program but gives it no pipes and no exit code, so this program hands its
// arguments to the test headset's loopback relay (tools/standins/relay.py), which runs the
// Linux program, and relays standard input, output and error as raw bytes and the exit code
// back. The tool is chosen by this program's own file name. Closing the connection (this
// process ending in any way, a job termination included) makes the relay kill the program.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <cwchar>
#include <cwctype>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Limits a single WriteFile, so the cast to DWORD in writeAll cannot cut a size short, and is also
// the size of main's receive buffer.
constexpr size_t kChunk = 1 << 20;
// Bounds 'X' and 'F' payloads, which main collects in memory before acting on them. 'O' and 'R'
// payloads are written out as they arrive and need no bound.
constexpr uint32_t kMaxControlFrame = 1 << 16;

// Set by main before the input thread starts; from then on both threads send on it and only main
// receives.
SOCKET relaySocket = INVALID_SOCKET;
// Keeps each frame whole on the wire: main can send a 'C' frame while relayInput is sending 'I' or
// 'E'.
std::mutex sendMutex;

// The first conversion call only measures and the second fills the string. Lengths are passed
// explicitly, so no terminator is counted. Empty text returns early because WideCharToMultiByte
// rejects a length of zero.
std::string utf8(const std::wstring& text) {
  if (text.empty()) {
    return {};
  }
  int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                              nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n,
                      nullptr, nullptr);
  return out;
}

std::wstring lower(std::wstring text) {
  for (auto& c : text) {
    c = static_cast<wchar_t>(std::towlower(c));
  }
  return text;
}

// The flag is sticky: once it is true, later calls with it write nothing, so main can go on
// reading frames for a stream that no longer takes data. A missing handle counts as a failure, and
// so does a write of zero bytes, which would otherwise loop forever.
void writeAll(HANDLE handle, const char* data, size_t size, bool* failed) {
  while (size > 0 && !*failed) {
    DWORD written = 0;
    DWORD part = static_cast<DWORD>(size > kChunk ? kChunk : size);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE ||
        !WriteFile(handle, data, part, &written, nullptr) || written == 0) {
      *failed = true;
      return;
    }
    data += written;
    size -= written;
  }
}

// Gives the lower-case file name without folder or extension: C:\bin\SSH.EXE becomes "ssh". main
// compares this with its tool names and also sends it to the relay.
std::wstring toolName() {
  std::vector<wchar_t> buffer(32768);
  DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
  std::wstring path(buffer.data(), n);
  size_t slash = path.find_last_of(L"\\/");
  std::wstring name = lower(slash == std::wstring::npos ? path : path.substr(slash + 1));
  if (name.size() > 4 && name.compare(name.size() - 4, 4, L".exe") == 0) {
    name.resize(name.size() - 4);
  }
  return name;
}

// Usable from any point, before or after the connection exists; ExitProcess also ends the input
// thread. The default code 255 is what ssh itself returns for its own errors.
[[noreturn]] void fail(const std::string& text, UINT code = 255) {
  bool failed = false;
  std::string line = toolName().empty() ? text : utf8(toolName()) + " (test stand-in): " + text + "\n";
  writeAll(GetStdHandle(STD_ERROR_HANDLE), line.data(), line.size(), &failed);
  ExitProcess(code);
}

// Wine's own mapping of a Windows path to the Unix path it stands for (as winepath does); false
// when Wine cannot map it (a folder on the way does not exist).
bool wineUnixPath(const std::wstring& path, std::string& out) {
  using Convert = char*(CDECL*)(LPCWSTR);
  // Looked up once and kept. Wine's kernel32 exports this function and Windows' does not, so a
  // null result means the program is not running under Wine.
  static auto convert = reinterpret_cast<Convert>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  if (convert == nullptr) {
    fail("this stand-in runs only under Wine");
  }
  char* unix = convert(path.c_str());
  if (unix == nullptr) {
    return false;
  }
  out = unix;
  // The returned string was allocated on the process heap and belongs to the caller, so it is
  // freed here after being copied.
  HeapFree(GetProcessHeap(), 0, unix);
  return true;
}

// The Unix path a Windows path stands for. ssh expands '%' tokens in some paths itself, so a
// path may name folders only after that expansion ("%%" for a '%'): the longest leading part
// that Wine can map is mapped, and the rest is kept as written, with '/' for '\'.
std::string unixPath(const std::wstring& path) {
  std::string out;
  if (wineUnixPath(path, out)) {
    return out;
  }
  // Cuts at one separator after another, from the right. For C:\keys\%h\id it tries C:\keys\%h
  // (cut 10), then C:\keys (cut 7); if that maps, "/%h/id" is appended. Stopping at cut 2 keeps
  // the drive root's own separator from being a cut, and makes cut - 1 safe.
  for (size_t cut = path.find_last_of(L"\\/"); cut != std::wstring::npos && cut > 2;
       cut = path.find_last_of(L"\\/", cut - 1)) {
    if (wineUnixPath(path.substr(0, cut), out)) {
      // The rest begins with its separator, so it joins the mapped part without adding one.
      std::string rest = utf8(path.substr(cut));
      for (char& c : rest) {
        if (c == '\\') {
          c = '/';
        }
      }
      return out + rest;
    }
  }
  return utf8(path);
}

// Needs a separator after the colon: "C:name" and paths without a drive letter do not count and
// are passed on as written.
bool isDrivePath(const std::wstring& text) {
  return text.size() >= 3 && std::iswalpha(text[0]) && text[1] == L':' &&
         (text[2] == L'\\' || text[2] == L'/');
}

// A file value: a drive-letter path becomes its Unix path and "NUL" the null device; double
// quotes around the value (ssh reads them) are kept.
std::string fileValue(const std::wstring& value) {
  // The length check keeps a lone quote from being taken as both the opening and the closing one.
  if (value.size() >= 2 && value.front() == L'"' && value.back() == L'"') {
    std::string quoted(1, '"');
    quoted += fileValue(value.substr(1, value.size() - 2));
    quoted += '"';
    return quoted;
  }
  if (lower(value) == L"nul") {
    return "/dev/null";
  }
  if (isDrivePath(value)) {
    return unixPath(value);
  }
  return utf8(value);
}

// "-o Name=value" or "-o Name value": file-valued options get their path translated.
std::string sshOption(const std::wstring& option) {
  size_t split = option.find_first_of(L"= \t");
  if (split == std::wstring::npos) {
    return utf8(option);
  }
  std::wstring name = lower(option.substr(0, split));
  // Skips the whole run of separators, so "Name = value" gives the same value as "Name=value".
  size_t start = option.find_first_not_of(L"= \t", split);
  std::wstring value = start == std::wstring::npos ? L"" : option.substr(start);
  // Compared with the lower-cased name, so entries here must be in lower case.
  static const wchar_t* const fileOptions[] = {
      L"identityfile", L"certificatefile", L"userknownhostsfile", L"globalknownhostsfile",
      L"controlpath", L"identityagent", L"revokedhostkeys"};
  for (const wchar_t* known : fileOptions) {
    if (name == known) {
      // Keeps the caller's spelling of the name but always joins with '=', so "IdentityFile
      // C:\k\id" is sent as "IdentityFile=" and the Unix path.
      return utf8(option.substr(0, split)) + "=" + fileValue(value);
    }
  }
  return utf8(option);
}

// ssh's options up to the destination are translated; the destination and the remote
// command are passed on untouched.
std::vector<std::string> sshArguments(const std::vector<std::wstring>& in) {
  std::vector<std::string> out;
  size_t i = 0;
  for (; i < in.size(); ++i) {
    const std::wstring& arg = in[i];
    // A lone "-" is not an option, so it ends the option part just as a destination does.
    if (arg.size() < 2 || arg[0] != L'-') {
      break;
    }
    if (arg == L"--") {
      out.push_back("--");
      ++i;
      break;
    }
    out.push_back(utf8(arg));
    // One argument can hold several letters, and the first that takes a value ends the group. In
    // "-vp22", v is skipped and p takes "22"; in "-vp" the value is the next argument.
    for (size_t k = 1; k < arg.size(); ++k) {
      wchar_t flag = arg[k];
      if (std::wcschr(L"BbcDEeFIiJLlmOoPpQRSWw", flag) == nullptr) {
        continue;
      }
      bool separate = k + 1 == arg.size();
      // The value is missing; the option has already been added as given, so ssh receives it that
      // way.
      if (separate && i + 1 >= in.size()) {
        break;
      }
      std::wstring value = separate ? in[i + 1] : arg.substr(k + 1);
      std::string translated = flag == L'o'                                    ? sshOption(value)
                               : std::wcschr(L"FiES", flag) != nullptr ? fileValue(value)
                                                                         : utf8(value);
      if (separate) {
        out.push_back(translated);
        ++i;
      } else {
        // Replaces the untranslated argument added above, keeping the letters up to and including
        // this flag.
        out.back() = utf8(arg.substr(0, k + 1)) + translated;
      }
      break;
    }
  }
  for (; i < in.size(); ++i) {
    out.push_back(utf8(in[i]));
  }
  return out;
}

// Goes by the shape of each argument and not by ssh-keygen's options: whatever starts like a
// drive-letter path is translated.
std::vector<std::string> keygenArguments(const std::vector<std::wstring>& in) {
  std::vector<std::string> out;
  for (const auto& arg : in) {
    out.push_back(isDrivePath(arg) ? unixPath(arg) : utf8(arg));
  }
  return out;
}

std::wstring environment(const wchar_t* name, bool* present) {
  std::vector<wchar_t> buffer(32768);
  // The result is 0 for an unset or an empty variable, and the needed size when the buffer is too
  // small. Both cases are reported as not present.
  DWORD n = GetEnvironmentVariableW(name, buffer.data(), static_cast<DWORD>(buffer.size()));
  *present = n > 0 && n < buffer.size();
  return *present ? std::wstring(buffer.data(), n) : std::wstring();
}

// A frame is one kind byte, the payload size as four bytes with the highest first, then the
// payload: size 300 is sent as 0, 0, 1, 44. The lock is held until the whole frame is out.
void sendFrame(char kind, const char* data, uint32_t size) {
  std::lock_guard<std::mutex> lock(sendMutex);
  char header[5] = {kind, static_cast<char>(size >> 24), static_cast<char>(size >> 16),
                    static_cast<char>(size >> 8), static_cast<char>(size)};
  WSABUF parts[2] = {{5, header}, {size, const_cast<char*>(data)}};
  DWORD first = 0;
  DWORD last = size > 0 ? 2 : 1;
  while (first < last) {
    DWORD sent = 0;
    if (WSASend(relaySocket, parts + first, last - first, &sent, 0, nullptr, nullptr) != 0) {
      return;  // the receiving side notices the broken connection
    }
    // Handles a partial send. With a payload of 100 and 45 bytes sent, the header uses up 5, and
    // the payload part moves on by 40 with 60 left.
    while (first < last && sent >= parts[first].len) {
      sent -= parts[first].len;
      ++first;
    }
    if (first < last) {
      parts[first].buf += sent;
      parts[first].len -= sent;
    }
  }
}

// Runs on its own thread because ReadFile can block while main must keep receiving. End of input,
// a read error and a missing handle all end in one 'E' frame. Nothing waits for this thread; it
// ends with the process at the latest.
DWORD WINAPI relayInput(void*) {
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  std::vector<char> buffer(65536);
  DWORD got = 0;
  while (input != nullptr && input != INVALID_HANDLE_VALUE &&
         ReadFile(input, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr) && got > 0) {
    sendFrame('I', buffer.data(), got);
  }
  sendFrame('E', nullptr, 0);
  return 0;
}

// Returns the port and the token, in that order. They are split at the first blank and the token
// stops at the line end: "5000 abc" gives "5000" and "abc".
std::pair<std::string, std::string> relayAddress() {
  std::vector<wchar_t> folder(32768);
  UINT n = GetWindowsDirectoryW(folder.data(), static_cast<UINT>(folder.size()));
  std::wstring path = std::wstring(folder.data(), n) + L"\\vistrel-relay.txt";
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    fail("no test headset relay is set up (" + utf8(path) +
         " is missing); run the tests through tools/test-bench.sh");
  }
  char text[512] = {};
  DWORD got = 0;
  ReadFile(file, text, sizeof text - 1, &got, nullptr);
  CloseHandle(file);
  std::string content(text, got);
  size_t blank = content.find(' ');
  size_t end = content.find_first_of("\r\n", blank == std::string::npos ? 0 : blank);
  if (blank == std::string::npos) {
    fail("the test headset relay file " + utf8(path) + " is malformed");
  }
  return {content.substr(0, blank), content.substr(blank + 1, end == std::string::npos ? std::string::npos : end - blank - 1)};
}

}  // namespace

int main() {
  std::wstring tool = toolName();
  int argc = 0;
  // The wide command line is used because main's narrow arguments could lose characters outside
  // the code page.
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  std::vector<std::wstring> args;
  for (int i = 1; argv != nullptr && i < argc; ++i) {
    args.emplace_back(argv[i]);
  }

  std::vector<std::string> relayed;
  if (tool == L"ssh") {
    relayed = sshArguments(args);
  } else if (tool == L"ssh-keygen") {
    relayed = keygenArguments(args);
  } else {
    for (const auto& arg : args) {
      relayed.push_back(utf8(arg));
    }
  }

  std::vector<std::string> env;
  for (const wchar_t* name : {L"SSH_ASKPASS", L"SSH_ASKPASS_REQUIRE", L"DISPLAY",
                              L"WINEPREFIX", L"WINEDEBUG", L"WINEDLLOVERRIDES", L"WINEARCH"}) {
    bool present = false;
    std::wstring value = environment(name, &present);
    if (present) {
      // SSH_ASKPASS names a program that the Linux ssh has to start, so it needs a Unix path.
      env.push_back(utf8(name) + "=" + (std::wstring(name) == L"SSH_ASKPASS" ? fileValue(value) : utf8(value)));
    }
  }
  // The test bench's own variables too, for the programs ssh runs (a test's SSH_ASKPASS).
  if (LPWCH block = GetEnvironmentStringsW()) {
    // The block is a run of zero-terminated strings closed by an empty one.
    for (LPWCH entry = block; *entry != L'\0'; entry += std::wcslen(entry) + 1) {
      if (std::wcsncmp(entry, L"VL_", 3) == 0) {
        env.push_back(utf8(entry));
      }
    }
    FreeEnvironmentStringsW(block);
  }
  std::vector<wchar_t> cwd(32768);
  DWORD cwdLength = GetCurrentDirectoryW(static_cast<DWORD>(cwd.size()), cwd.data());

  auto [port, token] = relayAddress();
  // Fields are separated by zero bytes, which cannot occur inside an argument or a variable:
  // token, tool, folder, number of variables, the variables, then the arguments. The number tells
  // where the arguments begin.
  std::string request = token + '\0' + utf8(tool) + '\0' +
                        (cwdLength > 0 ? unixPath(std::wstring(cwd.data(), cwdLength)) : "/") + '\0' +
                        std::to_string(env.size());
  for (const auto& entry : env) {
    request += '\0' + entry;
  }
  for (const auto& arg : relayed) {
    request += '\0' + arg;
  }

  WSADATA wsa;
  if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) {
    fail("WSAStartup failed");
  }
  relaySocket = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<u_short>(std::atoi(port.c_str())));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int on = 1;
  int big = 4 << 20;
  setsockopt(relaySocket, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
  // Set before connect, since the TCP window scale is settled while connecting.
  setsockopt(relaySocket, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&big), sizeof big);
  setsockopt(relaySocket, SOL_SOCKET, SO_SNDBUF, reinterpret_cast<const char*>(&big), sizeof big);
  // Also catches a failed socket call; the setsockopt calls above simply fail in that case.
  if (relaySocket == INVALID_SOCKET ||
      connect(relaySocket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    fail("cannot reach the test headset relay at 127.0.0.1:" + port +
         "; run the tests through tools/test-bench.sh");
  }
  // Must go out before the input thread starts, or an 'I' frame could precede the request.
  sendFrame('Q', request.data(), static_cast<uint32_t>(request.size()));
  HANDLE inputThread = CreateThread(nullptr, 0, relayInput, nullptr, 0, nullptr);
  if (inputThread == nullptr) {
    fail("cannot start the input thread");
  }

  HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  bool outputFailed = false;
  bool errorFailed = false;
  std::vector<char> buffer(kChunk);
  // The parsing state lives outside the receive loop because a frame, even its header, can be
  // split across recv calls.
  unsigned char header[5];
  size_t headerHave = 0;
  char kind = 0;
  uint32_t remaining = 0;
  std::string control;
  for (;;) {
    int got = recv(relaySocket, buffer.data(), static_cast<int>(buffer.size()), 0);
    // A normal end arrives as an 'X' or 'F' frame, which exits below, so a closed connection here
    // is an error.
    if (got <= 0) {
      fail("lost the connection to the test headset relay");
    }
    const char* p = buffer.data();
    size_t left = static_cast<size_t>(got);
    while (left > 0) {
      if (headerHave < sizeof header) {
        size_t take = std::min(sizeof header - headerHave, left);
        std::memcpy(header + headerHave, p, take);
        headerHave += take;
        p += take;
        left -= take;
        if (headerHave < sizeof header) {
          break;
        }
        kind = static_cast<char>(header[0]);
        remaining = (uint32_t{header[1]} << 24) | (uint32_t{header[2]} << 16) |
                    (uint32_t{header[3]} << 8) | uint32_t{header[4]};
        control.clear();
        if ((kind == 'X' || kind == 'F') && remaining > kMaxControlFrame) {
          fail("the test headset relay sent a malformed frame");
        }
      }
      // Can be 0: a frame without payload is completed in this same pass, even when its header
      // used up the last received byte.
      size_t take = std::min<size_t>(remaining, left);
      if (kind == 'O') {
        // Makes sure 'C' is sent only on the first failure; later output is still read and
        // dropped, so the frames stay in step.
        bool before = outputFailed;
        writeAll(output, p, take, &outputFailed);
        if (outputFailed && !before) {
          // Like ssh writing to a closed pipe: the program's output pipe is closed too.
          sendFrame('C', nullptr, 0);
        }
      } else if (kind == 'R') {
        writeAll(error, p, take, &errorFailed);
      } else if (kind == 'o' || kind == 'r') {
        // The program closed that stream; so does this process, so the reader sees its end.
        HANDLE& stream = kind == 'o' ? output : error;
        // Clears the standard handle before closing it, so a later fail call finds null and not a
        // closed handle.
        SetStdHandle(kind == 'o' ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE, nullptr);
        if (stream != nullptr && stream != INVALID_HANDLE_VALUE) {
          CloseHandle(stream);
        }
        stream = nullptr;
        (kind == 'o' ? outputFailed : errorFailed) = true;
      } else {
        control.append(p, take);
      }
      p += take;
      left -= take;
      remaining -= static_cast<uint32_t>(take);
      // Control frames are acted on only once complete; resetting the header count makes the next
      // byte start a new header.
      if (remaining == 0) {
        headerHave = 0;
        if (kind == 'X' && control.size() == 4) {
          auto b = reinterpret_cast<const unsigned char*>(control.data());
          int32_t code = static_cast<int32_t>((uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) |
                                              (uint32_t{b[2]} << 8) | uint32_t{b[3]});
          closesocket(relaySocket);
          ExitProcess(static_cast<UINT>(code));
        }
        if (kind == 'F') {
          writeAll(error, control.data(), control.size(), &errorFailed);
          closesocket(relaySocket);
          ExitProcess(tool == L"adb" ? 1 : 255);
        }
      }
    }
  }
}
