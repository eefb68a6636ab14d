// Streams one file from the test headset into a local file with runCommand's file mode and
// prints the throughput and the process's peak memory; with --raw, the same child's output is
// read with plain blocking reads instead (what the pipe itself allows under Wine).
//   command_runner_bench.exe [--raw] REMOTE_PATH LOCAL_WINDOWS_PATH
#include <windows.h>
#include <psapi.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "native/link/command_runner.h"
#include "native/link/headset_command.h"
#include "native/link/process.h"
#include "native/link/text.h"
#include "tests/headset/headset_login.h"

namespace {

// The command's output by blocking reads of 64 KiB into the file.
void readRaw(const std::string& command, const std::filesystem::path& local) {
  vl::Process process;
  process.start(vl::buildCommandLine(vl::test::headsetSettings(), vl::test::headsetAddress(), command));
  std::ofstream file(local, std::ios::binary | std::ios::trunc);
  auto buffer = std::make_unique<char[]>(65536);
  DWORD got = 0;
  while (ReadFile(process.outputPipe, buffer.get(), 65536, &got, nullptr) && got > 0) {
    file.write(buffer.get(), got);
  }
  process.wait(5000);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const bool raw = argc == 4 && std::wstring(argv[1]) == L"--raw";
  if (raw) {
    --argc;
    ++argv;
  }
  if (argc != 3) {
    std::fprintf(stderr, "usage: command_runner_bench [--raw] REMOTE_PATH LOCAL_WINDOWS_PATH\n");
    return 2;
  }
  try {
    auto login = vl::test::HeadsetLogin::start();
    if (!login) {
      std::fprintf(stderr, "no test headset\n");
      return 2;
    }
    const std::string remote = vl::toUtf8(argv[1]);
    const std::filesystem::path local = argv[2];
    const auto start = std::chrono::steady_clock::now();
    const std::string command = "cat " + vl::shellQuote(remote);
    if (raw) {
      readRaw(command, local);
    } else {
      vl::runCommand(vl::test::headsetSettings(), vl::test::headsetAddress(), command, local, 300000);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const auto bytes = std::filesystem::file_size(local);
    PROCESS_MEMORY_COUNTERS memory{};
    memory.cb = sizeof(memory);
    GetProcessMemoryInfo(GetCurrentProcess(), &memory, sizeof(memory));
    std::printf("%s %.1f MB/s %.3f s %llu bytes\n", raw ? "blockingRead" : "runCommand", bytes / seconds / 1e6, seconds,
                static_cast<unsigned long long>(bytes));
    std::printf("peak_working_set %llu\n", static_cast<unsigned long long>(memory.PeakWorkingSetSize));
    std::printf("peak_pagefile %llu\n", static_cast<unsigned long long>(memory.PeakPagefileUsage));
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "failed: %s\n", e.what());
    return 1;
  }
}
