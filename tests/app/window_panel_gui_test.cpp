// The real Vistrel.exe window driven from outside: the settings panel read back into
// settings.ini and shown again after a restart, a refused read-back, the panel scrolled, the
// dark theme and 144 dpi. Saves what a person would see as PNGs in the build folder.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>
#include <objbase.h>

#include <filesystem>
#include <map>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "launcher/exe_folder.h"
#include "launcher/program_run.h"
#include "native/app/control_id.h"
#include "native/media/png_writer.h"
#include "native/link/names.h"

namespace {

namespace ControlId = vl::ControlId;

// --- The running window, seen from outside ---

struct Colour {
  int red = 0;
  int green = 0;
  int blue = 0;
  friend bool operator==(const Colour&, const Colour&) = default;
  static bool similar(const Colour& a, const Colour& b, int tolerance) {
    return std::abs(a.red - b.red) <= tolerance && std::abs(a.green - b.green) <= tolerance &&
           std::abs(a.blue - b.blue) <= tolerance;
  }
  std::string text() const {
    return std::to_string(red) + "," + std::to_string(green) + "," + std::to_string(blue);
  }
};

// A DWORD under HKEY_CURRENT_USER; nothing deletes the value.
void setUserDword(const wchar_t* key, const wchar_t* name, std::optional<DWORD> value) {
  HKEY handle = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, key, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &handle, nullptr) != ERROR_SUCCESS) {
    ADD_FAILURE() << "registry key";
    return;
  }
  if (value) {
    RegSetValueExW(handle, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&*value), sizeof(DWORD));
  } else {
    RegDeleteValueW(handle, name);
  }
  RegCloseKey(handle);
}

void setAppTheme(std::optional<DWORD> light) {
  setUserDword(L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize", L"AppsUseLightTheme", light);
}

// Read by a process when it starts.
void setLogPixels(std::optional<DWORD> dpi) { setUserDword(L"Control Panel\\Desktop", L"LogPixels", dpi); }

std::wstring windowText(HWND hwnd) {
  wchar_t text[4096] = {};
  SendMessageW(hwnd, WM_GETTEXT, 4096, reinterpret_cast<LPARAM>(text));
  return text;
}

class RunningWindow {
 public:
  RunningWindow() = default;
  RunningWindow(const RunningWindow&) = delete;
  RunningWindow& operator=(const RunningWindow&) = delete;
  ~RunningWindow() {
    if (process_.hProcess != nullptr) {
      if (WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT) {
        TerminateProcess(process_.hProcess, 99);
        WaitForSingleObject(process_.hProcess, 5000);
      }
      CloseHandle(process_.hProcess);
      CloseHandle(process_.hThread);
    }
  }

  // Vistrel.exe from the program folder; true once its main window and panel exist.
  bool start() {
    const std::wstring exe = vl::test::programDir() + L"Vistrel.exe";
    std::wstring line = L"\"" + exe + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    if (!CreateProcessW(exe.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process_)) {
      return false;
    }
    for (int i = 0; i < 300 && window_ == nullptr; ++i) {
      Sleep(50);
      HWND found = FindWindowW(L"VistrelWindow", nullptr);
      DWORD owner = 0;
      GetWindowThreadProcessId(found, &owner);
      if (found != nullptr && owner == process_.dwProcessId && IsWindowVisible(found)) {
        window_ = found;
      }
    }
    panel_ = window_ == nullptr ? nullptr : FindWindowExW(window_, nullptr, L"VistrelPanel", nullptr);
    return panel_ != nullptr;
  }

  HWND window() const { return window_; }
  HWND panel() const { return panel_; }

  // Returns once the window has handled everything sent before and painted.
  void sync() const {
    SendMessageW(window_, WM_NULL, 0, 0);
    RedrawWindow(window_, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    Sleep(150);
    SendMessageW(window_, WM_NULL, 0, 0);
  }

  // A pixel at client coordinates of `hwnd`, as the screen shows it.
  Colour pixel(HWND hwnd, int x, int y) const {
    POINT point{x, y};
    ClientToScreen(hwnd, &point);
    HDC screen = GetDC(nullptr);
    const COLORREF value = GetPixel(screen, point.x, point.y);
    ReleaseDC(nullptr, screen);
    return {GetRValue(value), GetGValue(value), GetBValue(value)};
  }

  // The window as the screen shows it, into the build folder.
  void savePng(const std::wstring& name) const {
    RECT rect{};
    GetWindowRect(window_, &rect);
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    vl::FrameSnapshot frame;
    frame.width = width;
    frame.height = height;
    frame.bgra.resize(static_cast<size_t>(width) * height * 4);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HDC source = GetWindowDC(window_);
    HDC memory = CreateCompatibleDC(source);
    HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, source, 0, 0, SRCCOPY);
    GdiFlush();
    std::memcpy(frame.bgra.data(), bits, frame.bgra.size());
    for (size_t i = 3; i < frame.bgra.size(); i += 4) {
      frame.bgra[i] = 255;
    }
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(window_, source);
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    const std::filesystem::path folder = std::filesystem::path(vl::test::exeFolder()) / L"window-pictures";
    std::filesystem::create_directories(folder);
    vl::savePng(frame, folder / name);
    CoUninitialize();
  }

  // Asks the window to close and waits for the process to end.
  void close() {
    PostMessageW(window_, WM_CLOSE, 0, 0);
    EXPECT_EQ(WaitForSingleObject(process_.hProcess, 15000), WAIT_OBJECT_0);
  }

  DWORD thread() const { return GetWindowThreadProcessId(window_, nullptr); }

 private:
  PROCESS_INFORMATION process_{};
  HWND window_ = nullptr;
  HWND panel_ = nullptr;
};

// The window that has the keyboard focus in the running window's thread.
HWND focusOf(const RunningWindow& app) {
  GUITHREADINFO info{};
  info.cbSize = sizeof(info);
  GetGUIThreadInfo(app.thread(), &info);
  return info.hwndFocus;
}

void pressTab(bool shift) {
  std::vector<INPUT> inputs;
  auto key = [&](WORD vk, bool up) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = vk;
    input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    inputs.push_back(input);
  };
  if (shift) key(VK_SHIFT, false);
  key(VK_TAB, false);
  key(VK_TAB, true);
  if (shift) key(VK_SHIFT, true);
  SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

std::filesystem::path settingsFile() { return vl::appDataDir() / L"settings.ini"; }

std::wstring iniValue(const wchar_t* key) {
  wchar_t value[512] = {};
  GetPrivateProfileStringW(L"Vistrel", key, L"<missing>", value, 512, settingsFile().c_str());
  return value;
}

std::map<std::wstring, std::wstring> iniValues() {
  std::map<std::wstring, std::wstring> values;
  for (const wchar_t* key : {L"host", L"user", L"preset", L"appearance", L"sshPort", L"port", L"height", L"fps",
                             L"crf", L"mix", L"audioQuality", L"usb", L"audio", L"game", L"microphone", L"headset",
                             L"recordingOnly"}) {
    values[key] = iniValue(key);
  }
  return values;
}

std::string fileBytes() { return vl::test::fileText(settingsFile().wstring()); }

// A panel control or window control of the running window.
HWND item(const RunningWindow& app, int id) {
  return GetDlgItem(id >= 200 && id <= 206 ? app.window() : app.panel(), id);
}

// The panel's own commands, as a person's click or choice sends them.
void click(const RunningWindow& app, int id) { SendMessageW(item(app, id), BM_CLICK, 0, 0); }

void choose(const RunningWindow& app, int id, int index) {
  HWND list = item(app, id);
  SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
  SendMessageW(GetParent(list), WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
}

void type(const RunningWindow& app, int id, const wchar_t* text) {
  SendMessageW(item(app, id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
}

void slide(const RunningWindow& app, int id, int position) {
  HWND slider = item(app, id);
  SendMessageW(slider, TBM_SETPOS, TRUE, position);
  SendMessageW(app.panel(), WM_HSCROLL, MAKEWPARAM(TB_THUMBPOSITION, position), reinterpret_cast<LPARAM>(slider));
}

std::wstring textOf(const RunningWindow& app, int id) { return windowText(item(app, id)); }

int selectionOf(const RunningWindow& app, int id) {
  return static_cast<int>(SendMessageW(item(app, id), CB_GETCURSEL, 0, 0));
}

bool checked(const RunningWindow& app, int id) {
  return SendMessageW(item(app, id), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

bool enabled(const RunningWindow& app, int id) { return IsWindowEnabled(item(app, id)) != FALSE; }

void expandAll(const RunningWindow& app) {
  for (int header = ControlId::AudioSection; header <= ControlId::AppearanceSection; ++header) {
    click(app, header);
  }
}

// The panel's background, just inside its left edge below the first row.
Colour panelColour(const RunningWindow& app) { return app.pixel(app.panel(), 4, 6); }

class WindowPanel : public testing::Test {
 protected:
  void SetUp() override {
    DeleteFileW(settingsFile().c_str());
    setAppTheme(std::nullopt);
  }
  void TearDown() override {
    setAppTheme(std::nullopt);
    setLogPixels(std::nullopt);
  }
};

TEST_F(WindowPanel, EveryFieldRoundTripsThroughThePanelAndTheFile) {
  {
    RunningWindow app;
    ASSERT_TRUE(app.start());
    expandAll(app);
    type(app, ControlId::Address, L"192.168.1.50");
    type(app, ControlId::User, L"deck_user");
    type(app, ControlId::VideoPort, L"9001");
    choose(app, ControlId::Resolution, 1);
    choose(app, ControlId::FrameRate, 2);
    choose(app, ControlId::Preset, 3);
    slide(app, ControlId::Crf, 30);
    slide(app, ControlId::Mix, 40);
    click(app, ControlId::RecordAudio);
    click(app, ControlId::GameAudio);
    choose(app, ControlId::AudioQuality, 2);
    click(app, ControlId::RecordOnHeadset);
    choose(app, ControlId::Appearance, 1);
    choose(app, ControlId::Connection, 1);  // USB: the address field is disabled
    app.sync();
    EXPECT_FALSE(enabled(app, ControlId::Address));
    EXPECT_EQ(textOf(app, ControlId::Crf), L"Video quality · CRF 30");
    const std::map<std::wstring, std::wstring> expected = {
        {L"host", L"192.168.1.50"}, {L"user", L"deck_user"}, {L"preset", L"fast"}, {L"appearance", L"1"},
        {L"sshPort", L"22"},        {L"port", L"9001"},      {L"height", L"720"},  {L"fps", L"30"},
        {L"crf", L"30"},            {L"mix", L"40"},         {L"audioQuality", L"2"}, {L"usb", L"1"},
        {L"audio", L"1"},           {L"game", L"0"},         {L"microphone", L"1"}, {L"headset", L"0"},
        {L"recordingOnly", L"0"}};
    EXPECT_EQ(iniValues(), expected);

    // Recording only checks and disables the headset box and makes Stream a Connect button.
    click(app, ControlId::RecordingOnly);
    app.sync();
    EXPECT_TRUE(checked(app, ControlId::RecordOnHeadset));
    EXPECT_FALSE(enabled(app, ControlId::RecordOnHeadset));
    EXPECT_EQ(textOf(app, ControlId::Stream), L"Connect");
    EXPECT_EQ(iniValue(L"recordingOnly"), L"1");
    app.close();
  }
  // A new process shows what the file holds.
  RunningWindow app;
  ASSERT_TRUE(app.start());
  EXPECT_EQ(textOf(app, ControlId::Address), L"192.168.1.50");
  EXPECT_EQ(textOf(app, ControlId::User), L"deck_user");
  EXPECT_EQ(textOf(app, ControlId::VideoPort), L"9001");
  EXPECT_EQ(selectionOf(app, ControlId::Resolution), 1);
  EXPECT_EQ(selectionOf(app, ControlId::FrameRate), 2);
  EXPECT_EQ(selectionOf(app, ControlId::Preset), 3);
  EXPECT_EQ(SendMessageW(item(app, ControlId::Crf), TBM_GETPOS, 0, 0), 30);
  EXPECT_EQ(SendMessageW(item(app, ControlId::Mix), TBM_GETPOS, 0, 0), 40);
  EXPECT_EQ(selectionOf(app, ControlId::AudioQuality), 2);
  EXPECT_EQ(selectionOf(app, ControlId::Appearance), 1);
  EXPECT_EQ(selectionOf(app, ControlId::Connection), 1);
  EXPECT_TRUE(checked(app, ControlId::RecordAudio));
  EXPECT_FALSE(checked(app, ControlId::GameAudio));
  EXPECT_TRUE(checked(app, ControlId::Microphone));
  EXPECT_TRUE(checked(app, ControlId::RecordingOnly));
  EXPECT_TRUE(checked(app, ControlId::RecordOnHeadset));  // checked because recording only is on
  // Without Frame Server (the prefix's stand-in refuses to load here) there is no camera box.
  EXPECT_EQ(item(app, ControlId::VirtualWebcam), nullptr);
  EXPECT_EQ(textOf(app, ControlId::Stream), L"Connect");
  app.close();
}

TEST_F(WindowPanel, RefusedReadBackShowsItsMessageAndKeepsTheFile) {
  RunningWindow app;
  ASSERT_TRUE(app.start());
  expandAll(app);
  click(app, ControlId::RecordAudio);  // a first read-back writes the file
  app.sync();
  const std::string before = fileBytes();
  ASSERT_NE(before, "<missing>");
  const Colour light = panelColour(app);

  // Dark chosen while the port is empty: nothing is saved and the look stays.
  type(app, ControlId::VideoPort, L"");
  choose(app, ControlId::Appearance, 2);
  app.sync();
  EXPECT_EQ(fileBytes(), before);
  EXPECT_EQ(panelColour(app), light);
  app.savePng(L"window-panel-refused.png");

  type(app, ControlId::VideoPort, L"0");
  click(app, ControlId::GameAudio);
  app.sync();
  EXPECT_EQ(fileBytes(), before);

  // A list without a selection keeps its setting.
  SendMessageW(item(app, ControlId::Preset), CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
  // Once the port is valid again, the dark look that the refused read-backs chose is applied.
  type(app, ControlId::VideoPort, L"8090");
  click(app, ControlId::GameAudio);
  app.sync();
  EXPECT_EQ(iniValue(L"appearance"), L"2");
  EXPECT_EQ(iniValue(L"preset"), L"ultrafast");
  EXPECT_TRUE(Colour::similar(panelColour(app), {31, 36, 43}, 2)) << panelColour(app).text();
  app.close();
}

TEST_F(WindowPanel, ScrolledPanelAndDarkTheme) {
  RunningWindow app;
  ASSERT_TRUE(app.start());
  expandAll(app);
  app.sync();
  HWND guide = item(app, ControlId::SetupGuide);
  RECT before{};
  GetWindowRect(guide, &before);
  // Shift+Tab moves the focus back from the first window control to the panel's last button,
  // which scrolls into view.
  SetForegroundWindow(app.window());
  for (int i = 0; i < 40 && focusOf(app) != guide; ++i) {
    pressTab(true);
    app.sync();
  }
  ASSERT_EQ(focusOf(app), guide);
  RECT after{};
  GetWindowRect(guide, &after);
  EXPECT_GT(before.top - after.top, 0);  // the panel scrolled
  RECT panelRect{};
  GetWindowRect(app.panel(), &panelRect);
  EXPECT_LE(after.bottom, panelRect.bottom);
  EXPECT_GE(after.top, panelRect.top);
  app.savePng(L"window-panel-scrolled.png");

  // Windows switched to dark apps: the window follows at once.
  const Colour light = panelColour(app);
  setAppTheme(0);
  SendMessageW(app.window(), WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(L"ImmersiveColorSet"));
  app.sync();
  EXPECT_NE(panelColour(app), light);
  EXPECT_TRUE(Colour::similar(panelColour(app), {31, 36, 43}, 2)) << panelColour(app).text();
  app.savePng(L"window-panel-dark.png");
  app.close();
}

TEST_F(WindowPanel, At144Dpi) {
  setLogPixels(144);
  RunningWindow app;
  ASSERT_TRUE(app.start());
  app.sync();
  RECT client{};
  GetClientRect(app.window(), &client);
  POINT origin{0, 0};
  ClientToScreen(app.window(), &origin);
  RECT panelRect{};
  GetWindowRect(app.panel(), &panelRect);
  EXPECT_EQ(panelRect.right - panelRect.left, 510);
  EXPECT_EQ(panelRect.top - origin.y, 117);
  EXPECT_EQ(client.right - panelRect.right + origin.x, 0);
  RECT previewRect{};
  GetWindowRect(FindWindowExW(app.window(), nullptr, L"VistrelPreview", nullptr), &previewRect);
  EXPECT_EQ(previewRect.left - origin.x, 36);
  EXPECT_EQ(previewRect.top - origin.y, 129);
  RECT record{};
  GetWindowRect(item(app, ControlId::Record), &record);
  EXPECT_EQ(record.right - record.left, 234);
  EXPECT_EQ(record.bottom - record.top, 54);
  app.savePng(L"window-panel-144dpi.png");
  app.close();
}

}  // namespace
