// A small child program for the process tests. Modes (first argument):
//   exit N          exits with N
//   args            writes every argument after the mode to stdout, UTF-8, each ended by NUL
//   print TEXT      writes TEXT to stdout and TEXT to stderr, then exits 0
//   echo            copies stdin to stdout until end of input, then exits 0
//   sleep           sleeps for a minute
//   grandchild      starts "sleep" as its own child, writes its pid and a line feed, exits 0
//   close-stdout    closes its standard output, then sleeps for a minute
#include <windows.h>
#include <shellapi.h>

#include <string>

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

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argv == nullptr || argc < 2) {
    return 100;
  }
  std::wstring mode = argv[1];
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (mode == L"exit" && argc > 2) {
    return _wtoi(argv[2]);
  }
  if (mode == L"args") {
    std::string all;
    for (int i = 2; i < argc; ++i) {
      all += utf8(argv[i]);
      all += '\0';
    }
    writeAll(out, all);
    return 0;
  }
  if (mode == L"print" && argc > 2) {
    writeAll(out, utf8(argv[2]));
    writeAll(GetStdHandle(STD_ERROR_HANDLE), utf8(argv[2]));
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
  if (mode == L"sleep") {
    Sleep(60000);
    return 0;
  }
  if (mode == L"close-stdout") {
    CloseHandle(out);
    SetStdHandle(STD_OUTPUT_HANDLE, nullptr);
    Sleep(60000);
    return 0;
  }
  if (mode == L"grandchild") {
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring commandLine = L"\"" + std::wstring(self) + L"\" sleep";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = out;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION info{};
    // Inherits our standard handles, so our output pipe stays open while it lives.
    if (!CreateProcessW(self, commandLine.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                        nullptr, &startup, &info)) {
      return 101;
    }
    writeAll(out, std::to_string(info.dwProcessId) + "\n");
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    return 0;
  }
  return 102;
}
