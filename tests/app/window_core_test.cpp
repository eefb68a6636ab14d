// The real window from the outside: Vistrel.exe started from a program folder shows its main
// window with the idle status line, answers action requests (refusing or ignoring every
// malformed one), takes a second start's request through the launcher, and closes cleanly.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "common/window_messages.h"
#include "launcher/program_run.h"
#include "native/link/names.h"
#include "window_driver.h"

namespace {

using vl::test::RunningProgram;

std::wstring lastErrorFile() { return (vl::appDataDir() / L"last-error.txt").wstring(); }

// The request's bytes: UTF-16 units as given (no NUL is added).
std::vector<wchar_t> units(const std::wstring& text) { return {text.begin(), text.end()}; }

struct Request {
  const char* what;
  ULONG_PTR tag;
  std::vector<wchar_t> data;
  DWORD size;        // bytes claimed; may differ from the data's
  bool nullData;
  LRESULT reply;     // 1 taken, 0 refused
  bool activates;    // the verb "activate" ran: the minimised window came back
};

Request request(const char* what, const std::wstring& text, LRESULT reply, bool activates,
                ULONG_PTR tag = vl::COPYDATA_ACTION_TAG) {
  std::vector<wchar_t> data = units(text);
  const DWORD size = static_cast<DWORD>(data.size() * sizeof(wchar_t));
  return {what, tag, std::move(data), size, false, reply, activates};
}

std::vector<Request> hostileRequests() {
  const std::wstring nul(1, L'\0');
  std::vector<Request> requests = {
      request("wrong tag", L"activate" + nul, 0, false, vl::COPYDATA_ACTION_TAG + 1),
      request("tag zero", L"activate" + nul, 0, false, 0),
      request("missing NUL", L"activate", 0, false),
      request("last unit not NUL", L"activate" + nul + L"x", 0, false),
      request("258 bytes", std::wstring(128, L'a') + nul, 0, false),
      request("empty", L"", 0, false),
      request("case changed", L"Activate" + nul, 1, false),
      request("all capitals", L"ACTIVATE" + nul, 1, false),
      request("trailing blank", L"activate " + nul, 1, false),
      request("long verb", L"activate" + std::wstring(119, L'x') + nul, 1, false),
      request("only a NUL", nul, 1, false),
      request("verb up to the first NUL", L"activate" + nul + L"junk" + nul, 1, true),
      request("the verb itself", L"activate" + nul, 1, true),
  };
  Request odd = request("odd size", L"activate" + nul, 0, false);
  odd.size -= 1;
  requests.push_back(odd);
  Request none = request("null data", L"activate" + nul, 0, false);
  none.nullData = true;
  requests.push_back(none);
  return requests;
}

bool minimise(HWND window) {
  ShowWindow(window, SW_MINIMIZE);
  return vl::test::waitFor([window] { return IsIconic(window) != FALSE; }, 3000);
}

TEST(WindowCore, ShowsAnswersForwardsAndCloses) {
  const std::wstring program = vl::test::environmentFolder(L"VL_APP_PROGRAM_DIR");
  const std::wstring pictures = vl::test::environmentFolder(L"VL_PICTURES_DIR");
  DeleteFileW(lastErrorFile().c_str());

  RunningProgram app(program + L"Vistrel.exe", {}, program);
  ASSERT_TRUE(app.started()) << "error " << app.startError();
  const HWND window = app.window(L"VistrelWindow");
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(vl::test::windowText(window), L"Vistrel");

  // The idle status line, found in the pixels of the lower left.
  vl::test::Picture idle;
  vl::test::TextMatch status;
  vl::test::TextSearch ready;
  ready.text = L"Ready to connect";
  ready.textRgb = 0x646E7B;  // the status line is drawn in the muted colour
  vl::test::waitFor(
      [&] {
        idle = vl::test::capture(window);
        const RECT lower{0, idle.height - 120, idle.width - 300, idle.height - 40};
        status = vl::test::findText(idle, lower, ready);
        return status.agreement >= 0.8;
      },
      10000);
  vl::test::savePicture(idle, pictures + L"window-idle.png");
  EXPECT_GE(status.agreement, 0.8) << "status line not found; see window-idle.png";

  // Touchpad wheel deltas (40 each) add up to a notch, which scrolls the panel by 70 pixels;
  // the smallest window leaves the panel shorter than its content.
  SetWindowPos(window, nullptr, 0, 0, 400, 300, SWP_NOMOVE | SWP_NOZORDER);
  const HWND panel = FindWindowExW(window, nullptr, L"VistrelPanel", nullptr);
  const HWND recordingOnly = vl::test::findControl(window, 207);
  ASSERT_NE(panel, nullptr);
  ASSERT_NE(recordingOnly, nullptr);
  auto rowTop = [recordingOnly] {
    RECT place = {};
    GetWindowRect(recordingOnly, &place);
    return place.top;
  };
  const LONG top = rowTop();
  const std::vector<LONG> expected = {top, top, top - 70};
  for (LONG want : expected) {
    SendMessageW(panel, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-40)), 0);
    EXPECT_EQ(rowTop(), want);
  }
  SendMessageW(panel, WM_MOUSEWHEEL, MAKEWPARAM(0, 120), 0);
  EXPECT_EQ(rowTop(), top);
  ShowWindow(window, SW_RESTORE);
  SetWindowPos(window, nullptr, 0, 0, 1100, 760, SWP_NOMOVE | SWP_NOZORDER);

  // F11 covers the whole monitor without a frame; Esc brings the window back as it was.
  RECT windowed = {};
  GetWindowRect(window, &windowed);
  const LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
  SetForegroundWindow(window);
  vl::test::pressKeys({VK_F11});
  MONITORINFO monitor = {};
  monitor.cbSize = sizeof monitor;
  GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor);
  auto placedAt = [window](const RECT& want) {
    return vl::test::waitFor(
        [&] {
          RECT now = {};
          GetWindowRect(window, &now);
          return EqualRect(&now, &want) != FALSE;
        },
        3000);
  };
  EXPECT_TRUE(placedAt(monitor.rcMonitor));
  EXPECT_EQ(GetWindowLongPtrW(window, GWL_STYLE) & WS_CAPTION, 0);
  vl::test::waitFor([] { return false; }, 1000);  // let it repaint
  vl::test::savePicture(vl::test::capture(window), pictures + L"window-full-screen.png");
  vl::test::pressKeys({VK_ESCAPE});
  EXPECT_TRUE(placedAt(windowed));
  EXPECT_EQ(GetWindowLongPtrW(window, GWL_STYLE), style);

  // An update may close the idle window: every control goes grey until the update fails.
  const HWND stream = vl::test::findControl(window, 200);
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(SendMessageW(window, vl::WM_APP_CAN_INSTALL_UPDATE, 0, 0), 1);
  EXPECT_FALSE(IsWindowEnabled(stream));
  EXPECT_FALSE(IsWindowEnabled(recordingOnly));
  SendMessageW(window, vl::WM_APP_UPDATE_FAILED, 0, 0);
  EXPECT_TRUE(vl::test::waitFor([stream] { return IsWindowEnabled(stream) != FALSE; }, 3000));

  // Action requests: refused ones answer 0, taken ones 1; only "activate" brings the window back.
  for (const Request& r : hostileRequests()) {
    ASSERT_TRUE(minimise(window)) << r.what;
    const LRESULT reply =
        vl::test::sendCopyData(window, r.tag, r.nullData ? nullptr : r.data.data(), r.size);
    EXPECT_EQ(reply, r.reply) << r.what;
    EXPECT_EQ(IsIconic(window) == FALSE, r.activates) << r.what;
  }

  // A second start hands "activate" to this window and ends at once.
  ASSERT_TRUE(minimise(window));
  {
    RunningProgram second(program + L"Vistrel.exe", {}, program);
    ASSERT_TRUE(second.started()) << "error " << second.startError();
    EXPECT_EQ(second.waitExit(20000), 0u);
  }
  EXPECT_TRUE(vl::test::waitFor([window] { return IsIconic(window) == FALSE; }, 3000));

  PostMessageW(window, WM_CLOSE, 0, 0);
  EXPECT_EQ(app.waitExit(20000), 0u);
  EXPECT_EQ(vl::test::fileText(lastErrorFile()), "<missing>");
}

HWND childOfClass(HWND parent, const wchar_t* className) {
  return FindWindowExW(parent, nullptr, className, nullptr);
}

// Share of pixels that are not dark: the idle preview is black behind two lines of text, a
// frame of the test picture is mostly bright bars.
double brightShare(const vl::test::Picture& picture) {
  std::size_t bright = 0;
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      const std::uint32_t c = picture.rgb(x, y);
      bright += ((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF) > 240;
    }
  }
  return picture.width * picture.height == 0
             ? 0
             : static_cast<double>(bright) / (static_cast<double>(picture.width) * picture.height);
}

// The sample video is a running connection: a suspend of the PC ends it and the window stays;
// played again, a close waits for its end, then the window goes.
TEST(WindowCore, SampleEndsOnSuspendAndACloseWaitsForIt) {
  const std::wstring program = vl::test::environmentFolder(L"VL_APP_PROGRAM_DIR");
  const std::wstring pictures = vl::test::environmentFolder(L"VL_PICTURES_DIR");
  DeleteFileW(lastErrorFile().c_str());

  RunningProgram app(program + L"Vistrel.exe", {L"--demo"}, program);
  ASSERT_TRUE(app.started()) << "error " << app.startError();
  const HWND window = app.window(L"VistrelWindow");
  ASSERT_NE(window, nullptr);
  const HWND preview = childOfClass(window, L"VistrelPreview");
  ASSERT_NE(preview, nullptr);

  vl::test::Picture shown;
  // The status line shows text and, when playing, the preview shows a frame.
  auto showing = [&](const wchar_t* text, bool frame, double& agreement) {
    return vl::test::waitFor(
        [&] {
          shown = vl::test::capture(window);
          vl::test::TextSearch search;
          search.text = text;
          search.textRgb = 0x646E7B;
          const RECT lower{0, shown.height - 120, shown.width - 300, shown.height - 40};
          agreement = vl::test::findText(shown, lower, search).agreement;
          const double bright = brightShare(vl::test::childPart(shown, window, preview));
          return agreement >= 0.8 && (frame ? bright > 0.4 : bright < 0.1);
        },
        20000);
  };
  double agreement = 0;
  EXPECT_TRUE(showing(L"Live preview \u00B7 Silent", true, agreement)) << agreement;
  vl::test::savePicture(shown, pictures + L"window-sample.png");

  // Power events are all answered TRUE; only a suspend ends what runs, and the window stays.
  EXPECT_EQ(SendMessageW(window, WM_POWERBROADCAST, PBT_APMRESUMEAUTOMATIC, 0), TRUE);
  EXPECT_EQ(SendMessageW(window, WM_POWERBROADCAST, PBT_APMSUSPEND, 0), TRUE);
  EXPECT_TRUE(showing(L"Disconnected", false, agreement)) << agreement;
  vl::test::savePicture(shown, pictures + L"window-suspended.png");
  EXPECT_TRUE(IsWindowVisible(window));

  // Played again (Play Sample), then closed while it runs.
  PostMessageW(window, WM_COMMAND, 223, 0);
  EXPECT_TRUE(showing(L"Live preview \u00B7 Silent", true, agreement)) << agreement;
  // No update while the sample plays: refused, and the notice says why (its first words: a
  // long line may be laid out a pixel apart from the one drawn here). The notice stays until
  // the next connection.
  EXPECT_EQ(SendMessageW(window, vl::WM_APP_CAN_INSTALL_UPDATE, 0, 0), 0);
  EXPECT_TRUE(showing(L"End streaming and finish saving", true, agreement))
      << agreement;
  vl::test::savePicture(shown, pictures + L"window-update-refused.png");

  PostMessageW(window, WM_CLOSE, 0, 0);
  EXPECT_EQ(app.waitExit(20000), 0u);
  EXPECT_EQ(vl::test::fileText(lastErrorFile()), "<missing>");
}

}  // namespace
