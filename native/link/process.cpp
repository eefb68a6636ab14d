#include "native/link/process.h"

#include <memory>
#include <stdexcept>

#include "native/link/text.h"

namespace vl {

// Leaves the handle null, so a repeated call does nothing and a handle is not closed twice.
void resetHandle(HANDLE& handle) {
  if (handle != nullptr && handle != INVALID_HANDLE_VALUE) {
    CloseHandle(handle);
  }
  handle = nullptr;
}

void deleteAttributeList(LPPROC_THREAD_ATTRIBUTE_LIST list) {
  if (list != nullptr) {
    DeleteProcThreadAttributeList(list);
  }
}

namespace {

// The child's ends and its thread handle: closed on every way out of start().
struct ScopedHandle {
  HANDLE handle = nullptr;
  ScopedHandle() = default;
  ScopedHandle(const ScopedHandle&) = delete;
  ScopedHandle& operator=(const ScopedHandle&) = delete;
  ~ScopedHandle() { resetHandle(handle); }
};

// The destructor body runs before the members are destroyed, so the list is deleted while its
// buffer still exists. `list` stays null until initialisation has succeeded, and a half-prepared
// list is not touched.
struct AttributeList {
  std::unique_ptr<unsigned char[]> buffer;
  LPPROC_THREAD_ATTRIBUTE_LIST list = nullptr;
  ~AttributeList() { deleteAttributeList(list); }
};

// Closes what the field held before. The new value must be a different handle, or the field would
// end up holding a closed one.
void storeHandle(HANDLE& field, HANDLE value) {
  resetHandle(field);
  field = value;
}

}  // namespace

Process::~Process() {
  // Ends the whole tree first, while the job handle is still open.
  kill();
  resetHandle(errorPipe);
  resetHandle(outputPipe);
  resetHandle(controlPipe);
  resetHandle(job);
  resetHandle(process);
}

void Process::start(const std::vector<std::wstring>& args) {
  if (args.empty()) {
    throw std::runtime_error("Cannot launch an empty command line");
  }
  SECURITY_ATTRIBUTES inheritable{};
  inheritable.nLength = sizeof(inheritable);
  inheritable.lpSecurityDescriptor = nullptr;
  inheritable.bInheritHandle = TRUE;

  ScopedHandle childInput, childOutput, childError, childThread;
  HANDLE parentEnd = nullptr;
  if (!CreatePipe(&childInput.handle, &parentEnd, &inheritable, 0)) {
    throw std::runtime_error("Cannot create control pipe");
  }
  storeHandle(controlPipe, parentEnd);
  parentEnd = nullptr;
  if (!CreatePipe(&parentEnd, &childOutput.handle, &inheritable, 0)) {
    throw std::runtime_error("Cannot create output pipe");
  }
  storeHandle(outputPipe, parentEnd);
  parentEnd = nullptr;
  if (!CreatePipe(&parentEnd, &childError.handle, &inheritable, 0)) {
    throw std::runtime_error("Cannot create error pipe");
  }
  storeHandle(errorPipe, parentEnd);

  SetHandleInformation(controlPipe, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(outputPipe, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(errorPipe, HANDLE_FLAG_INHERIT, 0);

  AttributeList attributes;
  SIZE_T size = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  attributes.buffer = std::make_unique<unsigned char[]>(size);  // value-initialised: zeroed
  auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributes.buffer.get());
  if (size == 0 || !InitializeProcThreadAttributeList(list, 1, 0, &size)) {
    throw std::runtime_error("Cannot prepare child handles");
  }
  attributes.list = list;

  // Inheritance is switched on for the child, but this list limits it to these three.
  HANDLE inherited[3] = {childInput.handle, childOutput.handle, childError.handle};
  if (!UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                                 sizeof(inherited), nullptr, nullptr)) {
    throw std::runtime_error("Cannot isolate child handles");
  }

  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof(startup);
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = childInput.handle;
  startup.StartupInfo.hStdOutput = childOutput.handle;
  startup.StartupInfo.hStdError = childError.handle;
  startup.lpAttributeList = list;

  std::wstring commandLine;
  for (const auto& arg : args) {
    if (!commandLine.empty()) {
      commandLine += L' ';
    }
    commandLine += quoteWindowsArg(arg);
  }

  storeHandle(job, CreateJobObjectW(nullptr, nullptr));
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (job == nullptr ||
      !SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof(limits))) {
    throw std::runtime_error("Cannot create process job");
  }

  // Wine reports a child whose loader died before the process had started as
  // ERROR_INTERNAL_ERROR. None of its code ran, so it is tried once more.
  PROCESS_INFORMATION info{};
  const auto create = [&] {
    // CreateProcessW may write to the command line, so each try gets a fresh copy.
    std::vector<wchar_t> commandBuffer(commandLine.begin(), commandLine.end());
    commandBuffer.push_back(L'\0');
    return CreateProcessW(args[0].c_str(), commandBuffer.data(), nullptr, nullptr, TRUE,
                          CREATE_SUSPENDED | EXTENDED_STARTUPINFO_PRESENT | CREATE_NO_WINDOW, nullptr,
                          nullptr, &startup.StartupInfo, &info);
  };
  BOOL created = create();
  if (!created && GetLastError() == ERROR_INTERNAL_ERROR) {
    created = create();
  }
  if (!created) {
    throw std::runtime_error("Cannot launch " + toUtf8(args[0]) +
                             ". Install Windows OpenSSH Client or Android Platform-Tools as appropriate.");
  }
  setProcessHandle(info.hProcess);
  childThread.handle = info.hThread;

  if (!AssignProcessToJobObject(job, process)) {
    // Still suspended, so it never ran.
    TerminateProcess(process, 1);
    throw std::runtime_error("Cannot isolate child process");
  }
  ResumeThread(childThread.handle);
  resetHandle(childThread.handle);

  // Our copies of the child's ends go now, so reads end once the child's tree has ended.
  resetHandle(childError.handle);
  resetHandle(childOutput.handle);
  resetHandle(childInput.handle);
}

bool Process::write(const std::string& line) {
  // Keeps lines written by several threads from mixing. The text is sent as given, so the caller
  // supplies any line break; a partial write counts as a failure.
  std::lock_guard<std::mutex> lock(writeLock);
  if (controlPipe == nullptr) {
    return false;
  }
  DWORD written = 0;
  BOOL ok = WriteFile(controlPipe, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  return ok && written == line.size();
}

void Process::kill() {
  if (job != nullptr) {
    // The 1 becomes the exit code of each process ended here, so a killed command does not look
    // successful to exitCode().
    TerminateJobObject(job, 1);
  }
}

bool Process::wait(DWORD milliseconds) {
  // Nothing was started, so there is nothing to wait for.
  if (process == nullptr) {
    return true;
  }
  return WaitForSingleObject(process, milliseconds) == WAIT_OBJECT_0;
}

DWORD Process::exitCode() {
  // Without a process the answer is 1, a failure. While the child still runs, Windows reports 259
  // (STILL_ACTIVE) instead.
  DWORD code = 1;
  if (process != nullptr) {
    GetExitCodeProcess(process, &code);
  }
  return code;
}

void Process::setProcessHandle(HANDLE handle) { storeHandle(process, handle); }

}  // namespace vl
