// The App's controls in this process, with this thread as its user-interface thread: the panel
// built on a plain main window, its texts read back whole, and texts set only when they change.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>
#include <objbase.h>

#include <map>
#include <string>

#include "native/app/app.h"
#include "native/app/control_id.h"
#include "native/app/gdiplus_api.h"

namespace {

namespace ControlId = vl::ControlId;

// Counts the WM_SETTEXT messages a control receives.
LRESULT CALLBACK countTexts(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR counter) {
  // Counts each WM_SETTEXT, including one that sets the same text again, which is what the tests
  // need to catch.
  if (message == WM_SETTEXT) {
    ++*reinterpret_cast<int*>(counter);
  }
  return DefSubclassProc(hwnd, message, wParam, lParam);
}

class PanelControls : public testing::Test {
 protected:
  void SetUp() override {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    Gdiplus::GdiplusStartupInput input;
    ASSERT_EQ(Gdiplus::GdiplusStartup(&gdiplus_, &input, nullptr), Gdiplus::Ok);
    // These windows get the default procedure here. From the second test in a process on, the
    // classes already exist and RegisterClassW fails, which does no harm as the first registration
    // still holds.
    for (const wchar_t* name : {L"VistrelPanelTestMain", L"VistrelPreview", L"VistrelPanel"}) {
      WNDCLASSW wc{};
      wc.lpfnWndProc = DefWindowProcW;
      wc.hInstance = GetModuleHandleW(nullptr);
      wc.lpszClassName = name;
      RegisterClassW(&wc);
    }
    app_.instance = GetModuleHandleW(nullptr);
    app_.window = CreateWindowExW(0, L"VistrelPanelTestMain", L"Vistrel", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 0, 0,
                                  1100, 760, nullptr, nullptr, app_.instance, nullptr);
    ASSERT_NE(app_.window, nullptr);
    // Called by hand, as the main window's procedure is DefWindowProcW and passes no WM_CREATE on
    // to the App.
    app_.onCreate();
    ASSERT_NE(app_.panel, nullptr);
  }

  void TearDown() override {
    KillTimer(app_.window, 1);
    DestroyWindow(app_.window);
    // The fonts and brushes go only after the windows that were using them.
    for (HGDIOBJ object : {static_cast<HGDIOBJ>(app_.font), static_cast<HGDIOBJ>(app_.titleFont),
                           static_cast<HGDIOBJ>(app_.smallFont), static_cast<HGDIOBJ>(app_.backgroundBrush),
                           static_cast<HGDIOBJ>(app_.surfaceBrush)}) {
      DeleteObject(object);
    }
    for (HICON* icon : {&app_.badgeIconBig, &app_.badgeIconSmall}) {
      if (*icon != nullptr) {
        DestroyIcon(*icon);
      }
    }
    // COM pointers must be released before CoUninitialize() below.
    if (app_.taskbar != nullptr) {
      app_.taskbar->Release();
      app_.taskbar = nullptr;
    }
    Gdiplus::GdiplusShutdown(gdiplus_);
    CoUninitialize();
  }

  vl::App app_;
  ULONG_PTR gdiplus_ = 0;
};

TEST_F(PanelControls, ControlTextKeepsTheWholeText) {
  struct Case {
    const wchar_t* shown;
    const char* utf8;
  };
  // The umlaut is one UTF-16 unit but two UTF-8 bytes, so a buffer sized by the character count
  // would be too short for the last case.
  for (const Case& c : {Case{L"192.168.1.50", "192.168.1.50"}, Case{L"a", "a"}, Case{L"", ""},
                        Case{L"h\u00f6st.example", "h\xc3\xb6st.example"}}) {
    SetWindowTextW(app_.control(ControlId::Address), c.shown);
    EXPECT_EQ(app_.controlText(ControlId::Address), c.utf8);
  }
  EXPECT_EQ(app_.controlText(9999), "");
}

TEST_F(PanelControls, TextsAreSetOnlyWhenTheyChange) {
  // Map nodes do not move when others are added, so the counter addresses given to the subclasses
  // stay valid.
  std::map<HWND, int> texts;
  for (HWND hwnd : {app_.control(ControlId::Stream), app_.control(ControlId::Record),
                    app_.control(ControlId::InstallApp), app_.control(ControlId::Crf), app_.crfLabel}) {
    ASSERT_NE(hwnd, nullptr);
    SetWindowSubclass(hwnd, countTexts, 77, reinterpret_cast<DWORD_PTR>(&texts[hwnd]));
  }
  // No state has changed since onCreate(), so five rounds must send no text at all.
  for (int tick = 0; tick < 5; ++tick) {
    app_.updateControls();
    app_.updateCrfLabel();
  }
  for (const auto& [hwnd, count] : texts) {
    EXPECT_EQ(count, 0) << GetDlgCtrlID(hwnd);
  }

  app_.connected = true;
  app_.updateControls();
  // The second call must find the text already right, so the count stays at 1.
  app_.updateControls();
  EXPECT_EQ(texts[app_.control(ControlId::Stream)], 1);
  wchar_t stream[16] = {};
  GetWindowTextW(app_.control(ControlId::Stream), stream, 16);
  EXPECT_STREQ(stream, L"End");

  // Moving the slider changes two texts, the label and the slider's own, and each must be set once
  // over the two calls.
  SendMessageW(app_.control(ControlId::Crf), TBM_SETPOS, TRUE, 30);
  app_.updateCrfLabel();
  app_.updateCrfLabel();
  EXPECT_EQ(texts[app_.crfLabel], 1);
  EXPECT_EQ(texts[app_.control(ControlId::Crf)], 1);
  wchar_t label[64] = {};
  GetWindowTextW(app_.crfLabel, label, 64);
  EXPECT_STREQ(label, L"Quality (CRF) \u00b7 30");
  // The controls live until TearDown(), but the counters end with this test, so the subclass must
  // be off by then.
  for (const auto& [hwnd, count] : texts) {
    RemoveWindowSubclass(hwnd, countTexts, 77);
  }
}

TEST_F(PanelControls, NewDpiGivesNewFontsAndPlaces) {
  const HFONT oldFont = app_.font;
  const HFONT oldSmall = app_.smallFont;
  const HFONT oldTitle = app_.titleFont;
  // 144 dpi is 1.5 times the usual 96, so the sizes checked below match these at 96 dpi: font
  // heights of 14 and 24 for 21 and 36, a panel width of 340 for 510 and a top of 78 for 117.
  app_.dpi = 144;
  app_.createFonts();
  app_.layout();
  for (const vl::Control& c : app_.controls) {
    if (c.id == ControlId::Crf || c.id == ControlId::Mix) {
      continue;  // sliders keep no font to report
    }
    // Controls with id 0 are expected to use the small font.
    const HFONT expected = c.id == 0 ? app_.smallFont : app_.font;
    EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(c.hwnd, WM_GETFONT, 0, 0)), expected) << c.id;
  }
  for (HFONT old : {oldFont, oldSmall, oldTitle}) {
    EXPECT_EQ(GetObjectType(old), 0u);  // deleted once nothing uses it
  }
  LOGFONTW font{};
  GetObjectW(app_.font, sizeof(font), &font);
  EXPECT_EQ(font.lfHeight, -21);
  EXPECT_EQ(std::wstring(font.lfFaceName), L"Segoe UI");
  GetObjectW(app_.titleFont, sizeof(font), &font);
  EXPECT_EQ(font.lfHeight, -36);
  EXPECT_EQ(font.lfWeight, 600);

  RECT client{};
  GetClientRect(app_.window, &client);
  RECT panel{};
  GetWindowRect(app_.panel, &panel);
  // Turns screen into client coordinates, treating the RECT as its two corner points.
  MapWindowPoints(nullptr, app_.window, reinterpret_cast<POINT*>(&panel), 2);
  EXPECT_EQ(panel.right - panel.left, 510);
  EXPECT_EQ(panel.top, 117);
  EXPECT_EQ(panel.right, client.right);
}

}  // namespace
