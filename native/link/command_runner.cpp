#include "native/link/command_runner.h"

#include <windows.h>

#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "common/unique_handle.h"
#include "native/link/headset_command.h"
#include "native/link/output_file_failure.h"

namespace vl {

namespace {

constexpr size_t kMemoryLimit = 1048576;
constexpr DWORD kReadSize = 65536;
constexpr uint32_t kTransferLimit = 300000;  // callers' limit for transfers: idle-based deadline
constexpr ULONGLONG kSilenceMs = 30000;
constexpr DWORD kGraceMs = 5000;
constexpr ULONGLONG kBriskMs = 100;  // short pauses for this long after the latest read

bool peek(HANDLE pipe, DWORD& waiting) {
  waiting = 0;
  return PeekNamedPipe(pipe, nullptr, 0, nullptr, &waiting, nullptr) != FALSE;
}

// The output file, written through Win32 so that a failure keeps its cause. It denies nobody:
// another program may look at a download while it arrives.
class OutputFile {
 public:
  // Creates or truncates the file; false (with the error kept) when it cannot be opened.
  bool open(const std::filesystem::path& path) {
    const HANDLE handle = CreateFileW(path.c_str(), GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      return fail(GetLastError());
    }
    handle_.reset(handle);
    return true;
  }

  // Writes every byte; false (with the error kept) at the first failure.
  bool write(const char* data, DWORD size) {
    while (size > 0) {
      DWORD wrote = 0;
      if (!WriteFile(handle_.get(), data, size, &wrote, nullptr)) {
        return fail(GetLastError());
      }
      if (wrote == 0) {
        return fail(ERROR_WRITE_FAULT);  // success without progress would loop for ever
      }
      data += wrote;
      size -= wrote;
    }
    return true;
  }

  bool failed() const { return failed_; }
  DWORD error() const { return error_; }

  // A failed close does not fail the run: the caller checks what the file holds.
  void close() { handle_.reset(); }

 private:
  bool fail(DWORD error) {
    failed_ = true;
    error_ = error;
    return false;
  }

  UniqueHandle handle_;
  bool failed_ = false;
  DWORD error_ = ERROR_SUCCESS;
};

// Ends the job before joining the drain, on every way out: a descendant that still holds the
// error pipe would otherwise keep the drain (and the call) waiting.
class DrainJoiner {
 public:
  DrainJoiner(Process& process, std::thread& drain) : process_(process), drain_(drain) {}
  DrainJoiner(const DrainJoiner&) = delete;
  DrainJoiner& operator=(const DrainJoiner&) = delete;
  ~DrainJoiner() { join(); }
  void join() {
    if (drain_.joinable()) {
      process_.kill();
      drain_.join();
    }
  }

 private:
  Process& process_;
  std::thread& drain_;
};

}  // namespace

void collectStderr(Process& process, std::string& errorText) {
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(process.errorPipe, buffer, sizeof(buffer), &got, nullptr) && got > 0) {
    if (errorText.size() < 16384) {
      errorText.append(buffer, got);
    }
  }
}

std::string runCommand(const Settings& settings, const std::string& address, const std::string& command,
                       const std::filesystem::path& outputFile, uint32_t timeoutMs) {
  Process process;
  {
    const std::vector<std::wstring> args = buildCommandLine(settings, address, command);
    process.start(args);
  }

  std::string errorText;
  std::thread drain(collectStderr, std::ref(process), std::ref(errorText));
  DrainJoiner joiner(process, drain);

  const bool toFile = !outputFile.empty();
  OutputFile file;
  bool failed = toFile && !file.open(outputFile);

  std::string output;
  auto buffer = std::make_unique<char[]>(kReadSize);
  ULONGLONG deadline = GetTickCount64() + timeoutMs;
  ULONGLONG lastRead = 0;
  DWORD waiting = 0;
  // A file that cannot be opened ends the transfer before it begins.
  bool more = !failed && peek(process.outputPipe, waiting);
  while (more) {
    if (waiting > 0) {
      DWORD got = 0;
      if (!ReadFile(process.outputPipe, buffer.get(), waiting < kReadSize ? waiting : kReadSize, &got,
                    nullptr) ||
          got == 0) {
        break;
      }
      if (toFile) {
        // The rest of a transfer that cannot be saved is not worth waiting for.
        if (!file.write(buffer.get(), got)) {
          failed = true;
          break;
        }
      } else {
        if (output.size() + got > kMemoryLimit) {
          failed = true;
          break;
        }
        output.append(buffer.get(), got);
      }
      lastRead = GetTickCount64();
      if (timeoutMs == kTransferLimit) {
        deadline = lastRead + kSilenceMs;
      }
    } else {
      // Anonymous pipes cannot be waited on. While output flows the pipe runs empty between
      // the writer's chunks, and a 20 ms pause each time would cap a transfer at a few MB/s;
      // so right after a read the pauses are short, and 20 ms once the output has gone quiet.
      const DWORD pause = GetTickCount64() - lastRead < kBriskMs ? 1 : 20;
      if (WaitForSingleObject(process.processHandle(), pause) == WAIT_OBJECT_0) {
        if (!peek(process.outputPipe, waiting) || waiting == 0) {
          break;
        }
      }
      if (GetTickCount64() > deadline) {
        failed = true;
        break;
      }
    }
    more = peek(process.outputPipe, waiting);
  }

  if (failed) {
    process.kill();
  }
  if (!process.wait(kGraceMs)) {
    process.kill();
  }
  joiner.join();
  if (toFile) {
    file.close();
  }

  if (!failed && process.exitCode() == 0) {
    return output;
  }
  // After a kill the remote side only reports the broken pipe; the cause is on this PC.
  if (file.failed()) {
    throw std::runtime_error(outputFileFailure(file.error(), outputFile));
  }
  if (!errorText.empty()) {
    throw std::runtime_error(errorText);
  }
  throw std::runtime_error("Headset command failed or timed out.");
}

}  // namespace vl
