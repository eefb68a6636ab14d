// The real Vistrel.exe against the test headset, driven as a user would: Stream, the preview,
// screenshots and local recordings through the save dialog and through verbs, a headset
// recording downloaded where the user chose, trusting the PC, the captures menu, closing while
// work is still running, the end of the Windows session while recording, and installing the
// headset app. The MP4s and the PNG stay in window-session/ for the ffprobe
// check after this test; pictures of the window go to VL_PICTURES_DIR.
#include <winsock2.h>
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "build_settings.h"
#include "launcher/exe_folder.h"
#include "tests/app/window_driver.h"
#include "native/app/control_id.h"
#include "native/link/names.h"
#include "native/link/settings_file.h"
#include "native/link/text.h"
#include "native/media/png_writer.h"
#include "native/session/capture_library.h"
#include "tests/app/status_line.h"
#include "tests/link/headset_access_bench.h"
#include "tests/session/headset_session.h"
#include "tests/session/session_headset_fixture.h"

namespace vl {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

testing::Environment* const winsock = testing::AddGlobalTestEnvironment(new WinsockEnvironment);

// COM for the PNG writer and the known folders.
class ComEnvironment : public testing::Environment {
 public:
  void SetUp() override { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
  void TearDown() override { CoUninitialize(); }
};
testing::Environment* const com = testing::AddGlobalTestEnvironment(new ComEnvironment);

bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  return test::waitFor(condition, static_cast<DWORD>(limit.count()));
}

fs::path knownFolder(REFKNOWNFOLDERID id) {
  PWSTR raw = nullptr;
  SHGetKnownFolderPath(id, KF_FLAG_CREATE, nullptr, &raw);
  const fs::path path = raw != nullptr ? raw : L"";
  CoTaskMemFree(raw);
  return path;
}

std::set<fs::path> filesIn(const fs::path& folder) {
  std::set<fs::path> found;
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(folder, ignored)) found.insert(entry.path());
  return found;
}

// The one file added to `folder` since `before` whose name is a capture name (not a partial
// one), waiting up to `limit`; empty when none came.
fs::path newCapture(const fs::path& folder, const std::set<fs::path>& before, std::chrono::milliseconds limit) {
  fs::path found;
  waitUntil(
      [&] {
        for (const fs::path& p : filesIn(folder))
          if (!before.count(p) && isCaptureName(toUtf8(p.filename().wstring()))) found = p;
        return !found.empty();
      },
      limit);
  return found;
}

// The MP4 the headset recorded since `before`; empty when none.
fs::path newHeadsetRecording(const std::set<fs::path>& before) {
  fs::path found;
  for (const fs::path& p : filesIn(headsetVideos()))
    if (!before.count(p) && p.extension() == L".mp4") found = p;
  EXPECT_FALSE(found.empty()) << "no new recording on the headset";
  return found;
}

// Into the test's output folder, out of the user's Videos (recordings under Wine are large).
void moveOut(const fs::path& from, const fs::path& to) {
  fs::copy_file(from, to, fs::copy_options::overwrite_existing);
  fs::remove(from);
}

// One running Vistrel.exe from the test program folder, with its main window.
class VistrelWindow {
 public:
  VistrelWindow() : program_(test::environmentFolder(L"VL_APP_PROGRAM_DIR") + L"Vistrel.exe", {},
                             test::environmentFolder(L"VL_APP_PROGRAM_DIR")) {
    window_ = program_.window(L"VistrelWindow");
  }

  HWND window() const { return window_; }
  // A visible top-level window of Vistrel's with that class (and title); null when none.
  HWND own(const wchar_t* className, const wchar_t* title = nullptr, DWORD timeoutMs = 0) const {
    return program_.window(className, title, timeoutMs);
  }
  DWORD waitExit(std::chrono::milliseconds limit) { return program_.waitExit(static_cast<DWORD>(limit.count())); }
  HANDLE process() const { return program_.handle(); }

  void command(int id) {
    PostMessageW(window_, WM_COMMAND, MAKEWPARAM(id, 0), reinterpret_cast<LPARAM>(test::findControl(window_, id)));
  }
  // A verb as a second launcher forwards it; true when the window took the request.
  bool verb(const std::wstring& verb) {
    return test::sendCopyData(window_, 0x564C4143, verb.c_str(),
                              static_cast<DWORD>((verb.size() + 1) * sizeof(wchar_t))) == 1;
  }
  bool statusShows(const std::wstring& text, std::chrono::milliseconds limit) {
    return waitUntil([&] { return test::statusLineShows(test::capture(window_), text); }, limit);
  }
  std::wstring buttonText(int id) { return test::windowText(test::findControl(window_, id)); }
  bool recordButtonSays(const wchar_t* text, std::chrono::milliseconds limit) {
    return waitUntil([&] { return buttonText(ControlId::Record) == text; }, limit);
  }

  // Returns once the window's thread has handled everything sent or posted to it before.
  void settle() {
    DWORD_PTR ignored = 0;
    SendMessageTimeoutW(window_, WM_NULL, 0, 0, SMTO_NORMAL, 10000, &ignored);
  }
  // The cursor inside the window, where the captures menu opens, so pictures show it whole.
  void cursorInside() {
    POINT inside{60, 120};
    ClientToScreen(window_, &inside);
    SetCursorPos(inside.x, inside.y);
  }
  // Headset Captures…: the menu window, or null when none came.
  HWND capturesMenu() {
    cursorInside();
    command(ControlId::HeadsetCaptures);
    return own(L"#32768", nullptr, 30000);
  }
  // Keys posted to the menu window choose from it (the first item is the newest capture) or
  // dismiss it; true once it has closed.
  static bool answerMenu(HWND menu, std::initializer_list<WPARAM> keys) {
    for (const WPARAM key : keys) {
      PostMessageW(menu, WM_KEYDOWN, key, 1);
      PostMessageW(menu, WM_KEYUP, key, 0xC0000001);
    }
    return waitUntil([&] { return !IsWindow(menu) || !IsWindowVisible(menu); }, 10s);
  }

  // Answers the save dialog with `path`, or cancels it when the path is empty; false when no
  // dialog came up. `proposed`: the name the dialog offered.
  bool save(const fs::path& path, std::wstring* proposed = nullptr) {
    const HWND dialog = own(L"#32770", L"Save", 10000);
    if (dialog == nullptr) return false;
    const HWND name = test::findControl(dialog, 0x480);
    if (name == nullptr) return false;
    if (proposed != nullptr) {
      // Asked of the control itself: another process's edit text is not its window caption.
      waitUntil(
          [&] {
            wchar_t text[1024] = {};
            SendMessageW(name, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(text));
            *proposed = text;
            return !proposed->empty();
          },
          2s);
    }
    if (path.empty()) {
      PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    } else {
      SendMessageW(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(path.c_str()));
      PostMessageW(dialog, WM_COMMAND, IDOK, 0);
    }
    return waitUntil([&] { return !IsWindow(dialog) || !IsWindowVisible(dialog); }, 10s);
  }

  // The window as a person sees it, into the pictures folder.
  void picture(const wchar_t* name) {
    test::savePicture(test::capture(window_), test::environmentFolder(L"VL_PICTURES_DIR") + name);
  }
  // The whole screen: a menu or a dialog is a window of its own over the main window.
  static void screenPicture(const wchar_t* name) {
    test::savePicture(test::capture(GetDesktopWindow()), test::environmentFolder(L"VL_PICTURES_DIR") + name);
  }

  // The preview's pixels as 0xRRGGBB, every third in each direction, from the window's picture
  // (which shows its children).
  std::vector<std::uint32_t> previewPixels() {
    const HWND child = FindWindowExW(window_, nullptr, L"VistrelPreview", nullptr);
    RECT area{};
    GetWindowRect(child, &area);
    MapWindowPoints(nullptr, window_, reinterpret_cast<POINT*>(&area), 2);
    const test::Picture all = test::capture(window_);
    std::vector<std::uint32_t> pixels;
    for (int y = std::max<LONG>(0, area.top); y < std::min<LONG>(all.height, area.bottom); y += 3)
      for (int x = std::max<LONG>(0, area.left); x < std::min<LONG>(all.width, area.right); x += 3)
        pixels.push_back(all.rgb(x, y));
    return pixels;
  }
  // The share of strongly coloured pixels: the test picture is mostly colour bars, the idle
  // preview black with grey text.
  double previewColourShare() {
    const std::vector<std::uint32_t> pixels = previewPixels();
    std::size_t coloured = 0;
    for (const std::uint32_t c : pixels) {
      const int r = c >> 16 & 0xFF, g = c >> 8 & 0xFF, b = c & 0xFF;
      coloured += std::max({r, g, b}) - std::min({r, g, b}) > 80;
    }
    return pixels.empty() ? 0 : double(coloured) / pixels.size();
  }

 private:
  test::RunningProgram program_;
  HWND window_ = nullptr;
};

// The newest capture on the headset, a few MiB, owned by steamos; gone with this object.
struct HeadsetCapture {
  const std::string name = "Vistrel-2030-01-01_00-00-00+0000-" + newGuidString() + ".mp4";
  const std::string remote = std::string(kVideoCaptureFolder) + "/" + name;
  HeadsetCapture() {
    headsetRoot("install -d -o steamos -g steamos " + std::string(kVideoCaptureFolder) + " && head -c 3500000 /dev/urandom > " +
                remote + " && chown steamos:steamos " + remote + " && touch -d '2030-01-01 00:00:00' " + remote);
  }
  ~HeadsetCapture() {
    try {
      headsetRoot("rm -f " + remote);
    } catch (const std::exception&) {
    }
  }
  HeadsetCapture(const HeadsetCapture&) = delete;
  HeadsetCapture& operator=(const HeadsetCapture&) = delete;
};

// A find in front of the headset's own that holds the captures listing from hold() to release()
// (at most 30 s), so a test can end the session before the list arrives.
class HeldCapturesListing {
 public:
  HeldCapturesListing() {
    headsetRoot("install -d " + std::string(kFolder) + " && cat > " + kFind + " <<'EOF'\n"
                "#!/bin/bash\n"
                "if [ \"$1\" = " + std::string(kVideoCaptureFolder) + " ]; then\n"
                "  for _ in $(seq 600); do [ -e " + kHold + " ] || break; sleep 0.05; done\n"
                "fi\n"
                "exec /usr/bin/find \"$@\"\n"
                "EOF\n"
                "chmod 755 " + kFind);
  }
  ~HeldCapturesListing() {
    try {
      headsetRoot("rm -rf " + std::string(kFind) + " " + kFolder);
    } catch (const std::exception&) {
    }
  }
  HeldCapturesListing(const HeldCapturesListing&) = delete;
  HeldCapturesListing& operator=(const HeldCapturesListing&) = delete;

  void hold() { headsetRoot("touch " + std::string(kHold)); }
  void release() { headsetRoot("rm -f " + std::string(kHold)); }

 private:
  static constexpr const char* kFind = "/usr/local/bin/find";
  static constexpr const char* kFolder = "/tmp/window_session_test";
  static constexpr const char* kHold = "/tmp/window_session_test/hold-listing";
};

class WindowSession : public testing::Test {
 protected:
  void SetUp() override {
    VL_REQUIRE_HEADSET();
    login_ = std::make_unique<HeadsetLogin>();
    settings_ = headsetSettings();
    settings_.port = freeUdpPort();
    out_ = test::exeFolder() + L"window-session";
    fs::create_directories(out_);
    videos_ = knownFolder(FOLDERID_Videos) / L"Vistrel";
    program_ = test::environmentFolder(L"VL_APP_PROGRAM_DIR");
  }
  void TearDown() override {
    if (haveHeadset()) {
      for (int i = 0; i < 50 && !ownFfmpegs().empty(); ++i) std::this_thread::sleep_for(100ms);
      EXPECT_EQ(ownFfmpegs(), "") << "ffmpeg left on the headset";
    }
  }
  // The headset's ffmpegs of this test's sessions: streaming to its UDP port or recording into
  // the capture folder (other tests' ffmpegs may run on the same headset meanwhile).
  std::string ownFfmpegs() {
    std::istringstream all(headsetFfmpegs());
    std::string own;
    for (std::string line; std::getline(all, line);) {
      if (line.find(":" + std::to_string(settings_.port)) != std::string::npos ||
          line.find("/Videos/Vistrel/") != std::string::npos) {
        own += line + "\n";
      }
    }
    return own;
  }
  // The settings the window starts from.
  void saveStartSettings() { saveSettings(settings_); }

  // A quick recording of the live stream (on this PC), then `end`, which leaves the program
  // gone; the one file added to the Videos folder, or empty when there is not exactly one.
  fs::path recordingEndedBy(const std::function<void(VistrelWindow&)>& end) {
    settings_.headset = false;
    saveStartSettings();
    VistrelWindow app;
    streamUntilLive(app);
    if (HasFatalFailure()) return {};
    const std::set<fs::path> before = filesIn(videos_);
    EXPECT_TRUE(app.verb(L"start-recording"));
    EXPECT_TRUE(waitUntil([&] { return app.buttonText(ControlId::Record) == L"Stop Recording"; }, 10s));
    std::this_thread::sleep_for(1500ms);
    end(app);
    std::vector<fs::path> added;
    for (const fs::path& p : filesIn(videos_))
      if (!before.count(p)) added.push_back(p);
    EXPECT_EQ(added.size(), 1u) << "only the final file, no partial one left";
    return added.size() == 1 ? added[0] : fs::path();
  }

  // Stream against the headset until the preview shows the test picture.
  void streamUntilLive(VistrelWindow& app) {
    ASSERT_NE(app.window(), nullptr);
    app.command(ControlId::Stream);
    EXPECT_TRUE(app.statusShows(L"Connecting to headset\u2026", 5s));
    ASSERT_TRUE(app.statusShows(L"Live preview \u00B7 Silent", 30s));
    ASSERT_TRUE(waitUntil([&] { return app.previewColourShare() > 0.2; }, 10s));
    // Decoded frames keep arriving: the moving test picture changes.
    const std::vector<std::uint32_t> earlier = app.previewPixels();
    EXPECT_TRUE(waitUntil([&] { return app.previewPixels() != earlier; }, 3s));
    EXPECT_EQ(app.buttonText(ControlId::Stream), L"End");
  }

  std::unique_ptr<HeadsetLogin> login_;
  Settings settings_;
  fs::path out_;
  fs::path videos_;
  fs::path program_;
};

TEST_F(WindowSession, StreamEndThenRecordThroughDialogAndVerb) {
  settings_.headset = false;
  saveStartSettings();
  VistrelWindow app;
  ASSERT_TRUE(app.statusShows(L"Ready to connect", 10s));
  EXPECT_FALSE(test::statusLineShows(test::capture(app.window()), L"Ready to record"));
  streamUntilLive(app);
  app.picture(L"session-live.png");
  app.command(ControlId::Stream);
  EXPECT_TRUE(app.statusShows(L"Disconnected", 30s)) << "after End";
  EXPECT_EQ(app.buttonText(ControlId::Stream), L"Stream");
  streamUntilLive(app);

  // A screenshot from the verb: Pictures\Vistrel, no dialog.
  const fs::path pictures = knownFolder(FOLDERID_Pictures) / L"Vistrel";
  const std::set<fs::path> picturesBefore = filesIn(pictures);
  ASSERT_TRUE(app.verb(L"screenshot"));
  const fs::path shot = newCapture(pictures, picturesBefore, 20s);
  ASSERT_FALSE(shot.empty());
  EXPECT_EQ(shot.extension(), L".png");
  EXPECT_TRUE(app.statusShows(L"Saved \u00B7 " + shot.filename().wstring(), 20s));
  EXPECT_GT(fs::file_size(shot), 10000u);

  // The Screenshot button asks where, proposing a PNG capture name.
  std::wstring proposedShot;
  const fs::path chosenShot = out_ / L"shot.png";
  fs::remove(chosenShot);
  app.command(ControlId::Screenshot);
  ASSERT_TRUE(app.save(chosenShot, &proposedShot));
  EXPECT_TRUE(isCaptureName(toUtf8(proposedShot))) << toUtf8(proposedShot);
  EXPECT_EQ(fs::path(proposedShot).extension(), L".png");
  EXPECT_TRUE(app.statusShows(L"Saved \u00B7 shot.png", 20s));
  EXPECT_GT(fs::file_size(chosenShot), 10000u);

  // A cancelled dialog changes nothing; it proposes a fresh capture name.
  std::wstring proposed;
  app.command(ControlId::Record);
  ASSERT_TRUE(app.save({}, &proposed));
  EXPECT_TRUE(isCaptureName(toUtf8(proposed))) << toUtf8(proposed);
  EXPECT_EQ(fs::path(proposed).extension(), L".mp4");
  EXPECT_TRUE(app.statusShows(L"Saved \u00B7 shot.png", 2s));
  EXPECT_EQ(app.buttonText(ControlId::Record), L"Record");

  // Through the save dialog, to the path typed there.
  const fs::path chosen = out_ / L"dialog.mp4";
  fs::remove(chosen);
  app.command(ControlId::Record);
  ASSERT_TRUE(app.save(chosen));
  ASSERT_TRUE(waitUntil([&] { return app.buttonText(ControlId::Record) == L"Stop Recording"; }, 10s));
  std::this_thread::sleep_for(1500ms);
  app.picture(L"session-recording.png");
  app.command(ControlId::Record);
  EXPECT_TRUE(app.statusShows(L"Saved \u00B7 dialog.mp4", 20s));
  EXPECT_GT(fs::file_size(chosen), 10000u);

  // Through the verb: Videos\Vistrel under a fresh capture name, no dialog.
  const std::set<fs::path> before = filesIn(videos_);
  ASSERT_TRUE(app.verb(L"start-recording"));
  ASSERT_TRUE(waitUntil([&] { return app.buttonText(ControlId::Record) == L"Stop Recording"; }, 10s));
  EXPECT_EQ(app.own(L"#32770", L"Save"), nullptr);
  std::this_thread::sleep_for(1500ms);
  ASSERT_TRUE(app.verb(L"stop-recording"));
  const fs::path quick = newCapture(videos_, before, 20s);
  ASSERT_FALSE(quick.empty());
  EXPECT_EQ(quick.extension(), L".mp4");
  EXPECT_TRUE(app.statusShows(L"Saved \u00B7 " + quick.filename().wstring(), 20s));
  moveOut(quick, out_ / L"verb.mp4");

  app.command(ControlId::Stream);
  EXPECT_TRUE(waitUntil([&] { return app.buttonText(ControlId::Stream) == L"Stream"; }, 30s));
  PostMessageW(app.window(), WM_CLOSE, 0, 0);
  EXPECT_EQ(app.waitExit(20s), 0u);
}

TEST_F(WindowSession, ClosingWhileConnectedEndsTheSessionFirst) {
  settings_.headset = false;
  saveStartSettings();
  VistrelWindow app;
  streamUntilLive(app);
  // The window stays while the session ends, then goes by itself.
  SendMessageW(app.window(), WM_CLOSE, 0, 0);
  EXPECT_TRUE(IsWindow(app.window()));
  EXPECT_EQ(app.waitExit(30s), 0u);
  EXPECT_EQ(ownFfmpegs(), "");
}

TEST_F(WindowSession, RecordingOnlyHeadsetRecordingDownloadsToTheChosenPath) {
  settings_.recordingOnly = true;
  settings_.headset = true;
  saveStartSettings();
  VistrelWindow app;
  ASSERT_NE(app.window(), nullptr);
  ASSERT_TRUE(app.statusShows(L"Ready to connect", 10s));
  app.command(ControlId::Stream);
  ASSERT_TRUE(app.statusShows(L"Ready to record", 30s));

  const fs::path chosen = out_ / L"headset.mp4";
  fs::remove(chosen);
  const std::set<fs::path> before = filesIn(headsetVideos());
  app.command(ControlId::Record);
  ASSERT_TRUE(app.save(chosen));
  // The headset's confirmation turns the recording on.
  ASSERT_TRUE(waitUntil([&] { return app.buttonText(ControlId::Record) == L"Stop Recording"; }, 20s));
  std::this_thread::sleep_for(2500ms);
  app.picture(L"session-headset-recording.png");
  app.command(ControlId::Record);
  ASSERT_TRUE(app.statusShows(L"Saved \u00B7 headset.mp4", 40s));
  EXPECT_EQ(slurp(chosen), slurp(newHeadsetRecording(before)));

  // A verb starts a recording while the save dialog is open; the dialog's answer then starts
  // nothing more, so the headset's capture is the one the window waits for and downloads.
  const fs::path unused = out_ / L"while-dialog.mp4";
  fs::remove(unused);
  const std::set<fs::path> quickBefore = filesIn(videos_);
  const std::set<fs::path> headsetBefore = filesIn(headsetVideos());
  app.command(ControlId::Record);
  ASSERT_NE(app.own(L"#32770", L"Save", 10000), nullptr);
  ASSERT_TRUE(app.verb(L"start-recording"));
  ASSERT_TRUE(waitUntil([&] { return app.buttonText(ControlId::Record) == L"Stop Recording"; }, 20s));
  ASSERT_TRUE(app.save(unused));
  std::this_thread::sleep_for(2000ms);
  ASSERT_TRUE(app.verb(L"stop-recording"));
  const fs::path quick = newCapture(videos_, quickBefore, 40s);
  ASSERT_FALSE(quick.empty());
  EXPECT_TRUE(app.statusShows(L"Saved \u00B7 " + quick.filename().wstring(), 20s));
  std::vector<fs::path> recorded;
  for (const fs::path& p : filesIn(headsetVideos()))
    if (!headsetBefore.count(p) && p.extension() == L".mp4") recorded.push_back(p);
  ASSERT_EQ(recorded.size(), 1u) << "one RECORD only";
  EXPECT_EQ(slurp(quick), slurp(recorded[0]));
  fs::remove(quick);
  EXPECT_FALSE(fs::exists(unused));

  PostMessageW(app.window(), WM_CLOSE, 0, 0);
  EXPECT_EQ(app.waitExit(30s), 0u);
}

TEST_F(WindowSession, UnansweredHeadsetRecordingIsReleasedWhenTheSessionEnds) {
  // A headset script that never answers RECORD: the request stays pending until End.
  const std::string variant = editedTemplate("      \"RECORD \"*) start_record \"${line#RECORD }\" ;;\n",
                                             "      \"RECORD \"*) ;;\n", program_);
  ASSERT_FALSE(variant.empty()) << "the template no longer reads RECORD as this test expects";
  TemplateVariant installed(variant, program_);
  settings_.recordingOnly = true;
  saveStartSettings();
  VistrelWindow app;
  ASSERT_NE(app.window(), nullptr);
  app.command(ControlId::Stream);
  ASSERT_TRUE(app.statusShows(L"Ready to record", 30s));
  app.command(ControlId::Record);
  ASSERT_TRUE(app.save(out_ / L"unanswered.mp4"));
  EXPECT_TRUE(app.statusShows(L"Starting headset recording\u2026", 10s));
  app.command(ControlId::Stream);
  EXPECT_TRUE(app.statusShows(L"The headset did not answer the recording request before the session ended. "
                              L"A recording may remain on the headset.",
                              30s));
  EXPECT_TRUE(waitUntil([&] { return IsWindowEnabled(test::findControl(app.window(), ControlId::Stream)) != 0; }, 5s));
  EXPECT_EQ(app.buttonText(ControlId::Record), L"Record");
  PostMessageW(app.window(), WM_CLOSE, 0, 0);
  EXPECT_EQ(app.waitExit(20s), 0u);
}

TEST_F(WindowSession, ClosingWhileRecordingKeepsTheRecording) {
  const fs::path file = recordingEndedBy([](VistrelWindow& app) {
    PostMessageW(app.window(), WM_CLOSE, 0, 0);
    EXPECT_EQ(app.waitExit(30s), 0u);
  });
  ASSERT_FALSE(file.empty());
  EXPECT_EQ(file.extension(), L".mp4");
  moveOut(file, out_ / L"closed.mp4");
}

// Windows ends the process soon after WM_ENDSESSION returns (here at once): by then the
// recording is finished and the session has ended on the headset.
TEST_F(WindowSession, EndOfTheWindowsSessionWhileRecordingFinishesBothFirst) {
  const fs::path file = recordingEndedBy([](VistrelWindow& app) {
    DWORD_PTR answer = 0;
    EXPECT_NE(SendMessageTimeoutW(app.window(), WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_NORMAL, 60000, &answer), 0);
    EXPECT_EQ(answer, static_cast<DWORD_PTR>(TRUE));
    EXPECT_NE(SendMessageTimeoutW(app.window(), WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_NORMAL, 60000, &answer), 0);
    TerminateProcess(app.process(), 1);
    EXPECT_EQ(app.waitExit(10s), 1u);
  });
  EXPECT_EQ(ownFfmpegs(), "");
  ASSERT_FALSE(file.empty());
  EXPECT_FALSE(file.filename().wstring().ends_with(L".partial.mp4")) << file.string();
  moveOut(file, out_ / L"ended.mp4");
}

// A recording whose writes fail (a full disk) ends alone: the live picture goes on, Record
// reads "Record" again and the status line tells what became of the file.
TEST_F(WindowSession, FailedRecordingWriteEndsOnlyTheRecording) {
  settings_.headset = false;
  saveStartSettings();
  SetEnvironmentVariableW(L"VL_SINK_WRITER_FAIL", L"writevideo");
  VistrelWindow app;
  SetEnvironmentVariableW(L"VL_SINK_WRITER_FAIL", nullptr);
  streamUntilLive(app);
  const std::set<fs::path> before = filesIn(videos_);
  ASSERT_TRUE(app.verb(L"start-recording"));
  const fs::path saved = newCapture(videos_, before, 10s);
  ASSERT_FALSE(saved.empty()) << "the ended recording was not moved to its name";
  EXPECT_TRUE(app.recordButtonSays(L"Record", 5s));
  EXPECT_TRUE(app.statusShows(L"Recording stopped: Write recording video (0x80004005). What was recorded until "
                              L"then is saved as " + saved.filename().wstring(), 5s));
  const std::vector<std::uint32_t> earlier = app.previewPixels();
  EXPECT_TRUE(waitUntil([&] { return app.previewPixels() != earlier; }, 3s)) << "the picture stopped";
  app.picture(L"session-record-failed.png");
  EXPECT_EQ(app.buttonText(ControlId::Stream), L"End");
  fs::remove(saved);
  app.command(ControlId::Stream);
  EXPECT_TRUE(waitUntil([&] { return app.buttonText(ControlId::Stream) == L"Stream"; }, 30s));
  PostMessageW(app.window(), WM_CLOSE, 0, 0);
  EXPECT_EQ(app.waitExit(20s), 0u);
}

// Fills the drive of `folder` to the last byte while it lives.
class DriveFiller {
 public:
  explicit DriveFiller(const fs::path& folder) : path_(folder / L"filler.bin") {
    HANDLE file = CreateFileW(path_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    const std::vector<char> block(1 << 20, 'f');
    for (DWORD size = 1 << 20; file != INVALID_HANDLE_VALUE && size > 0; size /= 2) {
      DWORD written = 0;
      while (WriteFile(file, block.data(), size, &written, nullptr) && written == size) {
      }
    }
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  }
  ~DriveFiller() {
    std::error_code ignored;
    fs::remove(path_, ignored);
  }
  DriveFiller(const DriveFiller&) = delete;
  DriveFiller& operator=(const DriveFiller&) = delete;

 private:
  fs::path path_;
};

// A screenshot that cannot be written (its drive is full) beside a headset recording changes
// nothing of the recording, which goes on and is downloaded where it was asked to go; once no
// recording hides it, the notice says what failed, where and why.
TEST_F(WindowSession, FailedScreenshotChangesNothingButItsNotice) {
  wchar_t variable[1024] = {};
  const DWORD length = GetEnvironmentVariableW(L"VL_FULL_DRIVE", variable, 1024);
  if (length == 0 || length >= 1024 || !fs::is_directory(variable)) {
    GTEST_SKIP() << "no small drive to fill (VL_FULL_DRIVE)";
  }
  const fs::path drive = fs::path(variable).make_preferred();
  const fs::path shot = drive / L"shot.png";
  // What the failed saves leave beside their destination goes with the test.
  struct PartialsRemoval {
    fs::path drive;
    ~PartialsRemoval() {
      for (const fs::path& p : filesIn(drive))
        if (p.filename().wstring().starts_with(L"shot.png.")) fs::remove(p);
    }
  } partials{drive};
  settings_.headset = true;
  saveStartSettings();
  VistrelWindow app;
  streamUntilLive(app);
  if (HasFatalFailure()) return;

  const fs::path chosen = out_ / L"beside-screenshot.mp4";
  fs::remove(chosen);
  const std::set<fs::path> before = filesIn(headsetVideos());
  app.command(ControlId::Record);
  ASSERT_TRUE(app.save(chosen));
  ASSERT_TRUE(app.recordButtonSays(L"Stop Recording", 20s)) << "the headset never confirmed";
  {
    const DriveFiller full(drive);
    app.command(ControlId::Screenshot);
    ASSERT_TRUE(app.save(shot));
    // The task has failed once a verb sent after it finds the window ready again.
    std::this_thread::sleep_for(1500ms);
    app.settle();
    app.picture(L"session-screenshot-failed-recording.png");
    EXPECT_FALSE(fs::exists(shot));
  }
  EXPECT_EQ(app.buttonText(ControlId::Record), L"Stop Recording");
  EXPECT_TRUE(IsWindowEnabled(test::findControl(app.window(), ControlId::Record)));
  app.command(ControlId::Record);
  ASSERT_TRUE(app.statusShows(L"Saved \u00B7 beside-screenshot.mp4", 40s));
  EXPECT_EQ(slurp(chosen), slurp(newHeadsetRecording(before)));

  {
    const DriveFiller full(drive);
    app.command(ControlId::Screenshot);
    ASSERT_TRUE(app.save(shot));
    EXPECT_TRUE(app.statusShows(L"The screenshot could not be saved to " + shot.wstring() +
                                    L": the drive that holds " + drive.wstring() + L" is full.",
                                10s));
    app.picture(L"session-screenshot-failed.png");
  }
  app.command(ControlId::Stream);
  EXPECT_TRUE(waitUntil([&] { return app.buttonText(ControlId::Stream) == L"Stream"; }, 30s));
  PostMessageW(app.window(), WM_CLOSE, 0, 0);
  EXPECT_EQ(app.waitExit(20s), 0u);
}

TEST_F(WindowSession, TrustThenCapturesMenuDownloadThatClosingWaitsFor) {
  const HeadsetCapture capture;
  saveStartSettings();
  VistrelWindow app;
  ASSERT_NE(app.window(), nullptr);
  ASSERT_TRUE(app.statusShows(L"Ready to connect", 10s));
  const fs::path chosen = out_ / L"menu.mp4";
  fs::remove(chosen);

  // Trusting this PC asks first; the bench's key is already authorised, so nothing changes there.
  const std::string keys = headsetRoot("cat /home/steamos/.ssh/authorized_keys");
  app.command(ControlId::TrustPc);
  const HWND question = app.own(L"#32770", L"Trust this PC", 10000);
  ASSERT_NE(question, nullptr);
  PostMessageW(question, WM_COMMAND, IDYES, 0);
  EXPECT_TRUE(app.statusShows(L"This PC is trusted by your headset.", 30s));
  EXPECT_EQ(headsetRoot("cat /home/steamos/.ssh/authorized_keys"), keys);

  const HWND menu = app.capturesMenu();
  ASSERT_NE(menu, nullptr);
  VistrelWindow::screenPicture(L"session-captures-menu.png");
  ASSERT_TRUE(VistrelWindow::answerMenu(menu, {VK_DOWN, VK_RETURN}));
  ASSERT_TRUE(app.save(chosen));
  // Closing at once: the window stays until the download has finished and been verified.
  PostMessageW(app.window(), WM_CLOSE, 0, 0);
  EXPECT_EQ(app.waitExit(60s), 0u);
  EXPECT_EQ(slurp(chosen), slurp(test::headsetHome() / L"Videos" / L"Vistrel" / fromUtf8(capture.name)));
}

// The captures menu and its save dialog are modal: a recording that a verb starts while either
// is open goes on, and the choice made afterwards downloads nothing. An End while the list is
// read leaves "Finishing save…" only until the menu is dismissed.
TEST_F(WindowSession, CapturesMenuGivesWayToWhatStartedWhileItWasOpen) {
  const HeadsetCapture capture;
  HeldCapturesListing listing;
  settings_.headset = false;
  saveStartSettings();
  VistrelWindow app;
  streamUntilLive(app);
  const auto recordingShown = [&] {
    return waitUntil(
        [&] {
          const test::Picture shown = test::capture(app.window());
          for (int second = 0; second < 60; ++second) {
            const std::wstring clock = (second < 10 ? L"0:0" : L"0:") + std::to_wstring(second);
            if (test::statusLineShows(shown, L"\u25CF Recording  " + clock + L"  \u00B7  This PC")) return true;
          }
          return false;
        },
        5s);
  };
  // The recording the verb started goes on to its own file; nothing arrived at `unused`.
  const auto stopsNormally = [&](const std::set<fs::path>& before, const fs::path& unused) {
    EXPECT_EQ(app.buttonText(ControlId::Record), L"Stop Recording");
    EXPECT_TRUE(recordingShown());
    ASSERT_TRUE(app.verb(L"stop-recording"));
    const fs::path saved = newCapture(videos_, before, 20s);
    ASSERT_FALSE(saved.empty());
    EXPECT_TRUE(app.statusShows(L"Saved \u00B7 " + saved.filename().wstring(), 20s));
    EXPECT_GT(fs::file_size(saved), 0u);
    fs::remove(saved);
    EXPECT_FALSE(fs::exists(unused));
  };

  // While the menu is open: its choice then asks for no destination.
  const fs::path afterMenu = out_ / L"captures-after-menu.mp4";
  fs::remove(afterMenu);
  std::set<fs::path> before = filesIn(videos_);
  HWND menu = app.capturesMenu();
  ASSERT_NE(menu, nullptr);
  ASSERT_TRUE(app.verb(L"start-recording"));
  ASSERT_TRUE(app.recordButtonSays(L"Stop Recording", 10s));
  EXPECT_TRUE(recordingShown());
  VistrelWindow::screenPicture(L"session-captures-menu-recording.png");
  ASSERT_TRUE(VistrelWindow::answerMenu(menu, {VK_DOWN, VK_RETURN}));
  app.settle();
  EXPECT_TRUE(IsWindowEnabled(app.window()));
  if (app.own(L"#32770", L"Save", 0) != nullptr) {
    ADD_FAILURE() << "the captures menu asked where to save while a recording ran";
    app.save(afterMenu);
    app.settle();
  }
  stopsNormally(before, afterMenu);

  // While its save dialog is open: the confirmed path then receives nothing.
  const fs::path afterDialog = out_ / L"captures-after-dialog.mp4";
  fs::remove(afterDialog);
  before = filesIn(videos_);
  menu = app.capturesMenu();
  ASSERT_NE(menu, nullptr);
  ASSERT_TRUE(VistrelWindow::answerMenu(menu, {VK_DOWN, VK_RETURN}));
  ASSERT_NE(app.own(L"#32770", L"Save", 10000), nullptr);
  ASSERT_TRUE(app.verb(L"start-recording"));
  ASSERT_TRUE(app.recordButtonSays(L"Stop Recording", 10s));
  ASSERT_TRUE(app.save(afterDialog));
  app.settle();
  stopsNormally(before, afterDialog);

  // End while the list is read: the session's end waits for it, and dismissing the menu that
  // then opens leaves the window's own state.
  listing.hold();
  app.cursorInside();
  app.command(ControlId::HeadsetCaptures);
  app.command(ControlId::Stream);
  EXPECT_TRUE(app.statusShows(L"Finishing save\u2026", 30s));
  listing.release();
  menu = app.own(L"#32768", nullptr, 30000);
  ASSERT_NE(menu, nullptr);
  ASSERT_TRUE(VistrelWindow::answerMenu(menu, {VK_ESCAPE}));
  EXPECT_TRUE(app.statusShows(L"Disconnected", 5s));
  app.picture(L"session-captures-menu-after-end.png");
  EXPECT_EQ(app.buttonText(ControlId::Stream), L"Stream");
  EXPECT_TRUE(IsWindowEnabled(test::findControl(app.window(), ControlId::Stream)));

  PostMessageW(app.window(), WM_CLOSE, 0, 0);
  EXPECT_EQ(app.waitExit(20s), 0u);
}

// The box a message box of Vistrel's shows with that caption, its text, and closes it with OK;
// empty when no box came within `limit`.
std::wstring answerBox(VistrelWindow& app, const wchar_t* caption, std::chrono::milliseconds limit,
                       const wchar_t* picture) {
  const HWND box = app.own(L"#32770", caption, static_cast<DWORD>(limit.count()));
  if (box == nullptr) return {};
  VistrelWindow::screenPicture(picture);
  wchar_t text[2048] = {};
  SendMessageW(GetDlgItem(box, 0xFFFF), WM_GETTEXT, 2048, reinterpret_cast<LPARAM>(text));
  PostMessageW(box, WM_COMMAND, IDOK, 0);
  waitUntil([&] { return !IsWindow(box) || !IsWindowVisible(box); }, 10s);
  return text;
}

TEST_F(WindowSession, InstallAppOnTheHeadsetThenAFailedInstall) {
  // The headset's flatpak stand-in serves from these files; its calls go to its log.
  const fs::path config = test::wine(test::env("VL_HEADSET_ETC") + "/vistrel/flatpak");
  const fs::path log = test::wine(test::env("VL_HEADSET_DIR") + "/log/flatpak.log");
  const fs::path launcher =
      test::wine(test::env("VL_HEADSET_HOME") + "/.local/share/flatpak/exports/share/applications/" + test::kApp + ".desktop");
  const std::string repo = build::kFlatpakRepoUrl;
  const auto cleanHeadset = [] { headsetRoot("rm -rf ~steamos/.local /var/lib/flatpak/* /run/user/1000; true"); };
  cleanHeadset();
  test::writeText(test::wine(test::env("VL_HEADSET_ETC") + "/os-release"),
                  "NAME=\"SteamOS\"\nID=steamos\nID_LIKE=arch\nVARIANT_ID=vr\n");
  test::writeText(config / "repofiles", std::string(build::kFlatpakRepoFileUrl) + " " + repo + "\n" +
                                            build::kFlathubRepoFileUrl + " https://dl.flathub.org/repo/\n");
  test::writeText(config / "apps", repo + " " + test::kApp + "\n");
  test::writeText(config / "flatpak.env", "VL_FAKE_FLATPAK_INSTALL_SECONDS=3\n");  // time to see it run
  test::writeText(log, "");
  saveStartSettings();
  VistrelWindow app;
  ASSERT_NE(app.window(), nullptr);
  ASSERT_TRUE(app.statusShows(L"Ready to connect", 10s));
  const HWND install = test::findControl(app.window(), ControlId::InstallApp);
  const HWND stream = test::findControl(app.window(), ControlId::Stream);
  ASSERT_NE(install, nullptr);
  const auto idleAgain = [&] {
    return waitUntil([&] { return app.buttonText(ControlId::InstallApp) == L"Install App on Steam Frame" &&
                                  IsWindowEnabled(install) && IsWindowEnabled(stream); },
                     5s);
  };

  // While the installer runs the window says so and takes no other job.
  app.command(ControlId::InstallApp);
  ASSERT_TRUE(waitUntil([&] { return app.buttonText(ControlId::InstallApp) == L"Installing\u2026"; }, 5s));
  EXPECT_FALSE(IsWindowEnabled(install));
  EXPECT_FALSE(IsWindowEnabled(stream));
  EXPECT_TRUE(app.statusShows(L"Installing on Steam Frame\u2026 Runtime downloads may take several minutes.", 2s));
  app.picture(L"session-installing.png");
  const std::wstring report = answerBox(app, L"Vistrel is ready on your headset", 60s, L"session-installed.png");
  EXPECT_EQ(toUtf8(report), test::kInstalled);
  EXPECT_TRUE(idleAgain());
  EXPECT_TRUE(app.statusShows(fromUtf8(test::kInstalled), 5s));
  EXPECT_TRUE(fs::is_regular_file(launcher));
  EXPECT_NE(test::readText(log).find("steamos: install --user --noninteractive --assumeyes vistrel " + test::kApp +
                                     "//stable\n"),
            std::string::npos)
      << test::readText(log);

  // A repository that serves nothing: an error box naming what failed, and the window is idle again.
  cleanHeadset();
  test::writeText(config / "apps", "");
  test::writeText(config / "flatpak.env", "");
  app.command(ControlId::InstallApp);
  // The new job's status, not the last install's result, is what the status line shows.
  EXPECT_TRUE(app.statusShows(L"Installing on Steam Frame\u2026 Runtime downloads may take several minutes.", 1s));
  const std::wstring failure =
      answerBox(app, L"Could not install Vistrel on the headset", 60s, L"session-install-failed.png");
  EXPECT_NE(failure.find(fromUtf8("Nothing matches " + test::kApp + "//stable in remote vistrel")), std::wstring::npos)
      << toUtf8(failure);
  EXPECT_TRUE(idleAgain());
  EXPECT_FALSE(fs::exists(launcher));

  PostMessageW(app.window(), WM_CLOSE, 0, 0);
  EXPECT_EQ(app.waitExit(20s), 0u);
  cleanHeadset();
}

}  // namespace
}  // namespace vl
