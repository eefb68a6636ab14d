// The idle window's processor use: Vistrel.exe started with nothing connected, its process
// times (user + kernel) over a span after it has settled, as a share of one core. Then the
// window is closed and must end with exit code 0.
//   idle_cpu_bench PROGRAM_FOLDER [SECONDS]
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "window_driver.h"

namespace {

ULONGLONG cpu100ns(HANDLE process) {
  FILETIME created, exited, kernel, user;
  GetProcessTimes(process, &created, &exited, &kernel, &user);
  auto value = [](const FILETIME& t) {
    return (static_cast<ULONGLONG>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
  };
  return value(kernel) + value(user);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: idle_cpu_bench PROGRAM_FOLDER [SECONDS]\n");
    return 2;
  }
  std::string folder = argv[1];
  if (folder.back() != '\\' && folder.back() != '/') folder += '\\';
  const int seconds = argc > 2 ? std::atoi(argv[2]) : 30;
  const std::wstring program(folder.begin(), folder.end());
  vl::test::RunningProgram app(program + L"Vistrel.exe", {}, program);
  const HWND window = app.window(L"VistrelWindow");
  if (window == nullptr) {
    std::fprintf(stderr, "the window did not appear\n");
    return 1;
  }
  Sleep(3000);  // start-up work (fonts, first paints) is not idle
  const ULONGLONG cpuStart = cpu100ns(app.handle());
  std::printf("start-up: %.1f ms processor time\n", cpuStart / 10000.0);
  const ULONGLONG wallStart = GetTickCount64();
  Sleep(static_cast<DWORD>(seconds) * 1000);
  const ULONGLONG cpu = cpu100ns(app.handle()) - cpuStart;
  const ULONGLONG wallMs = GetTickCount64() - wallStart;
  std::printf("idle window: %.3f%% of one core (%.1f ms processor time in %.1f s)\n",
              100.0 * (cpu / 10000.0) / static_cast<double>(wallMs), cpu / 10000.0, wallMs / 1000.0);
  PostMessageW(window, WM_CLOSE, 0, 0);
  const DWORD code = app.waitExit(20000);
  std::printf("closed with exit code %lu\n", code);
  return code == 0 ? 0 : 1;
}
