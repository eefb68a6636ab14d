#include "native/link/process.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/unique_handle.h"
#include "native/link/text.h"
#include "tests/link/child_path.h"

namespace {

using vl::Process;

// Reads until end of file (or a failed read) and returns everything read.
std::string readToEnd(HANDLE pipe) {
  std::string all;
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(pipe, buffer, sizeof(buffer), &got, nullptr) && got > 0) {
    all.append(buffer, got);
  }
  return all;
}

// True when every writer of the pipe has gone: a peek then fails with a broken pipe.
bool pipeEnded(HANDLE pipe) {
  DWORD waiting = 0;
  return !PeekNamedPipe(pipe, nullptr, 0, nullptr, &waiting, nullptr) &&
         GetLastError() == ERROR_BROKEN_PIPE;
}

// Wine signals an ended process a moment before it releases the child's handles; an ended
// output pipe shows that they are gone.
bool waitPipeEnded(HANDLE pipe) {
  for (int i = 0; i < 500 && !pipeEnded(pipe); ++i) {
    Sleep(10);
  }
  return pipeEnded(pipe);
}

// The first line of the pipe as a process id (0 when there is none).
DWORD readPid(HANDLE pipe) {
  std::string line;
  char c = 0;
  DWORD n = 0;
  while (ReadFile(pipe, &c, 1, &n, nullptr) && n == 1 && c != '\n') {
    line += c;
  }
  return line.empty() ? 0 : static_cast<DWORD>(std::stoul(line));
}

std::vector<std::wstring> child(std::initializer_list<std::wstring> args) {
  std::vector<std::wstring> all{linkChildPath()};
  all.insert(all.end(), args);
  return all;
}

TEST(Process, NeverStartedIsEmpty) {
  Process p;
  EXPECT_EQ(p.exitCode(), 1u);
  EXPECT_TRUE(p.wait(0));
  EXPECT_FALSE(p.write("PING\n"));
  p.kill();
  EXPECT_EQ(p.processHandle(), nullptr);
}

TEST(Process, PassesExitCodes) {
  for (DWORD code : {0u, 1u, 7u, 255u, 3000u}) {
    Process p;
    p.start(child({L"exit", std::to_wstring(code)}));
    ASSERT_TRUE(p.wait(20000));
    EXPECT_EQ(p.exitCode(), code);
  }
}

TEST(Process, RunningChildReportsStillActiveAndKillEndsIt) {
  Process p;
  p.start(child({L"sleep"}));
  EXPECT_FALSE(p.wait(100));
  EXPECT_EQ(p.exitCode(), static_cast<DWORD>(STILL_ACTIVE));
  p.kill();
  ASSERT_TRUE(p.wait(10000));
  EXPECT_EQ(p.exitCode(), 1u);
  EXPECT_EQ(readToEnd(p.outputPipe), "");
}

TEST(Process, MissingProgramFailsToLaunch) {
  const std::wstring missing = L"C:\\no such folder\\missing-tool.exe";
  auto p = std::make_unique<Process>();
  try {
    p->start({missing, L"x"});
    FAIL() << "start did not throw";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(),
                 "Cannot launch C:\\no such folder\\missing-tool.exe. Install Windows OpenSSH Client or "
                 "Android Platform-Tools as appropriate.");
  }
  EXPECT_EQ(p->exitCode(), 1u);
  p.reset();
}

TEST(Process, ArgumentsArriveWhole) {
  const std::vector<std::wstring> args = {
      L"plain",        L"two words",        L"",
      L"say \"hi\"",   L"trailing\\",       L"C:\\path with blanks\\",
      L"a\\\\\"b",     L"\\\\server\\share", L"tab\there",
      L"caf\u00e9 \U0001F600", L"\"",       L"\\"};
  std::vector<std::wstring> full = child({L"args"});
  full.insert(full.end(), args.begin(), args.end());
  Process p;
  p.start(full);
  std::string got = readToEnd(p.outputPipe);
  ASSERT_TRUE(p.wait(20000));
  std::string expected;
  for (const auto& a : args) {
    expected += vl::toUtf8(a);
    expected += '\0';
  }
  EXPECT_EQ(got, expected);
}

TEST(Process, OutputAndErrorArriveOnTheirPipesThenEndOfFile) {
  Process p;
  p.start(child({L"print", L"hello\nworld"}));
  // Both ends stay open on our side; end of file comes from the child's exit alone.
  EXPECT_EQ(readToEnd(p.outputPipe), "hello\nworld");
  EXPECT_EQ(readToEnd(p.errorPipe), "hello\nworld");
  ASSERT_TRUE(p.wait(20000));
  EXPECT_TRUE(pipeEnded(p.outputPipe));
  EXPECT_EQ(p.exitCode(), 0u);
}

TEST(Process, WritesReachTheChildAndFailAfterItEnded) {
  Process p;
  p.start(child({L"echo"}));
  EXPECT_TRUE(p.write("PING\n"));
  EXPECT_TRUE(p.write("second line\n"));
  std::string got;
  char buffer[256];
  DWORD n = 0;
  while (got.size() < 17 && ReadFile(p.outputPipe, buffer, sizeof(buffer), &n, nullptr) && n > 0) {
    got.append(buffer, n);
  }
  EXPECT_EQ(got, "PING\nsecond line\n");
  p.kill();
  ASSERT_TRUE(p.wait(10000));
  ASSERT_TRUE(waitPipeEnded(p.outputPipe));
  EXPECT_FALSE(p.write("PING\n"));
}

TEST(Process, WriteAfterNormalExitReturnsFalse) {
  for (int round = 0; round < 3; ++round) {
  Process p;
  p.start(child({L"exit", L"0"}));
  ASSERT_TRUE(p.wait(20000));
  EXPECT_EQ(p.exitCode(), 0u);
  ASSERT_TRUE(waitPipeEnded(p.outputPipe));
  EXPECT_FALSE(p.write("PING\n"));
  }
}

TEST(Process, KillEndsTheGrandchildAndItsHoldOnThePipe) {
  Process p;
  p.start(child({L"grandchild"}));
  const DWORD pid = readPid(p.outputPipe);
  ASSERT_NE(pid, 0u);
  ASSERT_TRUE(p.wait(20000));
  EXPECT_EQ(p.exitCode(), 0u);

  vl::UniqueHandle grandchild(OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
  ASSERT_TRUE(grandchild.valid()) << GetLastError();
  // The grandchild inherited the output pipe, so it has not ended although the child has.
  EXPECT_EQ(WaitForSingleObject(grandchild.get(), 200), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_FALSE(pipeEnded(p.outputPipe));

  p.kill();
  EXPECT_EQ(WaitForSingleObject(grandchild.get(), 10000), static_cast<DWORD>(WAIT_OBJECT_0));
  EXPECT_EQ(readToEnd(p.outputPipe), "");
  EXPECT_TRUE(pipeEnded(p.outputPipe));
}

TEST(Process, DestructorEndsTheWholeTree) {
  vl::UniqueHandle grandchild;
  {
    Process p;
    p.start(child({L"grandchild"}));
    grandchild.reset(OpenProcess(SYNCHRONIZE, FALSE, readPid(p.outputPipe)));
    ASSERT_TRUE(grandchild.valid()) << GetLastError();
    ASSERT_TRUE(p.wait(20000));
    EXPECT_EQ(WaitForSingleObject(grandchild.get(), 100), static_cast<DWORD>(WAIT_TIMEOUT));
  }
  EXPECT_EQ(WaitForSingleObject(grandchild.get(), 10000), static_cast<DWORD>(WAIT_OBJECT_0));
}

TEST(Process, OtherInheritableHandlesStayWithUs) {
  // A pipe whose write end is inheritable, as another child's pipe is while it starts.
  SECURITY_ATTRIBUTES inheritable{sizeof(inheritable), nullptr, TRUE};
  vl::UniqueHandle readEnd, writeEnd;
  ASSERT_TRUE(CreatePipe(readEnd.put(), writeEnd.put(), &inheritable, 0));
  Process p;
  p.start(child({L"sleep"}));
  writeEnd.reset();
  // Had the child inherited the write end, the pipe would stay open while it sleeps.
  EXPECT_TRUE(pipeEnded(readEnd.get()));
  EXPECT_FALSE(p.wait(0));
}

TEST(Process, ChildrenStartedTogetherDoNotShareTheirPipes) {
  // While one start holds its child's inheritable ends, another thread starts long-lived
  // children; none of them may keep the first child's output open.
  std::atomic<bool> stop{false};
  std::thread sleepers([&] {
    std::vector<std::unique_ptr<Process>> kept;
    while (!stop && kept.size() < 30) {
      kept.push_back(std::make_unique<Process>());
      kept.back()->start(child({L"sleep"}));
    }
    while (!stop) {
      Sleep(10);
    }
  });
  int stuck = 0;
  for (int i = 0; i < 15; ++i) {
    Process p;
    p.start(child({L"exit", L"0"}));
    ASSERT_TRUE(p.wait(20000));
    for (int wait = 0; wait < 100 && !pipeEnded(p.outputPipe); ++wait) {
      Sleep(10);
    }
    if (!pipeEnded(p.outputPipe)) {
      ++stuck;
    }
  }
  stop = true;
  sleepers.join();
  EXPECT_EQ(stuck, 0);
}

}  // namespace
