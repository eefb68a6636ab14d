/*
 * Starts a program in its own session with pipes on its standard streams and serves them from
 * three threads. Two threads drain output and error into strings under mutex_ and wake waitLine;
 * the third writes keep-alives and shares inputMutex_ with send and closeInput. The destructor
 * depends on an order: closing the input ends the keep-alive thread, the program is then reaped or
 * killed, and the readers are joined last because they run until their pipes end.
 */
#include "tests/session/script_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace vl {
namespace {

using namespace std::chrono_literals;

std::vector<std::string> mergedEnvironment(const std::vector<std::string>& settings) {
  std::vector<std::string> result;
  // The name keeps its '=', so "HOME=/root" gives "HOME="; without one, npos + 1 wraps to 0 and
  // the name is empty.
  auto nameOf = [](const std::string& entry) { return entry.substr(0, entry.find('=') + 1); };
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    // A script started here is not reached over ssh: it must not take a stray address for its peer.
    if (entry.rfind("SSH_CONNECTION=", 0) == 0) continue;
    bool replaced = false;
    for (const std::string& s : settings) replaced = replaced || nameOf(s) == nameOf(entry);
    if (!replaced) result.push_back(entry);
  }
  // Added after the filter, so a caller can still set SSH_CONNECTION on purpose.
  result.insert(result.end(), settings.begin(), settings.end());
  return result;
}

// The pointers lead into `texts`, which must outlive them unchanged; exec needs the null at the
// end.
std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> result;
  for (std::string& t : texts) result.push_back(t.data());
  result.push_back(nullptr);
  return result;
}

}  // namespace

ScriptProcess::ScriptProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
  // Built before the fork, because a child forked from a threaded process must not allocate memory
  // before exec.
  std::vector<std::string> args = argv, envText = mergedEnvironment(env);
  std::vector<char*> argp = pointers(args), envp = pointers(envText);
  int in[2], out[2], err[2];
  // The dup2 copies lose O_CLOEXEC, so the program keeps only descriptors 0 to 2. An inherited
  // write end of its own input would hide the end of that input.
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0)
    throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
  signal(SIGPIPE, SIG_IGN);  // a program that died must fail its caller, not end it
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
  if (pid_ == 0) {
    // Makes pid_ the group's number too, which kill(-pid_) relies on.
    setsid();
    prctl(PR_SET_PDEATHSIG, SIGTERM);  // the script stops its ffmpegs when its caller dies
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    execvpe(argp[0], argp.data(), envp.data());
    _exit(127);
  }
  // With the parent's copies of the write ends left open, the readers would never see end of file.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  input_ = in[1];
  outThread_ = std::thread([this, fd = out[0]] { drain(fd, output_); });
  errThread_ = std::thread([this, fd = err[0]] { drain(fd, error_); });
  // Keep-alives every 3 s between whole lines, as the PC sends them: a script left without
  // control lines for long ends by itself.
  keepAlive_ = std::thread([this] {
    std::unique_lock<std::mutex> lock(inputMutex_);
    while (!inputClosed_.wait_for(lock, 3s, [this] { return input_ < 0; }))
      if (lineEnded_) (void)!write(input_, "PING\n", 5);
  });
}

ScriptProcess::~ScriptProcess() {
  closeInput();
  keepAlive_.join();
  // A limit of 0 still checks once. exited_ guards against waiting for, or killing, a number
  // already reaped.
  if (!exited_ && waitExit(0ms) < 0) {
    kill(-pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  outThread_.join();
  errThread_.join();
}

void ScriptProcess::send(const std::string& line) {
  std::lock_guard<std::mutex> lock(inputMutex_);
  // After send("REC") this is false, and no PING goes out until a later send ends its line.
  lineEnded_ = !line.empty() && line.back() == '\n';
  if (input_ < 0 || write(input_, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
    throw std::runtime_error("the script's input is gone; its error output: " + error());
}

void ScriptProcess::sendSignal(int number, bool toAll) {
  if (kill(toAll ? -pid_ : pid_, number) != 0)
    throw std::runtime_error(std::string("kill: ") + std::strerror(errno));
}

void ScriptProcess::closeInput() {
  std::lock_guard<std::mutex> lock(inputMutex_);
  if (input_ >= 0) close(input_);
  input_ = -1;
  inputClosed_.notify_all();
}

bool ScriptProcess::waitLine(bool onError, const std::string& prefix, std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> lock(mutex_);
  return cv_.wait_for(lock, limit, [&] {
    const std::string& text = onError ? error_ : output_;
    // All text since the start is searched, so an earlier line matches at once, and a last line
    // may match before it is complete.
    return text.rfind(prefix, 0) == 0 || text.find("\n" + prefix) != std::string::npos;
  });
}

std::string ScriptProcess::output() {
  std::lock_guard<std::mutex> lock(mutex_);
  return output_;
}

std::string ScriptProcess::error() {
  std::lock_guard<std::mutex> lock(mutex_);
  return error_;
}

int ScriptProcess::waitExit(std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  do {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      exited_ = true;
      // A program ended by SIGKILL gives 128 + 9 = 137.
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    std::this_thread::sleep_for(20ms);
  } while (std::chrono::steady_clock::now() < end);
  return -1;
}

// End of file comes only when every process holding the write end has closed it, including those
// the program started.
void ScriptProcess::drain(int fd, std::string& into) {
  char buf[65536];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) {
    std::lock_guard<std::mutex> lock(mutex_);
    into.append(buf, static_cast<size_t>(n));
    cv_.notify_all();
  }
  close(fd);
}

}  // namespace vl
