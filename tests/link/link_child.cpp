// A small child program for the process tests. Modes (first argument):
//   exit N          exits with N
//   args            writes every argument after the mode to stdout, UTF-8, each ended by NUL
//   print TEXT      writes TEXT to stdout and TEXT to stderr, then exits 0
//   echo            copies stdin to stdout until end of input, then exits 0
//   sleep           sleeps for a minute
//   grandchild      starts "sleep" as its own child, writes its pid and a line feed, exits 0
//   close-stdout    closes its standard output, then sleeps for a minute
//   flood N         writes N bytes of every byte value to stdout, exits 0
//   deny            writes "permission denied" and a line feed to stderr, exits 1
//   warn            writes "result" to stdout and a warning to stderr, exits 0
//   errflood N C    writes N bytes to stderr, exits C
//   silent MS       sleeps MS milliseconds, exits 0
//   drip N MS       writes one byte N times, MS milliseconds apart, exits 0
//   hold-stderr     starts "sleep" holding only our stderr, writes "done", exits 0
//   fail-behind     writes "VL_STARTED" and a failure line to stderr, starts "sleep" with our
//                   standard handles, exits 1 after 0.3 s (a capture script failing early)
//   stream          writes "VL_STARTED" to stderr and the file stream.ts beside itself to
//                   stdout, again for each line "MORE" on stdin; exits 0 at "STOP" or the end
//                   of input (a capture script over USB)
// Started as "adb -s frame shell -T <word>" (a copy named adb.exe) it takes the mode and its
// arguments from the word "bash -c '<mode> <arg>...'", standing in for a headset shell; words
// are split at blanks and line feeds, and leading NAME=value assignments are skipped.
#include <windows.h>
#include <shellapi.h>
#include <io.h>

#include <string>
#include <utility>
#include <vector>

namespace {

void writeAll(HANDLE to, const std::string& bytes) {
  DWORD written = 0;
  WriteFile(to, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

std::string utf8(const wchar_t* text) {
  int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(n > 0 ? n - 1 : 0, '\0');
  if (n > 1) {
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
  }
  return out;
}

// Starts this program again in `mode` with the given standard handles (and every other
// inheritable handle); its process id, 0 on failure.
DWORD startSelf(const wchar_t* mode, HANDLE in, HANDLE out, HANDLE err) {
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring commandLine = L"\"" + std::wstring(self) + L"\" " + mode;
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in;
  startup.hStdOutput = out;
  startup.hStdError = err;
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(self, commandLine.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr,
                      &startup, &info)) {
    return 0;
  }
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  return info.dwProcessId;
}

// "bash -c 'A=1 a b c'" (quoted as a POSIX shell word) to its words after the assignments.
std::vector<std::wstring> wordsOfShellCommand(const std::wstring& word) {
  const std::wstring prefix = L"bash -c ";
  std::wstring text, inner;
  if (word.compare(0, prefix.size(), prefix) == 0) {
    text = word.substr(prefix.size());
  }
  bool quoted = false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == L'\'') {
      quoted = !quoted;
    } else if (!quoted && text[i] == L'\\' && i + 1 < text.size()) {
      inner += text[++i];
    } else {
      inner += text[i];
    }
  }
  std::vector<std::wstring> words;
  size_t start = 0;
  while (start <= inner.size()) {
    size_t blank = inner.find_first_of(L" \n", start);
    if (blank == std::wstring::npos) {
      blank = inner.size();
    }
    if (blank > start) {
      std::wstring word = inner.substr(start, blank - start);
      const size_t equals = word.find(L'=');
      if (!words.empty() || equals == std::wstring::npos || equals == 0) {
        words.push_back(std::move(word));
      }
    }
    start = blank + 1;
  }
  return words;
}

}  // namespace

int main() {
  int argc = 0;
  wchar_t** raw = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (raw == nullptr || argc < 2) {
    return 100;
  }
  std::vector<std::wstring> argv(raw, raw + argc);
  if (argc == 6 && argv[1] == L"-s" && argv[2] == L"frame" && argv[3] == L"shell" && argv[4] == L"-T") {
    std::vector<std::wstring> words = wordsOfShellCommand(argv[5]);
    argv.resize(1);
    argv.insert(argv.end(), words.begin(), words.end());
    argc = static_cast<int>(argv.size());
    if (argc < 2) {
      return 103;
    }
  }
  std::wstring mode = argv[1];
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
  if (mode == L"flood" && argc > 2) {
    long long left = std::stoll(argv[2]);
    std::string block(65536, '\0');
    for (size_t i = 0; i < block.size(); ++i) {
      block[i] = static_cast<char>((i * 7 + i / 256) & 0xff);
    }
    while (left > 0) {
      const size_t n = left < static_cast<long long>(block.size()) ? static_cast<size_t>(left) : block.size();
      writeAll(out, block.substr(0, n));
      left -= static_cast<long long>(n);
    }
    return 0;
  }
  if (mode == L"deny") {
    writeAll(err, "permission denied\n");
    return 1;
  }
  if (mode == L"warn") {
    writeAll(err, "warning: something odd\n");
    writeAll(out, "result\n");
    return 0;
  }
  if (mode == L"errflood" && argc > 3) {
    writeAll(err, std::string(static_cast<size_t>(_wtoi(argv[2].c_str())), 'e'));
    return _wtoi(argv[3].c_str());
  }
  if (mode == L"silent" && argc > 2) {
    Sleep(static_cast<DWORD>(_wtoi(argv[2].c_str())));
    return 0;
  }
  if (mode == L"drip" && argc > 3) {
    for (int i = 0; i < _wtoi(argv[2].c_str()); ++i) {
      writeAll(out, "x");
      Sleep(static_cast<DWORD>(_wtoi(argv[3].c_str())));
    }
    return 0;
  }
  if (mode == L"hold-stderr") {
    // Stands for a remote helper left running with our error output (and nothing else).
    SetHandleInformation(GetStdHandle(STD_INPUT_HANDLE), HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(out, HANDLE_FLAG_INHERIT, 0);
    if (startSelf(L"sleep", nullptr, nullptr, err) == 0) {
      return 101;
    }
    writeAll(out, "done");
    return 0;
  }
  if (mode == L"fail-behind") {
    writeAll(err, "VL_STARTED\nffmpeg: the capture failed on the headset\n");
    if (startSelf(L"sleep", GetStdHandle(STD_INPUT_HANDLE), out, err) == 0) {
      return 101;
    }
    Sleep(300);
    return 1;
  }
  if (mode == L"exit" && argc > 2) {
    return _wtoi(argv[2].c_str());
  }
  if (mode == L"args") {
    std::string all;
    for (int i = 2; i < argc; ++i) {
      all += utf8(argv[i].c_str());
      all += '\0';
    }
    writeAll(out, all);
    return 0;
  }
  if (mode == L"print" && argc > 2) {
    writeAll(out, utf8(argv[2].c_str()));
    writeAll(err, utf8(argv[2].c_str()));
    return 0;
  }
  if (mode == L"echo") {
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof(buffer), &got, nullptr) && got > 0) {
      writeAll(out, std::string(buffer, got));
    }
    return 0;
  }
  if (mode == L"stream") {
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring path = self;
    path = path.substr(0, path.find_last_of(L'\\') + 1) + L"stream.ts";
    std::string stream;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      return 104;
    }
    char chunk[65536];
    DWORD got = 0;
    while (ReadFile(file, chunk, sizeof(chunk), &got, nullptr) && got > 0) {
      stream.append(chunk, got);
    }
    CloseHandle(file);
    writeAll(err, "VL_STARTED\n");
    writeAll(out, stream);
    std::string line;
    char c = 0;
    while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), &c, 1, &got, nullptr) && got == 1) {
      if (c != '\n') {
        line += c;
        continue;
      }
      if (line == "MORE") {
        writeAll(out, stream);
      } else if (line == "STOP") {
        return 0;
      }
      line.clear();
    }
    return 0;
  }
  if (mode == L"sleep") {
    Sleep(60000);
    return 0;
  }
  if (mode == L"close-stdout") {
    // Wine's C runtime holds a duplicate of each standard handle for its descriptors.
    _close(1);
    CloseHandle(out);
    SetStdHandle(STD_OUTPUT_HANDLE, nullptr);
    Sleep(60000);
    return 0;
  }
  if (mode == L"grandchild") {
    // Inherits our standard handles, so our output pipe stays open while it lives.
    const DWORD pid = startSelf(L"sleep", GetStdHandle(STD_INPUT_HANDLE), out, err);
    if (pid == 0) {
      return 101;
    }
    writeAll(out, std::to_string(pid) + "\n");
    return 0;
  }
  return 102;
}
