// One outside program (ssh, adb, ssh-keygen) run as a child with three anonymous pipes, inside
// a job of its own that ends the child and all its descendants when terminated or closed.
// The child inherits its three pipe ends and no other handle of ours.
#pragma once

#include <windows.h>

#include <mutex>
#include <string>
#include <vector>

namespace vl {

// Closes `handle` unless it is null or INVALID_HANDLE_VALUE, then sets it to null.
void resetHandle(HANDLE& handle);

// Releases a process-thread attribute list made with InitializeProcThreadAttributeList.
void deleteAttributeList(LPPROC_THREAD_ATTRIBUTE_LIST list);

class Process {
 public:
  Process() = default;
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;
  // Terminates the job (the whole tree, even if the child has ended), then closes every handle.
  ~Process();

  // args[0] is the program's full path (no search); every element is quoted on the command line.
  // Throws std::runtime_error; what was already stored stays for the destructor to close.
  void start(const std::vector<std::wstring>& args);

  // Writes one whole line to the child's standard input in a single call; false when not
  // every byte was written (no child, input closed, child ended).
  bool write(const std::string& line);

  // Terminates the job with exit code 1; nothing without a job.
  void kill();

  // True when there is no process or it ended within `milliseconds`.
  bool wait(DWORD milliseconds);

  // The child's exit code; STILL_ACTIVE (259) while it runs; 1 without a process.
  DWORD exitCode();

  void setProcessHandle(HANDLE handle);
  HANDLE processHandle() const { return process; }

  // Owned handles. Readers use outputPipe and errorPipe directly from their own threads;
  // none of the three pipe ends is inheritable.
  HANDLE process = nullptr;
  HANDLE job = nullptr;
  HANDLE controlPipe = nullptr;
  HANDLE outputPipe = nullptr;
  HANDLE errorPipe = nullptr;
  std::mutex writeLock;
};

}  // namespace vl
