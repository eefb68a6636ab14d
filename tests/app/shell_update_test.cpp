// App::updateShell in this process, with this thread as the App's user-interface thread: the
// window icons read back with WM_GETICON (which answers only inside the process), and the
// taskbar and jump-list calls as the shell stand-in records them.
#include <gtest/gtest.h>
#include <objbase.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/icon_pixels.h"
#include "native/app/app.h"
#include "native/app/gdiplus_api.h"
#include "native/link/text.h"

namespace {

using vl::test::iconPixels;
using vl::test::IconPixels;

// Opaque colours as 0xAARRGGBB. Green marks live and red marks recording; blue fills the
// application icon, so a blue pixel means that no dot covers it.
constexpr uint32_t kGreen = 0xFF28B493;
constexpr uint32_t kRed = 0xFFE53935;
constexpr uint32_t kBlue = 0xFF2050C0;

// Falls back to the current directory when VL_BINARY_DIR is not set, and creates the folder so
// that callers can write into it at once.
std::filesystem::path outputDir() {
  const char* dir = std::getenv("VL_BINARY_DIR");
  auto path = std::filesystem::path(dir ? dir : ".") / "tests/app/shell-update";
  std::filesystem::create_directories(path);
  return path;
}

// Empty fields between tabs are kept, so field positions stay fixed. An empty line gives no
// fields, and calls() reads the first one unchecked, so it relies on each recorded line having
// text.
std::vector<std::string> split(const std::string& line) {
  std::vector<std::string> fields;
  std::stringstream in(line);
  std::string field;
  while (std::getline(in, field, '\t')) {
    fields.push_back(field);
  }
  return fields;
}

// Takes a size such as "32x32" and eight hex digits for each pixel. A size that does not hold two
// numbers gives an empty picture, and an incomplete group at the end of the hex text is ignored.
IconPixels parsePixels(const std::string& size, const std::string& hex) {
  IconPixels p;
  if (sscanf(size.c_str(), "%dx%d", &p.width, &p.height) != 2) {
    return {};
  }
  for (size_t i = 0; i + 8 <= hex.size(); i += 8) {
    p.argb.push_back(static_cast<uint32_t>(std::stoul(hex.substr(i, 8), nullptr, 16)));
  }
  return p;
}

// GoogleTest builds a new fixture for each test, so App starts fresh, but the environment, the
// window class and any loaded DLL belong to the process and carry over between tests. SetUp and
// TearDown therefore reset the variables themselves.
class ShellUpdate : public testing::Test {
 protected:
  void SetUp() override {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    Gdiplus::GdiplusStartupInput input;
    // Started before the first refresh, because the badge icons are drawn with GDI+; the token is
    // kept for the shutdown in TearDown.
    ASSERT_EQ(Gdiplus::GdiplusStartup(&gdiplus_, &input, nullptr), Gdiplus::Ok);
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"VistrelShellUpdateTest";
    // The result is not checked: when a later test runs in the same process the class already
    // exists, the call fails, and the window is created from the earlier registration.
    RegisterClassW(&wc);
    app_.window = CreateWindowExW(0, wc.lpszClassName, L"Vistrel", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300,
                                  nullptr, nullptr, wc.hInstance, nullptr);
    ASSERT_NE(app_.window, nullptr);
    app_.appIcon = vl::test::solidIcon(32, kBlue);
    app_.settings.recordingOnly = false;
    // One file for each test, named after it and deleted first, so that lines from an earlier run
    // cannot be taken for calls of this one.
    recordFile_ = outputDir() / (std::string(testing::UnitTest::GetInstance()->current_test_info()->name()) + ".txt");
    std::filesystem::remove(recordFile_);
    SetEnvironmentVariableW(L"VL_SHELL_RECORD", recordFile_.wstring().c_str());
    SetEnvironmentVariableW(L"VL_SHELL_FAIL", nullptr);
    wchar_t exe[MAX_PATH];
    // The call returns the length of the path, which becomes the string's length. Both constructor
    // arguments are evaluated before any character is copied, so the buffer is already filled by
    // then.
    program_ = vl::toUtf8(std::wstring(exe, GetModuleFileNameW(nullptr, exe, MAX_PATH)));
  }

  void TearDown() override {
    SetEnvironmentVariableW(L"VL_SHELL_RECORD", nullptr);
    SetEnvironmentVariableW(L"VL_SHELL_FAIL", nullptr);
    // The window goes before the icons it was told to show, so no live window is left holding a
    // destroyed handle.
    DestroyWindow(app_.window);
    for (HICON* icon : {&app_.badgeIconBig, &app_.badgeIconSmall, &app_.appIcon}) {
      if (*icon != nullptr) {
        DestroyIcon(*icon);
        *icon = nullptr;
      }
    }
    // App keeps this object between refreshes. It has to be released before the count below, which
    // would otherwise include it, and before COM is shut down.
    if (app_.taskbar != nullptr) {
      app_.taskbar->Release();
      app_.taskbar = nullptr;
    }
    EXPECT_EQ(liveStandinObjects(), 0) << "the refresh left shell objects alive";
    Gdiplus::GdiplusShutdown(gdiplus_);
    CoUninitialize();
  }

  static long liveStandinObjects() {
    HMODULE standin = GetModuleHandleW(L"vistrel_shell_standin.dll");
    using Count = long(WINAPI*)();
    auto count = standin ? reinterpret_cast<Count>(GetProcAddress(standin, "ShellStandinLiveObjects")) : nullptr;
    return count ? count() : 0;
  }

  // Replaces all five flags at once, so leaving out busy or disconnecting clears them. Whether a
  // live frame is showing is not set here: the tests pass that to updateShell. The recording-only
  // view is set separately through the settings.
  void state(bool connected, bool streaming, bool recording, bool busy = false, bool disconnecting = false) {
    app_.connected = connected;
    app_.streaming = streaming;
    app_.recording = recording;
    app_.busy = busy;
    app_.disconnecting = disconnecting;
  }

  // The calls recorded since the last look: overlay pixels and the program path are taken out
  // of the lines and kept apart.
  std::vector<std::string> calls() {
    // The file is read again from the start on each call, and the first seen_ lines are skipped. A
    // call therefore returns only what is new, and calling it without using the result discards
    // what came before.
    std::ifstream in(recordFile_, std::ios::binary);
    std::vector<std::string> out;
    std::string line;
    size_t n = 0;
    while (std::getline(in, line)) {
      if (n++ < seen_) {
        continue;
      }
      auto f = split(line);
      if (f[0] == "TaskbarList.SetOverlayIcon") {
        // A line with an icon carries the size and then the pixels, and the pixels go to overlay_.
        // A line ending in "none" has only three fields, so overlay_ becomes empty. In both cases
        // the returned line stops after the size field.
        overlay_ = f.size() > 3 ? parsePixels(f[2], f[3]) : IconPixels{};
        line = f[0] + "\t" + f[1] + "\t" + f[2];
      } else if (f[0] == "Task" && f.size() >= 5) {
        // Each task must run this very executable and take its first icon. The path differs
        // between machines, so it is checked here and dropped from the line that the tests
        // compare.
        EXPECT_EQ(f[3], program_);
        EXPECT_EQ(f[4], program_ + ",0");
        // A sixth field is kept when there is one, so it makes the comparison with jumpList() fail
        // rather than pass unnoticed.
        line = f[0] + "\t" + f[1] + "\t" + f[2] + (f.size() > 5 ? "\t" + f[5] : "");
      }
      out.push_back(line);
    }
    seen_ = n;
    return out;
  }

  IconPixels windowIcon(WPARAM which) {
    return iconPixels(reinterpret_cast<HICON>(SendMessageW(app_.window, WM_GETICON, which, 0)));
  }

  // The handle itself tells whether the window shows App's own icon or a drawn badge, which pixels
  // alone would not prove. WM_GETICON does not hand over ownership, so the caller must not destroy
  // it.
  HICON windowIconHandle(WPARAM which) {
    return reinterpret_cast<HICON>(SendMessageW(app_.window, WM_GETICON, which, 0));
  }

  void savePicture(const IconPixels& pixels, const char* name) {
    // Integer division gives 8 for a 32 pixel icon and 5 for a 48 pixel one. The picture must not
    // be empty, since its width is the divisor.
    vl::test::saveIconPicture(pixels, 256 / pixels.width, outputDir() / (std::string(name) + ".png"));
  }

  vl::App app_;
  ULONG_PTR gdiplus_ = 0;
  std::filesystem::path recordFile_;
  std::string program_;
  size_t seen_ = 0;
  // Filled by calls() from the newest overlay line it read, so calls() has to run after a refresh
  // before these pixels are looked at.
  IconPixels overlay_;
};

using Calls = std::vector<std::string>;

// The steps up to the point where links are created. Cases that fail earlier than that spell out
// their own shorter list.
const Calls kListStart = {"DestinationList.create", "DestinationList.SetAppID\tapp.vistrel.desktop",
                          "DestinationList.BeginList", "Collection.create"};

// Builds the expected record in the order of the calls: all links first, then AddUserTasks with
// its count, then one line for each task it received, then the closing call. Two tasks give 4 + 2
// + 1 + 2 + 1 = 10 lines.
Calls jumpList(std::vector<std::pair<const char*, const char*>> tasks, const char* end = "DestinationList.CommitList",
               const char* addResult = "") {
  Calls c = kListStart;
  for (size_t i = 0; i < tasks.size(); ++i) {
    c.push_back("ShellLink.create");
  }
  c.push_back("DestinationList.AddUserTasks\t" + std::to_string(tasks.size()) + addResult);
  for (const auto& [title, verb] : tasks) {
    c.push_back(std::string("Task\t") + title + "\t--action " + verb);
  }
  c.push_back(end);
  return c;
}

// Takes the first list by value, so a shared constant such as kListStart is left unchanged.
Calls plus(Calls a, const Calls& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST_F(ShellUpdate, FollowsTheStateFromIdleToLiveToRecordingAndBack) {
  // Idle before the taskbar button exists: the plain icon, no taskbar object, two tasks.
  app_.updateShell(false);
  EXPECT_EQ(calls(), jumpList({{"Open Vistrel", "activate"}, {"Start Streaming", "start-stream"}}));
  EXPECT_EQ(windowIconHandle(ICON_BIG), app_.appIcon);
  EXPECT_EQ(windowIconHandle(ICON_SMALL), app_.appIcon);
  EXPECT_EQ(app_.shellKey, 16);
  // Zero means that no retry is pending, as the whole refresh went through.
  EXPECT_EQ(app_.shellRetryTick, 0u);

  // Live, with the taskbar button: green dot on both window icons and on the overlay.
  app_.taskbarButtonCreated = true;
  state(true, true, false);
  app_.updateShell(true);
  EXPECT_EQ(calls(), plus({"TaskbarList.create", "TaskbarList.HrInit", "TaskbarList.SetOverlayIcon\tStreaming\t32x32"},
                          jumpList({{"Open Vistrel", "activate"},
                                    {"Stop Streaming", "stop-stream"},
                                    {"Start Recording", "start-recording"},
                                    {"Take Screenshot", "screenshot"}})));
  auto big = windowIcon(ICON_BIG);
  auto small = windowIcon(ICON_SMALL);
  ASSERT_EQ(big.width, 32);
  ASSERT_EQ(small.width, 16);
  // The centre of the live dot. At size 32 the dot is 12.16 wide with its left at 1.28 and its top
  // at 18.56, so its centre is (7.36, 24.64). The recording dot would be centred at x = 24.64, and
  // that pixel must still be blue.
  EXPECT_EQ(big.at(7, 24), kGreen);
  EXPECT_EQ(big.at(24, 24), kBlue);
  EXPECT_EQ(big.at(0, 0), kBlue);
  EXPECT_EQ(small.at(3, 12), kGreen);
  ASSERT_EQ(overlay_.width, 32);
  // Overlay dots are larger, 17.92 wide with their top at 12.8, which puts the live centre at
  // (10.24, 21.76) and the recording centre at (21.76, 21.76). Away from the dots the overlay is
  // transparent, not blue.
  EXPECT_EQ(overlay_.at(10, 21), kGreen);
  EXPECT_EQ(overlay_.at(21, 21) >> 24, 0u);
  EXPECT_EQ(overlay_.at(0, 0) >> 24, 0u);
  savePicture(big, "live_window_big");
  savePicture(overlay_, "live_overlay");

  // The same state again touches nothing.
  app_.updateShell(true);
  EXPECT_EQ(calls(), Calls{});

  // Recording while live: both dots, the held taskbar object, "Stop Recording".
  state(true, true, true);
  app_.updateShell(true);
  EXPECT_EQ(calls(), plus({"TaskbarList.SetOverlayIcon\tStreaming and recording\t32x32"},
                          jumpList({{"Open Vistrel", "activate"},
                                    {"Stop Streaming", "stop-stream"},
                                    {"Stop Recording", "stop-recording"},
                                    {"Take Screenshot", "screenshot"}})));
  big = windowIcon(ICON_BIG);
  EXPECT_EQ(big.at(7, 24), kGreen);
  EXPECT_EQ(big.at(24, 24), kRed);
  EXPECT_EQ(overlay_.at(10, 21), kGreen);
  EXPECT_EQ(overlay_.at(21, 21), kRed);
  // On the overlay the live dot reaches x = 19.2 and the recording dot starts at 12.8, so this
  // pixel lies in both. Red shows that the recording dot is drawn last.
  EXPECT_EQ(overlay_.at(16, 21), kRed);
  savePicture(big, "recording_window_big");
  savePicture(overlay_, "recording_overlay");

  // Disconnecting: the red dot stays while the recording finishes; only "Open Vistrel".
  state(true, true, true, false, true);
  app_.updateShell(true);
  EXPECT_EQ(calls(), plus({"TaskbarList.SetOverlayIcon\tRecording\t32x32"}, jumpList({{"Open Vistrel", "activate"}})));
  big = windowIcon(ICON_BIG);
  EXPECT_EQ(big.at(7, 24), kBlue);
  EXPECT_EQ(big.at(24, 24), kRed);

  // Back to idle: the plain icons again, no overlay icon, badge icons gone.
  state(false, false, false);
  app_.updateShell(false);
  EXPECT_EQ(calls(), plus({"TaskbarList.SetOverlayIcon\tReady\tnone"},
                          jumpList({{"Open Vistrel", "activate"}, {"Start Streaming", "start-stream"}})));
  EXPECT_EQ(windowIconHandle(ICON_BIG), app_.appIcon);
  EXPECT_EQ(windowIconHandle(ICON_SMALL), app_.appIcon);
  // With the plain icon back on the window the drawn badges have no user left, so their handles
  // must be cleared, not merely replaced on the window.
  EXPECT_EQ(app_.badgeIconBig, nullptr);
  EXPECT_EQ(app_.badgeIconSmall, nullptr);
}

// The taskbar button is never reported here, so only jump-list calls are recorded while the window
// icons still change.
TEST_F(ShellUpdate, RecordingOnlyViewAndBusyDecideTheTasks) {
  app_.settings.recordingOnly = true;
  state(true, true, true);
  app_.updateShell(false);
  EXPECT_EQ(calls(), jumpList({{"Open Vistrel", "activate"}, {"End Capture", "stop-stream"},
                               {"Stop Recording", "stop-recording"}}));
  // The recording-only view suppresses the live bit even though the stream is up, so only the red
  // dot is drawn.
  EXPECT_EQ(windowIcon(ICON_BIG).at(7, 24), kBlue);
  EXPECT_EQ(windowIcon(ICON_BIG).at(24, 24), kRed);

  app_.settings.recordingOnly = false;
  state(true, true, false, true);
  app_.updateShell(true);
  // Busy removes the recording task but leaves stop and screenshot: the key is 1 + 8 + 32 + 64.
  EXPECT_EQ(calls(), jumpList({{"Open Vistrel", "activate"}, {"Stop Streaming", "stop-stream"},
                               {"Take Screenshot", "screenshot"}}));
}

TEST_F(ShellUpdate, AFailedCommitIsRetriedWithTheLatestStateOnlyAfterTheGate) {
  SetEnvironmentVariableW(L"VL_SHELL_FAIL", L"DestinationList.CommitList");
  // Ticks read before and after the refresh bracket the one it takes itself, so the two checks
  // below pin the delay to 5000 ms without depending on how long the refresh ran.
  const uint64_t before = GetTickCount64();
  app_.updateShell(false);
  EXPECT_EQ(calls(), plus(jumpList({{"Open Vistrel", "activate"}, {"Start Streaming", "start-stream"}},
                                   "DestinationList.CommitList\tfailed"),
                          {"DestinationList.AbortList"}));
  // The key stays unstored after a failure, so any state still counts as changed once the gate
  // opens.
  EXPECT_EQ(app_.shellKey, -1);
  EXPECT_GE(app_.shellRetryTick, before + 5000);
  EXPECT_LE(app_.shellRetryTick, GetTickCount64() + 5000);

  // Within the gate neither the same nor a new state is shown.
  SetEnvironmentVariableW(L"VL_SHELL_FAIL", nullptr);
  app_.updateShell(false);
  state(true, true, false);
  app_.updateShell(true);
  EXPECT_EQ(calls(), Calls{});
  EXPECT_EQ(windowIconHandle(ICON_BIG), app_.appIcon);

  // Once the gate has passed, the next refresh shows the state of that moment.
  app_.shellRetryTick = GetTickCount64();
  app_.updateShell(true);
  EXPECT_EQ(calls(), jumpList({{"Open Vistrel", "activate"}, {"Stop Streaming", "stop-stream"},
                               {"Start Recording", "start-recording"}, {"Take Screenshot", "screenshot"}}));
  EXPECT_EQ(windowIcon(ICON_BIG).at(7, 24), kGreen);
  EXPECT_EQ(app_.shellKey, 1 + 4 + 8 + 32 + 64);
}

TEST_F(ShellUpdate, TheTimerShowsAStateThatAFailedRefreshLeftStale) {
  // Live, but the jump list cannot be committed: the green dot is shown, the key not stored.
  SetEnvironmentVariableW(L"VL_SHELL_FAIL", L"DestinationList.CommitList");
  state(true, true, false);
  app_.updateShell(true);
  // Discards the lines of the failed refresh, so the empty result expected below covers only what
  // happens after it.
  calls();
  EXPECT_EQ(windowIcon(ICON_BIG).at(7, 24), kGreen);

  // End within the gate: the refresh of the controls is dropped, and while idle nothing else
  // refreshes them.
  SetEnvironmentVariableW(L"VL_SHELL_FAIL", nullptr);
  state(false, false, false);
  app_.updateShell(false);
  // The timer passes through the same gate as the controls, so it cannot repeat the failing calls
  // every tick.
  app_.tick();
  EXPECT_EQ(calls(), Calls{});
  EXPECT_EQ(windowIcon(ICON_BIG).at(7, 24), kGreen);

  // Once the gate has passed, the refresh timer shows the idle state.
  app_.shellRetryTick = GetTickCount64();
  app_.tick();
  EXPECT_EQ(calls(), jumpList({{"Open Vistrel", "activate"}, {"Start Streaming", "start-stream"}}));
  EXPECT_EQ(windowIconHandle(ICON_BIG), app_.appIcon);
  EXPECT_EQ(app_.shellKey, 16);
  // The key is stored now, so a further tick finds nothing changed and makes no shell call.
  app_.tick();
  EXPECT_EQ(calls(), Calls{});
}

// Both links are already in the collection when it fails to supply the array. The list has been
// begun by then, so it must be aborted, and AddUserTasks is not reached.
TEST_F(ShellUpdate, ACollectionWithoutAnObjectArrayAbortsTheList) {
  SetEnvironmentVariableW(L"VL_SHELL_FAIL", L"Collection.IObjectArray");
  app_.updateShell(false);
  Calls expected = kListStart;
  expected.insert(expected.end(), {"ShellLink.create", "ShellLink.create", "Collection.IObjectArray\tfailed",
                                   "DestinationList.AbortList"});
  EXPECT_EQ(calls(), expected);
  EXPECT_EQ(app_.shellKey, -1);
}

struct FailCase {
  const wchar_t* fail;
  bool taskbarButton;
  Calls calls;
  // The key expected afterwards: 16, the idle state, when the refresh counts as done in spite of
  // the failure, and -1 when it has to be tried again.
  int key;
};

// Shows which failures matter. Losing the list itself leaves the key unstored, with an abort only
// if BeginList had succeeded; losing single links or the taskbar object still lets the list be
// committed and the key stored.
TEST_F(ShellUpdate, EachFailingStepEndsTheRefreshAsDescribed) {
  const auto twoTasks = [](const char* end, const char* addResult = "") {
    return jumpList({{"Open Vistrel", "activate"}, {"Start Streaming", "start-stream"}}, end, addResult);
  };
  const FailCase cases[] = {
      {L"DestinationList.create", false, {"DestinationList.create\tfailed"}, -1},
      {L"DestinationList.BeginList",
       false,
       {"DestinationList.create", "DestinationList.SetAppID\tapp.vistrel.desktop", "DestinationList.BeginList\tfailed"},
       -1},
      {L"Collection.create",
       false,
       {"DestinationList.create", "DestinationList.SetAppID\tapp.vistrel.desktop", "DestinationList.BeginList",
        "Collection.create\tfailed", "DestinationList.AbortList"},
       -1},
      {L"DestinationList.AddUserTasks", false, twoTasks("DestinationList.AbortList", "\tfailed"), -1},
      // A link without a property store is left out; the list still goes through.
      {L"ShellLink.IPropertyStore", false,
       plus(kListStart, {"ShellLink.create", "ShellLink.IPropertyStore\tfailed", "ShellLink.create",
                         "ShellLink.IPropertyStore\tfailed", "DestinationList.AddUserTasks\t0",
                         "DestinationList.CommitList"}),
       16},
      {L"ShellLink.create", false,
       plus(kListStart, {"ShellLink.create\tfailed", "ShellLink.create\tfailed", "DestinationList.AddUserTasks\t0",
                         "DestinationList.CommitList"}),
       16},
      // A taskbar object whose HrInit fails is released and the overlay skipped.
      {L"TaskbarList.HrInit", true, plus({"TaskbarList.create", "TaskbarList.HrInit\tfailed"}, twoTasks("DestinationList.CommitList")), 16},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(vl::toUtf8(c.fail));
    SetEnvironmentVariableW(L"VL_SHELL_FAIL", c.fail);
    // Undoes what the previous case left behind. A stored 16 would make the same idle state look
    // unchanged, and a gate five seconds ahead would hold the refresh back, so either would leave
    // this case with no calls.
    app_.shellKey = -1;
    app_.shellRetryTick = 0;
    app_.taskbarButtonCreated = c.taskbarButton;
    app_.updateShell(false);
    EXPECT_EQ(calls(), c.calls);
    EXPECT_EQ(app_.shellKey, c.key);
    EXPECT_EQ(app_.taskbar, nullptr);
    // Counted after each case, so a leaked object is reported under the step that caused it and
    // not only in TearDown.
    EXPECT_EQ(liveStandinObjects(), 0);
  }
}

TEST_F(ShellUpdate, BadgeIconsFollowTheWindowDpi) {
  // 144 is one and a half times the standard 96 dpi, so the icons grow from 32 to 48 and from 16
  // to 24. The dots scale with them: at 48 the centres are (11.04, 36.96) and (36.96, 36.96), at
  // 24 they are (5.52, 18.48) and (18.48, 18.48).
  app_.dpi = 144;
  state(true, true, true);
  app_.updateShell(true);
  const auto big = windowIcon(ICON_BIG);
  const auto small = windowIcon(ICON_SMALL);
  ASSERT_EQ(big.width, 48);
  ASSERT_EQ(small.width, 24);
  EXPECT_EQ(big.at(11, 36), kGreen);
  EXPECT_EQ(big.at(36, 36), kRed);
  EXPECT_EQ(small.at(5, 18), kGreen);
  EXPECT_EQ(small.at(18, 18), kRed);
  savePicture(big, "dpi144_window_big");
}

TEST_F(ShellUpdate, WinesOwnJumpListLeavesTheStateUnstoredButTheIconsShown) {
  // Without recording the stand-in hands every request to Wine, whose BeginList is E_NOTIMPL.
  SetEnvironmentVariableW(L"VL_SHELL_RECORD", nullptr);
  app_.taskbarButtonCreated = true;
  state(true, true, false);
  app_.updateShell(true);
  EXPECT_EQ(app_.shellKey, -1);
  EXPECT_GT(app_.shellRetryTick, 0u);
  EXPECT_NE(app_.taskbar, nullptr);  // Wine's TaskbarList initialises
  // The window icon is set even though the jump list then fails, and it is not rolled back.
  EXPECT_EQ(windowIcon(ICON_BIG).at(7, 24), kGreen);
  // SetUp deleted this file, so finding it here would mean that the calls were still being
  // recorded.
  EXPECT_FALSE(std::filesystem::exists(recordFile_));
}

}  // namespace
