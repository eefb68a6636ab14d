// The fixture of the session tests against the test headset, and the means to run a session
// with a changed copy of the installed template.
#pragma once

#include <windows.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <algorithm>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "native/link/file_digest.h"
#include "native/link/names.h"
#include "native/link/text.h"
#include "native/session/session.h"
#include "tests/session/headset_session.h"

namespace vl {

class SessionHeadset : public testing::Test {
 protected:
  void SetUp() override {
    VL_REQUIRE_HEADSET();
    login_ = std::make_unique<HeadsetLogin>();
    settings_ = headsetSettings();
    settings_.port = freeUdpPort();
    scratch_ = std::filesystem::temp_directory_path() /
               ("vistrel-session-" + std::to_string(GetCurrentProcessId()));
    std::filesystem::remove_all(scratch_);
    std::filesystem::create_directories(scratch_);
  }
  void TearDown() override {
    if (!haveHeadset()) return;
    expectNoHeadsetFfmpeg();
    std::error_code ignored;
    std::filesystem::remove_all(scratch_, ignored);
  }

  std::unique_ptr<Session> start(const Settings& s) {
    auto session = std::make_unique<Session>(Settings(s));
    session->onEvent = [this](Event e) { log_.add(std::move(e)); };
    session->start();
    return session;
  }

  // Ended exactly once and last.
  void expectEndedLast() {
    const std::vector<Event> events = log_.events();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().type, Ended) << log_.describe();
    EXPECT_EQ(log_.count(Ended), 1);
  }

  void expectNoHeadsetFfmpeg() {
    std::string left;
    for (int i = 0; i < 50; ++i) {
      left = headsetFfmpegs();
      if (left.empty()) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ADD_FAILURE() << "ffmpeg left on the headset:\n" << left;
  }

  std::unique_ptr<HeadsetLogin> login_;
  Settings settings_;
  std::filesystem::path scratch_;
  EventLog log_;
};

// The template installed in `folder` with one passage replaced; empty when the passage is not
// there once.
inline std::string editedTemplate(const std::string& passage, const std::string& replacement,
                                  const std::filesystem::path& folder = exeDir()) {
  std::string text = readFile(folder / "stream.sh");
  const std::size_t at = text.find(passage);
  if (at == std::string::npos || text.find(passage, at + 1) != std::string::npos) return {};
  return text.replace(at, passage.size(), replacement);
}

// Sessions started while it lives (by programs in `folder`) read `text` as their template; the
// real one comes back after.
class TemplateVariant {
 public:
  explicit TemplateVariant(const std::string& text, const std::filesystem::path& folder = exeDir())
      : real_(folder / "stream.sh"), aside_(folder / "stream.sh.real") {
    std::filesystem::rename(real_, aside_);
    std::ofstream(real_, std::ios::binary) << text;
  }
  ~TemplateVariant() {
    std::error_code ignored;
    std::filesystem::remove(real_, ignored);
    std::filesystem::rename(aside_, real_, ignored);
  }
  TemplateVariant(const TemplateVariant&) = delete;
  TemplateVariant& operator=(const TemplateVariant&) = delete;

 private:
  std::filesystem::path real_;
  std::filesystem::path aside_;
};

// A folder of this test's own on the headset, empty and writable by steamos.
inline std::string headsetTestFolder(const std::string& name) {
  const std::string folder = "/tmp/" + name;
  headsetRoot("rm -rf " + folder + " && install -d -o steamos -g steamos " + folder);
  return folder;
}

// The session's ssh.exe, a child of this test program.
inline DWORD findSshChild() {
  const DWORD self = GetCurrentProcessId();
  DWORD found = 0;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL ok = Process32FirstW(snapshot, &entry); ok; ok = Process32NextW(snapshot, &entry)) {
    if (entry.th32ParentProcessID == self && _wcsicmp(entry.szExeFile, L"ssh.exe") == 0) found = entry.th32ProcessID;
  }
  CloseHandle(snapshot);
  return found;
}

// Linux processes, on the PC or the headset, whose command line contains `text` (the headset's
// processes are visible from the PC's /proc too); one line each.
inline std::string linuxProcessesMentioning(const std::string& text) {
  std::string found;
  std::error_code error;
  // Processes end while the folder is read: an entry that vanished is simply not listed.
  for (std::filesystem::directory_iterator entry(L"Z:\\proc", error), end; !error && entry != end;
       entry.increment(error)) {
    const std::wstring pid = entry->path().filename().wstring();
    if (pid.empty() || pid.find_first_not_of(L"0123456789") != std::wstring::npos) continue;
    std::ifstream in(entry->path() / L"cmdline", std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    std::string command = out.str();
    std::replace(command.begin(), command.end(), '\0', ' ');
    std::replace(command.begin(), command.end(), '\n', ' ');
    if (command.find(text) != std::string::npos) found += toUtf8(pid) + " " + command.substr(0, 200) + "\n";
  }
  return found;
}

}  // namespace vl
