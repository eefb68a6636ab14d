// VirtualCamera and its mailbox under Wine. Needs root: the mailbox's access list becomes Unix
// mode 000 under Wine, and only root can open the file a second time, as the media source does.
// Frame Server is the test-only mfsensorgroup.dll in the prefix's system32 (it loads only while
// VL_TEST_FRAME_SERVER=1); the setup program beside this test is a stand-in that exits with the
// code the test gives it.
#include <gtest/gtest.h>
#include <windows.h>
// windows.h first.
#include <mfapi.h>

#include <atomic>
#include <cstdio>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "camera/camera_reader.h"
#include "camera/mailbox_name.h"
#include "common/unique_handle.h"
#include "launcher/program_run.h"
#include "link/error_message.h"
#include "media/camera/camera_registration.h"
#include "media/camera/frame_server_standin.h"
#include "media/camera/mailbox_bytes.h"
#include "native/link/names.h"
#include "native/link/text.h"
#include "native/media/camera_letterbox.h"
#include "native/media/camera_mailbox_format.h"
#include "native/media/virtual_camera.h"

namespace vl {

// Gives the tests the mailbox of a camera directly. The CameraMailbox tests use it to create one
// without start, and so without setup, registration or the sensor-group library; the start tests
// read the path to see what was left behind.
struct VirtualCameraProbe {
  static void createMailbox(VirtualCamera& camera) { camera.createMailbox(); }
  // Returns a copy, so a test can still look for the file after the camera has closed.
  static std::wstring path(const VirtualCamera& camera) { return camera.mailboxPath; }
};

}  // namespace vl

namespace {

namespace fs = std::filesystem;
using vl::VirtualCameraProbe;
using vl::test::errorMessage;

// The tests compare the whole message, so a change of wording has to be made here as well.
constexpr char kNeedsWindows11[] = "Virtual cameras require Windows 11.";
constexpr char kSetupFailed[] =
    "Camera source installation failed. Install the latest signed Vistrel package and retry.";

// Blue holds the shade, which tells one frame from another; green and red follow the pixel's
// index, so a shifted or badly scaled picture differs too. Pixel 300 gets green 44 (300 - 256) and
// red 52 (44 * 7 = 308, less 256).
vl::FrameSnapshot colourFrame(int width, int height, std::uint8_t shade) {
  vl::FrameSnapshot f;
  f.width = width;
  f.height = height;
  f.bgra.resize(static_cast<std::size_t>(width) * height * 4);
  for (std::size_t i = 0; i < f.bgra.size(); i += 4) {
    const auto p = static_cast<std::uint8_t>(i / 4);
    f.bgra[i] = shade;
    f.bgra[i + 1] = p;
    f.bgra[i + 2] = static_cast<std::uint8_t>(p * 7);
    f.bgra[i + 3] = 255;
  }
  return f;
}

// A second handle on the mailbox, as the media source opens it.
vl::UniqueHandle openMailbox(const std::wstring& path) {
  // An open fails when its share mode leaves out an access that another handle holds, so this one
  // shares reading, writing and deleting.
  vl::UniqueHandle file(CreateFileW(path.c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, 0, nullptr));
  // Read at once, before another call can change it.
  const DWORD error = GetLastError();
  // A failed open is recorded but does not stop the test: the fatal ASSERT macros cannot be used
  // in a function that returns a value.
  EXPECT_TRUE(file.valid()) << "cannot reopen the mailbox (error " << error
                            << "): the camera tests need root under Wine";
  return file;
}

// Asks for one byte beyond the format's size, so a file that has grown fails the size checks
// instead of being cut to fit. The handle closes after the read and does not keep the file in
// being.
std::vector<std::uint8_t> mailboxBytes(const std::wstring& path) {
  return vl::test::readMailbox(openMailbox(path).get(), 1);
}

std::uint64_t tickOf(const std::vector<std::uint8_t>& bytes) { return vl::test::mailboxTick(bytes); }

// True for an empty vector as well, so the tests check the number of bytes beside it.
bool allZero(const std::vector<std::uint8_t>& bytes) {
  for (std::uint8_t b : bytes) {
    if (b != 0) return false;
  }
  return true;
}

// Locks the whole mailbox from offset 0, which the zeroed OVERLAPPED gives. Flags of 0 ask for a
// shared lock, LOCKFILE_EXCLUSIVE_LOCK for an exclusive one; without the fail-immediately flag the
// call waits for the range.
bool lockRange(HANDLE file, DWORD flags) {
  OVERLAPPED range = {};
  return LockFileEx(file, flags, 0, static_cast<DWORD>(vl::mailbox::kFileSize), 0, &range) != FALSE;
}

// Must name the same offset and length as lockRange, since Windows does not unlock part of a
// locked range.
void unlockRange(HANDLE file) {
  OVERLAPPED range = {};
  UnlockFileEx(file, 0, static_cast<DWORD>(vl::mailbox::kFileSize), 0, &range);
}

TEST(CameraMailbox, NewMailboxIsAZeroedFileInTheDataFolder) {
  vl::VirtualCamera camera;
  VirtualCameraProbe::createMailbox(camera);
  const fs::path path = VirtualCameraProbe::path(camera);
  EXPECT_EQ(path.parent_path(), vl::appDataDir());
  const std::wstring name = path.filename().wstring();
  // "camera-", a GUID of 36 characters without braces, and ".frames". This check is fatal because
  // substr below would throw on a name that is too short.
  ASSERT_EQ(name.size(), 7u + 36 + 7) << path;
  EXPECT_EQ(name.substr(0, 7), L"camera-");
  EXPECT_EQ(name.substr(43), L".frames");
  // Searching from the end of the prefix, the first character that is neither an upper-case hex
  // digit nor a dash must be the dot at 7 + 36 = 43.
  EXPECT_EQ(name.find_first_not_of(L"0123456789ABCDEF-", 7), 43u);
  EXPECT_TRUE(vl::camera::isMailboxPath(path.wstring())) << path;  // the media source opens it
  const auto bytes = mailboxBytes(path);
  EXPECT_EQ(bytes.size(), vl::mailbox::kFileSize);
  EXPECT_TRUE(allZero(bytes));

  vl::VirtualCamera second;
  VirtualCameraProbe::createMailbox(second);
  EXPECT_NE(VirtualCameraProbe::path(second), path.wstring());  // a new name every time
}

TEST(CameraMailbox, PublishWritesTheLetterboxedPictureThenItsTick) {
  vl::VirtualCamera camera;
  VirtualCameraProbe::createMailbox(camera);
  const std::wstring path = VirtualCameraProbe::path(camera);
  // A 4:3 frame, while the picture is 16:9, so the letterbox has to leave bars.
  const auto frame = colourFrame(640, 480, 9);
  // Together with the second reading below, this brackets the tick that publish writes.
  const std::uint64_t before = GetTickCount64();
  camera.publish(frame);
  const auto bytes = mailboxBytes(path);
  ASSERT_EQ(bytes.size(), vl::mailbox::kFileSize);
  EXPECT_GE(tickOf(bytes), before);
  EXPECT_LE(tickOf(bytes), GetTickCount64());
  EXPECT_TRUE(allZero({bytes.begin() + 8, bytes.begin() + 16}));  // reserved
  // The picture starts at byte 16, after the tick and the reserved bytes, and must match the plain
  // letterbox byte for byte, whichever way publish draws it.
  std::vector<std::uint8_t> expected(vl::mailbox::kPixelsSize);
  vl::drawLetterboxPlain(frame, expected.data());
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), bytes.begin() + 16));

  // Frames that cannot be drawn leave picture and tick as they were.
  for (vl::FrameSnapshot bad : {colourFrame(4, 4, 1), colourFrame(4, 4, 2), colourFrame(4, 4, 3)}) {
    // Leaves 63 bytes where 4 x 4 pixels need 64.
    bad.bgra.pop_back();
    camera.publish(bad);
  }
  vl::FrameSnapshot empty;
  camera.publish(empty);
  // Here the 64 bytes are present and only the width rules the frame out.
  vl::FrameSnapshot zeroWidth = colourFrame(4, 4, 4);
  zeroWidth.width = 0;
  camera.publish(zeroWidth);
  // Compares the whole file, tick included, so a refused frame may not refresh the time either.
  EXPECT_EQ(mailboxBytes(path), bytes);
}

TEST(CameraMailbox, PublishSkipsWhileTheReaderHoldsTheLock) {
  vl::VirtualCamera camera;
  VirtualCameraProbe::createMailbox(camera);
  const std::wstring path = VirtualCameraProbe::path(camera);
  camera.publish(colourFrame(1280, 720, 1));
  const auto first = mailboxBytes(path);
  const vl::UniqueHandle reader = openMailbox(path);
  ASSERT_TRUE(lockRange(reader.get(), 0));  // shared, as a reader copies
  // Longer than the usual 10 to 16 ms step of GetTickCount64, so the two ticks would differ.
  Sleep(20);  // a later tick would show a publish that went through
  // Has to return without waiting: the lock is released by this same thread on the next line, so a
  // publish that waited would hang the test.
  camera.publish(colourFrame(1280, 720, 2));
  unlockRange(reader.get());
  // Read after the unlock, which shows that the skipped frame was not kept and written later.
  EXPECT_EQ(mailboxBytes(path), first);
  camera.publish(colourFrame(1280, 720, 3));
  const auto third = mailboxBytes(path);
  EXPECT_GT(tickOf(third), tickOf(first));
  // A 1280 x 720 frame fills the picture without bars, so the first pixel's blue byte is the shade
  // of the third frame.
  EXPECT_EQ(third[16], 3);
}

TEST(CameraMailbox, ClearWaitsForTheReaderThenZeroesEverything) {
  vl::VirtualCamera camera;
  VirtualCameraProbe::createMailbox(camera);
  const std::wstring path = VirtualCameraProbe::path(camera);
  camera.publish(colourFrame(320, 240, 5));
  const vl::UniqueHandle reader = openMailbox(path);
  ASSERT_TRUE(lockRange(reader.get(), LOCKFILE_EXCLUSIVE_LOCK));
  std::atomic<bool> cleared = false;
  // On a thread of its own, because clear blocks until this thread unlocks the range.
  std::thread clearing([&] {
    camera.clear();
    cleared = true;
  });
  // Time for the other thread to reach the lock. A clear that did not wait would normally have
  // finished by then.
  Sleep(300);
  EXPECT_FALSE(cleared);
  EXPECT_NE(tickOf(mailboxBytes(path)), 0u);
  unlockRange(reader.get());
  // Joined before the file is read, so the clear is complete.
  clearing.join();
  const auto bytes = mailboxBytes(path);
  EXPECT_EQ(bytes.size(), vl::mailbox::kFileSize);
  EXPECT_TRUE(allZero(bytes));
}

TEST(CameraMailbox, NothingHappensOutsideStartAndClose) {
  // A camera that was never started takes publish, clear and repeated closes without effect and
  // has no mailbox path.
  vl::VirtualCamera idle;
  idle.publish(colourFrame(16, 9, 1));
  idle.clear();
  idle.close();
  idle.close();
  EXPECT_TRUE(VirtualCameraProbe::path(idle).empty());

  vl::VirtualCamera camera;
  VirtualCameraProbe::createMailbox(camera);
  const std::wstring path = VirtualCameraProbe::path(camera);
  {
    // The inner block sets how long this handle lives; the file may disappear only once it is
    // closed.
    const vl::UniqueHandle reader = openMailbox(path);
    // Puts something other than zeros in the file, so the check after close proves a clear.
    camera.publish(colourFrame(16, 9, 1));
    camera.close();
    // A reader's handle keeps the file, cleared, until it lets go.
    EXPECT_TRUE(fs::exists(path));
    DWORD read = 0;
    std::vector<std::uint8_t> bytes(vl::mailbox::kFileSize);
    // Reads through the handle opened before close. Nothing has been read through it yet, so it
    // still stands at the start of the file.
    ReadFile(reader.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr);
    EXPECT_EQ(read, vl::mailbox::kFileSize);
    EXPECT_TRUE(allZero(bytes));
  }
  EXPECT_FALSE(fs::exists(path));
  // After close these calls must neither fail nor bring the file back.
  camera.publish(colourFrame(16, 9, 1));
  camera.clear();
  camera.close();
  EXPECT_FALSE(fs::exists(path));
}

// The media source reads in another process while this one publishes pictures of one colour
// each: no delivered picture is half of one and half of another.
TEST(CameraMailbox, AReaderInAnotherProcessNeverSeesAHalfPublishedPicture) {
  wchar_t program[MAX_PATH] = {};
  wchar_t probe[MAX_PATH] = {};
  // The call returns 0 for an unset variable, so a run without these two paths stops here with a
  // clear failure.
  ASSERT_GT(GetEnvironmentVariableW(L"VL_PROGRAM_DIR", program, MAX_PATH), 0u);
  ASSERT_GT(GetEnvironmentVariableW(L"VL_CAMERA_READ_PROBE", probe, MAX_PATH), 0u);
  vl::VirtualCamera camera;
  VirtualCameraProbe::createMailbox(camera);
  std::vector<vl::FrameSnapshot> palette;
  for (int colour = 1; colour <= 8; ++colour) {
    vl::FrameSnapshot f;
    f.width = 1920;  // scaled to the whole picture
    f.height = 1080;
    // Blue and green both change with the colour: colour 1 gives 30 and 254, colour 8 gives 240
    // and 247. Rows from two frames in one picture therefore differ.
    const std::uint8_t pixel[4] = {std::uint8_t(colour * 30), std::uint8_t(255 - colour), 7, 255};
    f.bgra.resize(std::size_t{1920} * 1080 * 4);
    for (std::size_t i = 0; i < f.bgra.size(); i += 4) std::memcpy(&f.bgra[i], pixel, 4);
    palette.push_back(std::move(f));
  }
  std::atomic<bool> stop = false;
  // Publishes round the palette until told to stop, with a short pause between frames in which the
  // reader can get at the mailbox.
  std::thread publisher([&] {
    for (std::size_t n = 0; !stop; ++n) {
      camera.publish(palette[n % palette.size()]);
      Sleep(1);
    }
  });
  const std::wstring report = (fs::temp_directory_path() / L"vl-camera-read-probe.txt").wstring();
  // Removes a report from an earlier run, so a probe that writes nothing cannot pass on old
  // results.
  DeleteFileW(report.c_str());
  vl::test::ProgramStart start;
  start.timeoutMs = 60000;
  // The probe gets the media source library, the mailbox, the number of samples to read and the
  // path for its report.
  const vl::test::ProgramRun run = vl::test::runProgram(
      probe, {(fs::path(program) / L"Vistrel.Camera.dll").wstring(), VirtualCameraProbe::path(camera),
              L"60", report},
      start);
  // The publisher is stopped and joined before the fatal checks below: leaving the test while the
  // thread is still joinable would end the whole program.
  stop = true;
  publisher.join();
  ASSERT_FALSE(run.timedOut);
  const std::string text = vl::test::fileText(report);
  EXPECT_EQ(run.exitCode, 0u) << text;
  int samples = -1, torn = -1, colours = -1;
  // sscanf returns the number of values it converted, so 3 means that the report has its full
  // form.
  ASSERT_EQ(std::sscanf(text.c_str(), "samples=%d torn=%d colours=%d", &samples, &torn, &colours), 3)
      << text;
  EXPECT_EQ(samples, 60);
  EXPECT_EQ(torn, 0);
  // Shows that the picture kept changing during the reads; with one colour throughout, a count of
  // no torn pictures would prove little.
  EXPECT_GE(colours, 3);
  DeleteFileW(report.c_str());
}

// Start with the stand-ins: a fresh registration state, logs of the setup program and of the
// sensor-group calls, and a forced failure when asked.
class VirtualCameraStart : public testing::Test {
 protected:
  // The folder name holds the process id, so test programs running side by side keep their logs
  // apart. Clearing the registration and the library beside the test makes each test begin as if
  // nothing were installed.
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("vl-virtual-camera-" + std::to_string(GetCurrentProcessId()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    setupLog_ = folder_ / L"setup.log";
    callLog_ = folder_ / L"calls.log";
    // Set before any camera starts, because the library checks it while loading.
    SetEnvironmentVariableW(vl::test::kFrameServerEnv, L"1");
    SetEnvironmentVariableW(vl::test::kFrameServerLogEnv, callLog_.c_str());
    // A null value removes the variable, so a failure chosen by an earlier test does not carry
    // over.
    SetEnvironmentVariableW(vl::test::kFrameServerFailEnv, nullptr);
    SetEnvironmentVariableW(L"VL_TEST_CAMERA_SETUP_LOG", setupLog_.c_str());
    SetEnvironmentVariableW(L"VL_TEST_CAMERA_SETUP_EXIT", nullptr);
    removeRegistration();
    fs::remove(source());
  }
  void TearDown() override {
    removeRegistration();
    // Cleanup errors are dropped here, while SetUp's calls throw, so leftovers show up when the
    // next test begins.
    std::error_code ignored;
    fs::remove(source(), ignored);
    fs::remove_all(folder_, ignored);
    SetEnvironmentVariableW(vl::test::kFrameServerEnv, nullptr);
  }

  static fs::path source() { return vl::exeDir() / L"Vistrel.Camera.dll"; }

  static void writeFile(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  }

  static void registerSource(const fs::path& path) {
    ASSERT_TRUE(vl::test::registerCameraSource(path));
  }
  static void removeRegistration() { vl::test::removeCameraRegistration(); }

  // The media source beside the test and a registered copy with the same bytes, so no setup runs.
  void registerSameSource() {
    // Plain text is enough, since the tests that use this helper force a failure before the
    // library would be loaded; only the comparison of bytes matters.
    writeFile(source(), "a media source");
    writeFile(folder_ / L"installed.dll", "a media source");
    registerSource(folder_ / L"installed.dll");
  }

  // A missing file reads as an empty string, so an empty log means that the calls never happened.
  static std::string text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::string calls() const { return text(callLog_); }
  std::string setupRuns() const { return text(setupLog_); }

  fs::path folder_, setupLog_, callLog_;
};

TEST_F(VirtualCameraStart, WithoutTheSensorGroupLibraryThereIsNoVirtualCamera) {
  SetEnvironmentVariableW(vl::test::kFrameServerEnv, nullptr);  // the stand-in refuses to load
  EXPECT_FALSE(vl::VirtualCamera::isSupported());
  vl::VirtualCamera camera;
  // The missing library is reported first, before setup runs or a mailbox is made, as the next
  // checks show.
  EXPECT_EQ(errorMessage([&] { camera.start(); }), kNeedsWindows11);
  EXPECT_TRUE(VirtualCameraProbe::path(camera).empty());  // no mailbox was made
  EXPECT_EQ(setupRuns(), "");

  // Switched back within the same test, which shows that isSupported looks again and does not keep
  // its first answer.
  SetEnvironmentVariableW(vl::test::kFrameServerEnv, L"1");
  EXPECT_TRUE(vl::VirtualCamera::isSupported());  // build 22631 and the library with its export
}

TEST_F(VirtualCameraStart, SetupRunsWhenTheRegistrationIsMissingOrNamesOtherBytes) {
  // A code other than zero, which start must turn into the setup message.
  SetEnvironmentVariableW(L"VL_TEST_CAMERA_SETUP_EXIT", L"3");
  vl::VirtualCamera camera;
  writeFile(source(), "a media source");
  EXPECT_EQ(errorMessage([&] { camera.start(); }), kSetupFailed);  // no key
  writeFile(folder_ / L"older.dll", "an older media source");
  registerSource(folder_ / L"older.dll");
  EXPECT_EQ(errorMessage([&] { camera.start(); }), kSetupFailed);  // other bytes
  registerSource(folder_ / L"missing.dll");
  EXPECT_EQ(errorMessage([&] { camera.start(); }), kSetupFailed);  // registered file missing
  fs::remove(source());
  registerSource(folder_ / L"older.dll");
  EXPECT_EQ(errorMessage([&] { camera.start(); }), kSetupFailed);  // none beside the program
  // One line for each of the four failed starts, so setup runs once per start and is not repeated
  // on failure.
  EXPECT_EQ(setupRuns(), "setup\nsetup\nsetup\nsetup\n");
  EXPECT_EQ(calls(), "");  // the camera is never created after a failed setup
  EXPECT_TRUE(VirtualCameraProbe::path(camera).empty());

  // Setup succeeds: the registration is not checked again and the start goes on.
  SetEnvironmentVariableW(L"VL_TEST_CAMERA_SETUP_EXIT", L"0");
  // Ends the start at the creation step. The registration still names older.dll and there is no
  // library beside the program, so getting this far proves that the exit code 0 was enough.
  SetEnvironmentVariableW(vl::test::kFrameServerFailEnv, L"MFCreateVirtualCamera");
  EXPECT_EQ(errorMessage([&] { camera.start(); }), "Create virtual camera (0x8000ffff)");
  EXPECT_EQ(setupRuns(), "setup\nsetup\nsetup\nsetup\nsetup\n");
  EXPECT_FALSE(fs::exists(VirtualCameraProbe::path(camera)));
}

TEST_F(VirtualCameraStart, SameRegisteredBytesRunNoSetup) {
  registerSameSource();
  SetEnvironmentVariableW(vl::test::kFrameServerFailEnv, L"MFCreateVirtualCamera");
  vl::VirtualCamera camera;
  EXPECT_EQ(errorMessage([&] { camera.start(); }), "Create virtual camera (0x8000ffff)");
  EXPECT_EQ(setupRuns(), "");
  // The zeros are the type, lifetime and access; after the name and the class id comes the
  // category count. Nothing follows, because no camera exists to be taken down.
  EXPECT_EQ(calls(),
            "MFCreateVirtualCamera 0 0 0 Vistrel Camera {BA973720-F5A4-4A28-BA72-0475957E8F10} 0\n");
}

TEST_F(VirtualCameraStart, FailedCallsGiveTheirStepAndLeaveNothingBehind) {
  registerSameSource();
  struct Case {
    const wchar_t* call;
    const char* message;
    const char* log;  // after the creation line
  };
  const Case cases[] = {
      {L"SetString", "Set camera source (0x8000ffff)", "SetString {64D784CC-49D0-4F95-81EB-34952D1C2A01}"},
      {L"Start", "Start virtual camera (0x8000ffff)", "SetString {64D784CC-49D0-4F95-81EB-34952D1C2A01}"},
  };
  for (const Case& c : cases) {
    // Each case starts with an empty log, so a line from the previous one cannot satisfy it.
    fs::remove(callLog_);
    SetEnvironmentVariableW(vl::test::kFrameServerFailEnv, c.call);
    vl::VirtualCamera camera;
    EXPECT_EQ(errorMessage([&] { camera.start(); }), c.message);
    // The path stays readable after a failed start, although the file itself is gone.
    const std::wstring path = VirtualCameraProbe::path(camera);
    EXPECT_FALSE(path.empty());
    EXPECT_FALSE(fs::exists(path));
    const std::string log = calls();
    const std::string setString = std::string(c.log) + " " + vl::toUtf8(path) + "\n";
    EXPECT_NE(log.find(setString), std::string::npos) << log;
    // Whatever failed, the created camera is taken down in this order.
    const std::string tail = log.substr(log.size() >= 21 ? log.size() - 21 : 0);
    EXPECT_EQ(tail, "Stop\nRemove\nShutdown\n") << log;
    camera.close();  // harmless after the start's own close
  }
}

// The media source of the program folder, registered with the same bytes beside the test.
TEST_F(VirtualCameraStart, StartedCameraIsListedAndShowsThePublishedPicture) {
  // The source is activated and read in this process, so Media Foundation has to be running first.
  vl::test::startMediaFoundation();
  wchar_t program[MAX_PATH] = {};
  ASSERT_GT(GetEnvironmentVariableW(L"VL_PROGRAM_DIR", program, MAX_PATH), 0u);
  const fs::path library = fs::path(program) / L"Vistrel.Camera.dll";
  fs::copy_file(library, source(), fs::copy_options::overwrite_existing);
  registerSource(library);

  vl::VirtualCamera camera;
  camera.start();
  const std::wstring path = VirtualCameraProbe::path(camera);
  EXPECT_TRUE(fs::exists(path));
  EXPECT_EQ(setupRuns(), "");
  const std::string started = calls();
  EXPECT_EQ(started,
            "MFCreateVirtualCamera 0 0 0 Vistrel Camera {BA973720-F5A4-4A28-BA72-0475957E8F10} 0\n"
            "SetString {64D784CC-49D0-4F95-81EB-34952D1C2A01} " + vl::toUtf8(path) + "\nStart\n");
  camera.start();  // already started: nothing happens
  EXPECT_EQ(calls(), started);

  // Finds the library that start has loaded without adding a reference, so the check at the end
  // can still see it go. The cast through void* avoids a warning about unlike function types.
  const auto list = reinterpret_cast<vl::test::StartedCamerasFunction>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"mfsensorgroup.dll"), vl::test::kStartedCamerasExport)));
  ASSERT_NE(list, nullptr);
  IMFActivate** devices = nullptr;
  UINT32 count = 0;
  ASSERT_EQ(list(&devices, &count), S_OK);
  ASSERT_EQ(count, 1u);
  wchar_t name[64] = {};
  devices[0]->GetString(MF_DEVSOURCE_ATTRIBUTE_FRIENDLY_NAME, name, 64, nullptr);
  EXPECT_STREQ(name, L"Vistrel Camera");
  Microsoft::WRL::ComPtr<IMFMediaSource> mediaSource;
  ASSERT_EQ(devices[0]->ActivateObject(IID_PPV_ARGS(&mediaSource)), S_OK);
  // The list came with its own reference and array, and both are given back here; mediaSource
  // keeps its own reference.
  devices[0]->Release();
  CoTaskMemFree(devices);

  HRESULT set = E_FAIL;
  auto reader = vl::test::cameraReader(mediaSource.Get(), &set);
  ASSERT_EQ(set, S_OK);
  const auto frame = colourFrame(1280, 720, 77);
  const std::uint64_t published = GetTickCount64();
  camera.publish(frame);
  bool seen = false;
  // The first samples may come from before the frame reached the source, so up to 30 are read
  // until one matches.
  for (int read = 0; read < 30 && !seen; ++read) {
    const vl::test::Picture picture = vl::test::readPicture(reader.Get());
    ASSERT_EQ(picture.hr, S_OK);
    // The frame already has the picture's size, so it must arrive unscaled, with the same bytes.
    seen = picture.bytes == frame.bgra;
  }
  EXPECT_TRUE(seen);
  // Printed for information only; the time has no limit in this test.
  std::printf("publish to the source reader's sample: %llu ms\n",
              static_cast<unsigned long long>(GetTickCount64() - published));
  // Released before close, since a reader's handle left open would keep the mailbox file that must
  // be gone below.
  reader.Reset();
  mediaSource.Reset();

  camera.close();
  EXPECT_EQ(calls(), started + "Stop\nRemove\nShutdown\n");
  EXPECT_FALSE(fs::exists(path));
  // A second close must not add to the log, which shows that the camera was let go the first time.
  camera.close();
  EXPECT_EQ(calls(), started + "Stop\nRemove\nShutdown\n");
  EXPECT_EQ(GetModuleHandleW(L"mfsensorgroup.dll"), nullptr);  // freed by close
}

}  // namespace
