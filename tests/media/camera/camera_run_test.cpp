// "Vistrel.exe --camera-test demo.ts OUT" under Wine. Needs root (the mailbox's access list
// becomes Unix mode 000 under Wine; only root reopens it, as the media source does). Frame
// Server is the test-only mfsensorgroup.dll in the prefix's system32, and the program folder
// "program" holds the test-only mf.dll that lists the started camera; "program-no-devices"
// lacks it, so there Wine lists no capture device at all. The media
// source is registered as the setup program would register it, with the program folder's bytes,
// so no setup program runs.
#include <gtest/gtest.h>
#include <windows.h>
// windows.h first.
#include <objbase.h>
#include <wincodec.h>
#include <wrl/client.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "launcher/exe_folder.h"
#include "launcher/program_run.h"
#include "media/camera/camera_registration.h"
#include "media/camera/frame_server_standin.h"

namespace {

namespace fs = std::filesystem;
using vl::test::fileText;

class CameraRun : public testing::Test {
 protected:
  void SetUp() override {
    const std::string test = testing::UnitTest::GetInstance()->current_test_info()->name();
    folder_ = vl::test::freshFolder(vl::test::exeFolder() + L"camera-run-" +
                                    std::wstring(test.begin(), test.end()));
    calls_ = folder_ + L"\\calls.log";
    SetEnvironmentVariableW(vl::test::kFrameServerEnv, L"1");
    SetEnvironmentVariableW(vl::test::kFrameServerLogEnv, calls_.c_str());
    SetEnvironmentVariableW(vl::test::kFrameServerFailEnv, nullptr);
    ASSERT_TRUE(vl::test::registerCameraSource(program() + L"Vistrel.Camera.dll"));
  }
  void TearDown() override {
    vl::test::removeCameraRegistration();
    SetEnvironmentVariableW(vl::test::kFrameServerEnv, nullptr);
    SetEnvironmentVariableW(vl::test::kFrameServerFailEnv, nullptr);
  }

  static std::wstring program(const wchar_t* name = L"program") {
    return vl::test::exeFolder() + name + L"\\";
  }

  // The exit code; the report is at report(name).
  DWORD run(const std::wstring& input, const std::wstring& name,
            const wchar_t* folder = L"program", const wchar_t* exe = L"Vistrel.exe") {
    const vl::test::ProgramRun done = vl::test::runProgram(
        program(folder) + exe, {L"--camera-test", input, report(name)});
    EXPECT_FALSE(done.timedOut);
    EXPECT_TRUE(done.messageBoxes.empty());
    return done.exitCode;
  }
  std::wstring report(const std::wstring& name) const { return folder_ + L"\\" + name; }

  std::wstring folder_, calls_;
};

constexpr char kNeedsRoot[] = "(under Wine the camera tests need root to reopen the mailbox)";

TEST_F(CameraRun, SampleStreamPassesThroughTheVirtualCamera) {
  ASSERT_EQ(run(program() + L"demo.ts", L"camera.txt"), 0u)
      << fileText(report(L"camera.txt")) << kNeedsRoot;
  const std::string text = fileText(report(L"camera.txt"));
  double mean = 0;
  const auto meanAt = text.find("Captured 1280x720 mean RGB=");
  ASSERT_NE(meanAt, std::string::npos) << text;
  ASSERT_EQ(std::sscanf(text.c_str() + meanAt, "Captured 1280x720 mean RGB=%lf", &mean), 1) << text;
  char meanText[32];
  std::snprintf(meanText, sizeof meanText, "%g", mean);
  EXPECT_EQ(text, std::string("Virtual camera started\nCapture source activated\n"
                              "Captured 1280x720 mean RGB=") + meanText + "\nPASS\n");
  EXPECT_GT(mean, 10.0);
  EXPECT_GT(fs::file_size(report(L"camera.txt.png")), 10000u);
  // The camera was taken down in order and its mailbox deleted itself.
  const std::string calls = fileText(calls_);
  EXPECT_NE(calls.find("\nStart\nStop\nRemove\nShutdown\n"), std::string::npos) << calls;
  const auto mailboxAt = calls.find("SetString {64D784CC-49D0-4F95-81EB-34952D1C2A01} ");
  ASSERT_NE(mailboxAt, std::string::npos) << calls;
  const auto start = mailboxAt + 50;
  const std::string mailbox = calls.substr(start, calls.find('\n', start) - start);
  EXPECT_FALSE(fs::exists(fs::u8path(mailbox))) << mailbox;
}

// The 64-bit Program Files folder, as the environment names it.
fs::path programFiles() {
  wchar_t path[MAX_PATH] = {};
  GetEnvironmentVariableW(L"ProgramW6432", path, MAX_PATH);
  return path;
}

std::size_t installFolders(const fs::path& base) {
  std::error_code error;
  std::size_t count = 0;
  for (auto it = fs::directory_iterator(base, error); !error && it != fs::directory_iterator(); ++it) {
    ++count;
  }
  return count;
}

// The first start on a machine runs the real setup program, which installs and registers the
// signed media source; the second finds the same bytes registered and runs no setup.
TEST_F(CameraRun, FirstStartInstallsTheSourceThroughTheSetupProgram) {
  const fs::path maker = programFiles() / L"Ambergale";
  std::error_code ignored;
  fs::remove_all(maker, ignored);
  vl::test::removeCameraRegistration();
  const std::wstring folder = program(L"program-setup");
  EXPECT_EQ(run(folder + L"demo.ts", L"first.txt", L"program-setup"), 0u);
  EXPECT_NE(fileText(report(L"first.txt")).find("\nPASS\n"), std::string::npos)
      << fileText(report(L"first.txt"));
  wchar_t installed[MAX_PATH] = {};
  DWORD size = sizeof installed;
  EXPECT_EQ(RegGetValueW(HKEY_LOCAL_MACHINE, vl::kCameraSourceKey, nullptr,
                         RRF_RT_REG_SZ | RRF_SUBKEY_WOW6464KEY, nullptr, installed, &size),
            ERROR_SUCCESS);
  EXPECT_EQ(fs::path(installed).parent_path().parent_path(), maker / L"Vistrel Camera") << installed;
  EXPECT_EQ(installFolders(maker / L"Vistrel Camera"), 1u);

  EXPECT_EQ(run(folder + L"demo.ts", L"second.txt", L"program-setup"), 0u);
  EXPECT_NE(fileText(report(L"second.txt")).find("\nPASS\n"), std::string::npos);
  EXPECT_EQ(installFolders(maker / L"Vistrel Camera"), 1u);  // no second install
  fs::remove_all(maker, ignored);
}

// A PNG's pixels as top-down BGRA; empty when it cannot be read.
struct Png {
  UINT width = 0, height = 0;
  std::vector<std::uint8_t> bgra;
};

Png readPng(const fs::path& path) {
  const HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  Png png;
  {
    Microsoft::WRL::ComPtr<IWICImagingFactory> factory;
    Microsoft::WRL::ComPtr<IWICBitmapDecoder> decoder;
    Microsoft::WRL::ComPtr<IWICBitmapFrameDecode> frame;
    Microsoft::WRL::ComPtr<IWICFormatConverter> bgra;
    if (SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&factory))) &&
        SUCCEEDED(factory->CreateDecoderFromFilename(path.c_str(), nullptr, GENERIC_READ,
                                                     WICDecodeMetadataCacheOnDemand, &decoder)) &&
        SUCCEEDED(decoder->GetFrame(0, &frame)) && SUCCEEDED(factory->CreateFormatConverter(&bgra)) &&
        SUCCEEDED(bgra->Initialize(frame.Get(), GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone, nullptr, 0,
                                   WICBitmapPaletteTypeCustom)) &&
        SUCCEEDED(bgra->GetSize(&png.width, &png.height))) {
      png.bgra.resize(static_cast<std::size_t>(png.width) * png.height * 4);
      if (FAILED(bgra->CopyPixels(nullptr, png.width * 4, static_cast<UINT>(png.bgra.size()), png.bgra.data()))) {
        png = {};
      }
    }
  }
  if (SUCCEEDED(com)) CoUninitialize();
  return png;
}

// A 4:3 stream reaches the camera pillarboxed: black bars left and right of the picture.
TEST_F(CameraRun, FourByThreeStreamArrivesPillarboxed) {
  wchar_t fixture[MAX_PATH] = {};
  ASSERT_GT(GetEnvironmentVariableW(L"VL_CAMERA_FIXTURE", fixture, MAX_PATH), 0u);
  ASSERT_EQ(run(fixture, L"four-by-three.txt"), 0u)
      << fileText(report(L"four-by-three.txt")) << kNeedsRoot;
  const std::string text = fileText(report(L"four-by-three.txt"));
  EXPECT_EQ(text.substr(text.size() - 5), "PASS\n") << text;
  const Png picture = readPng(report(L"four-by-three.txt.png"));
  ASSERT_EQ(picture.width, 1280u);
  ASSERT_EQ(picture.height, 720u);
  // The fixture is 320 x 240 (tests/media/CMakeLists.txt): 720 rows high it is 960 columns
  // wide, centred; a column or two at each edge may go either way.
  constexpr int kColumns = 720 * 320 / 240;
  constexpr int kLeft = (1280 - kColumns) / 2;
  constexpr int kEdge = 2;
  const auto litRows = [&](int x) {
    int lit = 0;
    for (int y = 0; y < 720; ++y) {
      const std::uint8_t* p = &picture.bgra[(static_cast<std::size_t>(y) * 1280 + x) * 4];
      lit += (p[0] > 8 || p[1] > 8 || p[2] > 8) ? 1 : 0;
    }
    return lit;
  };
  for (int x = 0; x < 1280; ++x) {
    const bool bar = x < kLeft - kEdge || x >= kLeft + kColumns + kEdge;
    const bool inside = x >= kLeft + kEdge && x < kLeft + kColumns - kEdge;
    if (bar) {
      ASSERT_EQ(litRows(x), 0) << "column " << x << " should be bar";
    } else if (inside) {
      ASSERT_GT(litRows(x), 360) << "column " << x << " should be picture";
    }
  }
}

// A camera that shows only black (here: its source reads an all-zero file, named as a mailbox,
// instead of the mailbox) is read twenty times; the picture and the mean are still written.
TEST_F(CameraRun, BlackCameraFailsAfterItsPictureAndMean) {
  const std::wstring zeros = folder_ + L"\\camera-00000000-0000-0000-0000-000000000000.frames";
  {
    std::ofstream file(fs::path(zeros), std::ios::binary);
    file << std::string(3686416, '\0');
  }
  SetEnvironmentVariableW(vl::test::kFrameServerMailboxEnv, zeros.c_str());
  const DWORD exitCode = run(program() + L"demo.ts", L"black.txt");
  SetEnvironmentVariableW(vl::test::kFrameServerMailboxEnv, nullptr);
  EXPECT_EQ(exitCode, 1u);
  EXPECT_EQ(fileText(report(L"black.txt")),
            "Virtual camera started\nCapture source activated\nCaptured 1280x720 mean RGB=0\n"
            "FAIL: Camera delivered black instead of the decoded fixture\n");
  EXPECT_TRUE(fs::exists(report(L"black.txt.png")));
}

TEST_F(CameraRun, FailuresEndWithTheirReportLine) {
  struct Case {
    const wchar_t* name;
    const wchar_t* input;  // in the program folder
    const wchar_t* folder;
    const wchar_t* fail;   // the Frame Server call made to fail, or null
    bool frameServer;
    const char* report;
    const wchar_t* exe = L"Vistrel.exe";
  };
  const Case cases[] = {
      {L"no-input.txt", L"no-such.ts", L"program", nullptr, true,
       "FAIL: No decoded camera test frame\n"},
      {L"no-frame-server.txt", L"demo.ts", L"program", nullptr, false,
       "FAIL: Virtual cameras require Windows 11.\n"},
      // The wine-prepare step gives this copy of Vistrel.exe Windows 10.
      {L"windows-10.txt", L"demo.ts", L"program", nullptr, true,
       "FAIL: Virtual cameras require Windows 11.\n", L"VistrelWin10.exe"},
      {L"start-fails.txt", L"demo.ts", L"program", L"Start", true,
       "FAIL: Start virtual camera (0x8000ffff)\n"},
      {L"not-listed.txt", L"demo.ts", L"program-no-devices", nullptr, true,
       "Virtual camera started\nFAIL: Virtual camera not enumerated\n"},
  };
  for (const Case& c : cases) {
    SetEnvironmentVariableW(vl::test::kFrameServerEnv, c.frameServer ? L"1" : nullptr);
    SetEnvironmentVariableW(vl::test::kFrameServerFailEnv, c.fail);
    EXPECT_EQ(run(program(c.folder) + c.input, c.name, c.folder, c.exe), 1u)
        << vl::test::narrow(c.name);
    EXPECT_EQ(fileText(report(c.name)), c.report);
    EXPECT_FALSE(fs::exists(report(c.name) + L".png"));
  }
}

}  // namespace
