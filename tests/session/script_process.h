// A capture script run as the PC runs it: in a session of its own (as sshd starts it), fed
// control lines with a PING every 3 s between whole lines, its output and error collected.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vl {

class ScriptProcess {
 public:
  // `argv`: the program, looked up on PATH, and its arguments. `env`: "NAME=value" settings
  // over this process's environment, for the program and what it starts. Throws when the
  // program cannot be started.
  explicit ScriptProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env = {});
  // Closes the input; a program still running then is killed with its whole group.
  ~ScriptProcess();
  ScriptProcess(const ScriptProcess&) = delete;
  ScriptProcess& operator=(const ScriptProcess&) = delete;

  // Writes `line` (a line feed ends a control line); throws when the program's input is gone.
  void send(const std::string& line);
  // A signal to the program alone, or to it and every process of its group, as the end of the
  // headset's login session delivers it. Throws when it cannot be sent.
  void sendSignal(int number, bool toAll);
  void closeInput();

  // Waits until the output (or the error output) holds a line starting with `prefix`.
  bool waitLine(bool onError, const std::string& prefix,
                std::chrono::milliseconds limit = std::chrono::seconds(40));
  std::string output();
  std::string error();

  // The exit code (128 + N for signal N), or -1 when the program has not ended within `limit`.
  int waitExit(std::chrono::milliseconds limit);

 private:
  void drain(int fd, std::string& into);

  pid_t pid_ = -1;
  int input_ = -1;
  bool lineEnded_ = true;  // a keep-alive now would not split a line
  std::mutex inputMutex_;
  std::condition_variable inputClosed_;
  bool exited_ = false;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::string output_, error_;
  std::thread outThread_, errThread_, keepAlive_;
};

}  // namespace vl
