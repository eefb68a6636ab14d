// The real window's "Surface Virtual Webcam" box, driven from outside while the sample video
// plays: checking it starts the virtual camera and the refresh timer feeds its mailbox, the end
// of the connection turns the mailbox black, unchecking closes the camera (the mailbox file
// goes), and a failed start shows its message box and leaves the box unchecked.
// Frame Server is the test-only mfsensorgroup.dll in the prefix's system32 (it loads only while
// VL_TEST_FRAME_SERVER=1, which Vistrel.exe inherits from here); the program folder holds the
// real camera media source, registered here for the machine, and a setup stand-in that fails.
// Needs root, as the other camera tests: only root reopens the mailbox under Wine.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/unique_handle.h"
#include "launcher/program_run.h"
#include "media/camera/camera_registration.h"
#include "media/camera/mailbox_bytes.h"
#include "native/app/control_id.h"
#include "native/link/text.h"
#include "native/media/camera_mailbox_format.h"
#include "window_driver.h"

namespace {

namespace fs = std::filesystem;
namespace ControlId = vl::ControlId;
using vl::test::RunningProgram;
using vl::test::waitFor;

constexpr char kMailboxAttribute[] = "SetString {64D784CC-49D0-4F95-81EB-34952D1C2A01} ";

// The whole mailbox as the media source sees it; empty when it cannot be opened.
std::vector<std::uint8_t> mailbox(const std::wstring& path) {
  const vl::UniqueHandle file(CreateFileW(path.c_str(), GENERIC_READ,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                          nullptr, OPEN_EXISTING, 0, nullptr));
  if (!file.valid()) {
    return {};
  }
  return vl::test::readMailbox(file.get());
}

std::uint64_t tickOf(const std::vector<std::uint8_t>& bytes) { return vl::test::mailboxTick(bytes); }

bool allZero(const std::vector<std::uint8_t>& bytes) {
  for (std::uint8_t b : bytes) {
    if (b != 0) return false;
  }
  return true;
}

// Share of picture bytes that are not zero (the letterbox bars and an idle mailbox are zero).
double inkedShare(const std::vector<std::uint8_t>& bytes) {
  std::size_t inked = 0;
  for (std::size_t i = 16; i < bytes.size(); ++i) inked += bytes[i] != 0;
  return bytes.size() > 16 ? static_cast<double>(inked) / static_cast<double>(bytes.size() - 16) : 0;
}

// 0xRRGGBB of one mailbox pixel (BGRA after the 16-byte header).
std::uint32_t rgbAt(const std::vector<std::uint8_t>& bytes, int x, int y) {
  const std::size_t at = 16 + (static_cast<std::size_t>(y) * 1280 + x) * 4;
  return bytes.size() < at + 4 ? 0 : (bytes[at + 2] << 16) | (bytes[at + 1] << 8) | bytes[at];
}

bool similar(std::uint32_t a, std::uint32_t b) {
  for (int shift : {0, 8, 16}) {
    const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
    if (d < -60 || d > 60) return false;
  }
  return true;
}

bool checked(HWND box) { return SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED; }
bool enabled(HWND box) { return IsWindowEnabled(box) != FALSE; }

// The message box of that process with this caption, and the text it shows.
struct FoundBox {
  DWORD process = 0;
  const wchar_t* caption = nullptr;
  HWND window = nullptr;
  std::wstring text;
};

BOOL CALLBACK collectText(HWND child, LPARAM context) {
  wchar_t name[32] = {};
  GetClassNameW(child, name, 32);
  auto* found = reinterpret_cast<FoundBox*>(context);
  const std::wstring text = vl::test::windowText(child);
  if (_wcsicmp(name, L"Static") == 0 && text.size() > found->text.size()) found->text = text;
  return TRUE;
}

BOOL CALLBACK matchBox(HWND window, LPARAM context) {
  auto* found = reinterpret_cast<FoundBox*>(context);
  wchar_t name[32] = {};
  GetClassNameW(window, name, 32);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner != found->process || std::wstring(name) != L"#32770" || !IsWindowVisible(window) ||
      vl::test::windowText(window) != found->caption) {
    return TRUE;
  }
  found->window = window;
  EnumChildWindows(window, collectText, context);
  return FALSE;
}

class WindowCamera : public testing::Test {
 protected:
  void SetUp() override {
    program_ = vl::test::environmentFolder(L"VL_CAMERA_PROGRAM_DIR");
    pictures_ = vl::test::environmentFolder(L"VL_PICTURES_DIR");
    folder_ = fs::temp_directory_path() / ("vl-window-camera-" + std::to_string(GetCurrentProcessId()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    callLog_ = folder_ / L"calls.log";
    setupLog_ = folder_ / L"setup.log";
    SetEnvironmentVariableW(L"VL_TEST_FRAME_SERVER", L"1");
    SetEnvironmentVariableW(L"VL_TEST_FRAME_SERVER_LOG", callLog_.c_str());
    SetEnvironmentVariableW(L"VL_TEST_CAMERA_SETUP_LOG", setupLog_.c_str());
    SetEnvironmentVariableW(L"VL_TEST_CAMERA_SETUP_EXIT", L"3");
    // The same bytes as beside the program: no setup runs.
    ASSERT_TRUE(vl::test::registerCameraSource(program_ + L"Vistrel.Camera.dll"));
  }
  void TearDown() override {
    vl::test::removeCameraRegistration();
    SetEnvironmentVariableW(L"VL_TEST_FRAME_SERVER", nullptr);
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  std::string calls() const { return vl::test::fileText(callLog_.wstring()); }

  // The mailbox path the camera handed to its media source, once it started.
  std::wstring mailboxPath() const {
    const std::string log = calls();
    const std::size_t at = log.find(kMailboxAttribute);
    if (at == std::string::npos) return {};
    const std::size_t start = at + std::strlen(kMailboxAttribute);
    return vl::fromUtf8(log.substr(start, log.find('\n', start) - start));
  }

  std::wstring program_, pictures_;
  fs::path folder_, callLog_, setupLog_;
};

TEST_F(WindowCamera, BoxStartsFeedsClosesAndReportsAFailedStart) {
  RunningProgram app(program_ + L"Vistrel.exe", {L"--demo"}, program_);
  ASSERT_TRUE(app.started());
  const HWND window = app.window(L"VistrelWindow");
  ASSERT_NE(window, nullptr);
  const HWND panel = FindWindowExW(window, nullptr, L"VistrelPanel", nullptr);
  const HWND box = vl::test::findControl(window, ControlId::VirtualWebcam);
  ASSERT_NE(box, nullptr) << "no camera box: the sensor-group stand-in did not load";
  EXPECT_EQ(vl::test::windowText(box), L"Surface Virtual Webcam");
  EXPECT_FALSE(checked(box));
  EXPECT_TRUE(enabled(box));  // also while the sample video is connected

  // The box in view, as a person would see it: its section opened, the panel scrolled.
  SendMessageW(vl::test::findControl(window, ControlId::VideoSection), BM_CLICK, 0, 0);
  auto inView = [&] {
    RECT row = {};
    RECT area = {};
    GetWindowRect(box, &row);
    GetWindowRect(panel, &area);
    return IsWindowVisible(box) && row.bottom <= area.bottom - 60;
  };
  for (int notch = 0; notch < 40 && !inView(); ++notch) {
    SendMessageW(panel, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-120)), 0);
  }
  EXPECT_TRUE(inView());

  // Checked: the camera starts on its task, then the box is enabled and checked again.
  SendMessageW(box, BM_CLICK, 0, 0);
  if (!waitFor([&] { return enabled(box) && checked(box) && !mailboxPath().empty(); }, 15000)) {
    FoundBox shown{app.id(), L"Vistrel Camera"};
    EnumWindows(matchBox, reinterpret_cast<LPARAM>(&shown));
    FAIL() << "not started: checked " << checked(box) << ", enabled " << enabled(box) << ", calls "
           << calls() << ", message " << vl::toUtf8(shown.text);
  }
  const std::wstring path = mailboxPath();
  EXPECT_EQ(calls(), "MFCreateVirtualCamera 0 0 0 Vistrel Camera {BA973720-F5A4-4A28-BA72-0475957E8F10} 0\n" +
                         std::string(kMailboxAttribute) + vl::toUtf8(path) + "\nStart\n");
  EXPECT_EQ(vl::test::fileText(setupLog_.wstring()), "<missing>");

  // The timer publishes the sample's moving picture: the tick advances and the bytes change.
  std::vector<std::uint8_t> first;
  ASSERT_TRUE(waitFor([&] { first = mailbox(path); return tickOf(first) != 0; }, 10000))
      << "nothing published into " << vl::toUtf8(path) << " (" << first.size() << " bytes)";
  ASSERT_EQ(first.size(), vl::mailbox::kFileSize);
  EXPECT_GT(inkedShare(first), 0.5);  // the 16:9 sample fills the whole picture
  // Top row first: the sample's colour bars begin red on the left and end cyan on the right.
  const std::uint32_t left = rgbAt(first, 150, 60);
  const std::uint32_t right = rgbAt(first, 1200, 60);
  EXPECT_TRUE(similar(left, 0xFF3300)) << std::hex << left;
  EXPECT_TRUE(similar(right, 0x00CCFF)) << std::hex << right;
  std::vector<std::uint8_t> later;
  EXPECT_TRUE(waitFor([&] {
    later = mailbox(path);
    return tickOf(later) > tickOf(first) && !std::equal(first.begin() + 16, first.end(), later.begin() + 16);
  }, 10000));
  vl::test::savePicture(vl::test::capture(window), pictures_ + L"window-camera-on.png");

  // End: the connection's end turns the camera black; it stays on.
  SendMessageW(window, WM_COMMAND, MAKEWPARAM(ControlId::Stream, BN_CLICKED),
               reinterpret_cast<LPARAM>(vl::test::findControl(window, ControlId::Stream)));
  std::vector<std::uint8_t> black;
  EXPECT_TRUE(waitFor([&] { black = mailbox(path); return black.size() == vl::mailbox::kFileSize && allZero(black); },
                      10000));
  EXPECT_TRUE(checked(box));
  EXPECT_TRUE(enabled(box));

  // Unchecked: the camera is taken down at once and the mailbox file goes.
  SendMessageW(box, BM_CLICK, 0, 0);
  EXPECT_FALSE(checked(box));
  EXPECT_TRUE(waitFor([&] { return !fs::exists(path); }, 5000));
  const std::string log = calls();
  EXPECT_EQ(log.substr(log.find("Start\n")), "Start\nStop\nRemove\nShutdown\n");

  // A failed start: the registration is gone, so the setup runs and fails.
  vl::test::removeCameraRegistration();
  SendMessageW(box, BM_CLICK, 0, 0);
  FoundBox found{app.id(), L"Vistrel Camera"};
  EXPECT_TRUE(waitFor([&] { EnumWindows(matchBox, reinterpret_cast<LPARAM>(&found)); return found.window != nullptr; },
                      15000));
  EXPECT_EQ(found.text,
            L"Camera source installation failed. Install the latest signed Vistrel package and retry.\n\n"
            L"If Windows denied camera access, enable Camera access and Let desktop apps access your camera "
            L"in Settings, then try again.");
  EXPECT_FALSE(checked(box));
  EXPECT_TRUE(enabled(box));
  if (found.window != nullptr) {
    vl::test::savePicture(vl::test::capture(found.window), pictures_ + L"window-camera-failed-box.png");
    PostMessageW(found.window, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    EXPECT_TRUE(waitFor([&] { return IsWindow(found.window) == FALSE; }, 5000));
  }
  EXPECT_EQ(vl::test::fileText(setupLog_.wstring()), "setup\n");
  EXPECT_FALSE(checked(box));

  PostMessageW(window, WM_CLOSE, 0, 0);
  EXPECT_EQ(app.waitExit(20000), 0u);
}

}  // namespace
