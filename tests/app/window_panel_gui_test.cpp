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
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/window_driver.h"
#include "launcher/program_run.h"
#include "native/app/control_id.h"
#include "native/link/names.h"

namespace {

namespace ControlId = vl::ControlId;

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

const std::wstring& programFolder() {
  static const std::wstring folder = vl::test::environmentFolder(L"VL_APP_PROGRAM_DIR");
  return folder;
}

// Vistrel.exe from the program folder, with its main window and settings panel.
class RunningWindow {
 public:
  RunningWindow() : program_(programFolder() + L"Vistrel.exe", {}, programFolder()) {
    window_ = program_.window(L"VistrelWindow");
    panel_ = window_ == nullptr ? nullptr : FindWindowExW(window_, nullptr, L"VistrelPanel", nullptr);
  }

  bool started() const { return panel_ != nullptr; }
  HWND window() const { return window_; }
  HWND panel() const { return panel_; }

  // Returns once the window has handled everything sent before and painted.
  void sync() const {
    SendMessageW(window_, WM_NULL, 0, 0);
    RedrawWindow(window_, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    Sleep(150);
    SendMessageW(window_, WM_NULL, 0, 0);
  }

  // The panel's background, just inside its left edge below its top, as 0xRRGGBB.
  std::uint32_t panelColour() const {
    POINT corner{4, 6};
    MapWindowPoints(panel_, window_, &corner, 1);
    return vl::test::capture(window_).rgb(corner.x, corner.y);
  }

  void savePicture(const std::wstring& name) const {
    vl::test::savePicture(vl::test::capture(window_), vl::test::environmentFolder(L"VL_PICTURES_DIR") + name);
  }

  // Whether the status line shows `line` (drawn in the muted colour of the light look).
  bool showsStatus(const std::wstring& line) const {
    vl::test::TextSearch search;
    search.text = line;
    search.textRgb = 0x646E7B;
    const vl::test::Picture picture = vl::test::capture(window_);
    const RECT lower{0, picture.height - 120, picture.width - 300, picture.height - 40};
    return vl::test::findText(picture, lower, search).agreement >= 0.8;
  }

  void close() {
    PostMessageW(window_, WM_CLOSE, 0, 0);
    EXPECT_EQ(program_.waitExit(15000), 0u);
  }

  // The window that has the keyboard focus in the window's thread.
  HWND focus() const {
    GUITHREADINFO info{};
    info.cbSize = sizeof(info);
    GetGUIThreadInfo(GetWindowThreadProcessId(window_, nullptr), &info);
    return info.hwndFocus;
  }

 private:
  vl::test::RunningProgram program_;
  HWND window_ = nullptr;
  HWND panel_ = nullptr;
};

constexpr std::uint32_t kDarkSurface = 0x1F242B;  // 31, 36, 43

bool similar(std::uint32_t a, std::uint32_t b) {
  for (int shift : {0, 8, 16}) {
    if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > 2) {
      return false;
    }
  }
  return true;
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

// WM_GETTEXT: GetWindowTextW does not ask a window of another process for an edit field's text.
std::wstring textOf(const RunningWindow& app, int id) {
  HWND hwnd = item(app, id);
  std::wstring text(static_cast<size_t>(SendMessageW(hwnd, WM_GETTEXTLENGTH, 0, 0)) + 1, L'\0');
  text.resize(static_cast<size_t>(
      SendMessageW(hwnd, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()))));
  return text;
}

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
    ASSERT_TRUE(app.started());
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
    type(app, ControlId::RtmpTarget, L"rtmp://127.0.0.1/live/key");
    type(app, ControlId::RtmpBitrate, L"6000");
    choose(app, ControlId::Connection, 1);  // USB: the address field is disabled
    app.sync();
    EXPECT_EQ(fileBytes().find("rtmp"), std::string::npos);  // the RTMP target is never saved
    EXPECT_EQ(fileBytes().find("6000"), std::string::npos);
    EXPECT_FALSE(enabled(app, ControlId::Address));
    EXPECT_EQ(textOf(app, ControlId::Crf), L"Video quality · CRF 30");
    const std::map<std::wstring, std::wstring> expected = {
        {L"host", L"192.168.1.50"}, {L"user", L"deck_user"}, {L"preset", L"fast"}, {L"appearance", L"1"},
        {L"sshPort", L"22"},        {L"port", L"9001"},      {L"height", L"720"},  {L"fps", L"30"},
        {L"crf", L"30"},            {L"mix", L"40"},         {L"audioQuality", L"2"}, {L"usb", L"1"},
        {L"audio", L"1"},           {L"game", L"0"},         {L"microphone", L"1"}, {L"headset", L"0"},
        {L"recordingOnly", L"0"}};
    EXPECT_EQ(iniValues(), expected);

    // Recording only checks and disables the headset box and makes Stream a Connect button
    // (publishing RTMP and recording only exclude each other).
    type(app, ControlId::RtmpTarget, L"");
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
  ASSERT_TRUE(app.started());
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
  EXPECT_EQ(textOf(app, ControlId::RtmpTarget), L"");
  EXPECT_EQ(textOf(app, ControlId::RtmpBitrate), L"4000");
  app.close();
}

TEST_F(WindowPanel, RefusedReadBackShowsItsMessageAndKeepsTheFile) {
  RunningWindow app;
  ASSERT_TRUE(app.started());
  expandAll(app);
  click(app, ControlId::RecordAudio);  // a first read-back writes the file
  app.sync();
  const std::string before = fileBytes();
  ASSERT_NE(before, "<missing>");
  const std::uint32_t light = app.panelColour();

  // Dark chosen while the port is empty: nothing is saved and the look stays.
  type(app, ControlId::VideoPort, L"");
  choose(app, ControlId::Appearance, 2);
  app.sync();
  EXPECT_EQ(fileBytes(), before);
  EXPECT_EQ(app.panelColour(), light);
  EXPECT_TRUE(app.showsStatus(L"invalid stoi argument"));
  EXPECT_FALSE(app.showsStatus(L"UDP port must be 1\u201365535."));
  app.savePicture(L"window-panel-refused.png");

  type(app, ControlId::VideoPort, L"0");
  click(app, ControlId::GameAudio);
  app.sync();
  EXPECT_EQ(fileBytes(), before);
  EXPECT_TRUE(app.showsStatus(L"UDP port must be 1\u201365535."));

  type(app, ControlId::VideoPort, L"8091");
  type(app, ControlId::RtmpBitrate, L"99999999999");
  click(app, ControlId::GameAudio);
  app.sync();
  EXPECT_EQ(fileBytes(), before);
  EXPECT_TRUE(app.showsStatus(L"stoi argument out of range"));
  type(app, ControlId::RtmpBitrate, L"4000");

  // A list without a selection keeps its setting.
  SendMessageW(item(app, ControlId::Preset), CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
  // Once the port is valid again, the dark look that the refused read-backs chose is applied.
  type(app, ControlId::VideoPort, L"8090");
  click(app, ControlId::GameAudio);
  app.sync();
  EXPECT_EQ(iniValue(L"appearance"), L"2");
  EXPECT_EQ(iniValue(L"preset"), L"ultrafast");
  EXPECT_TRUE(similar(app.panelColour(), kDarkSurface)) << std::hex << app.panelColour();
  app.close();
}

TEST_F(WindowPanel, ScrolledPanelAndDarkTheme) {
  RunningWindow app;
  ASSERT_TRUE(app.started());
  expandAll(app);
  app.sync();
  HWND guide = item(app, ControlId::SetupGuide);
  RECT before{};
  GetWindowRect(guide, &before);
  // Shift+Tab moves the focus back from the first window control to the panel's last button,
  // which scrolls into view.
  SetForegroundWindow(app.window());
  for (int i = 0; i < 40 && app.focus() != guide; ++i) {
    vl::test::pressKeys({VK_SHIFT, VK_TAB});
    app.sync();
  }
  ASSERT_EQ(app.focus(), guide);
  RECT after{};
  GetWindowRect(guide, &after);
  EXPECT_GT(before.top - after.top, 0);  // the panel scrolled
  RECT panelRect{};
  GetWindowRect(app.panel(), &panelRect);
  EXPECT_LE(after.bottom, panelRect.bottom);
  EXPECT_GE(after.top, panelRect.top);
  app.savePicture(L"window-panel-scrolled.png");

  // Windows switched to dark apps: the window follows at once.
  const std::uint32_t light = app.panelColour();
  setAppTheme(0);
  SendMessageW(app.window(), WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(L"ImmersiveColorSet"));
  app.sync();
  EXPECT_NE(app.panelColour(), light);
  EXPECT_TRUE(similar(app.panelColour(), kDarkSurface)) << std::hex << app.panelColour();
  app.savePicture(L"window-panel-dark.png");
  app.close();
}

TEST_F(WindowPanel, At144Dpi) {
  setLogPixels(144);
  RunningWindow app;
  ASSERT_TRUE(app.started());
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
  app.savePicture(L"window-panel-144dpi.png");
  app.close();
}

}  // namespace
