// The real window playing the sample video ("Vistrel.exe --demo", a small two-second sample
// without B-frames): the preview shows the test picture and moves, Record is drawn hot under
// the mouse, the accelerators reach Record, Screenshot and Settings, the status line shows the
// recording line, and a quick recording made through the action verbs runs across the
// sample's loops (the MP4 stand-in refuses any time that does not rise). The end of the Windows
// session finishes a running recording before the window answers; a cancelled one leaves it
// running. The finished file stays in window-sample/ for the ffprobe check after this test.
#include <windows.h>
// windows.h first.
#include <knownfolders.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "app/window_driver.h"
#include "launcher/exe_folder.h"
#include "launcher/program_run.h"
#include "tests/app/status_line.h"

namespace {

using vl::test::Picture;
using vl::test::RunningProgram;

constexpr ULONG_PTR kActionTag = 0x564C4143;

LRESULT sendVerb(HWND window, const std::wstring& verb) {
  const std::wstring data = verb + L'\0';
  return vl::test::sendCopyData(window, kActionTag, data.data(), static_cast<DWORD>(data.size() * sizeof(wchar_t)));
}

// How many of the test picture's six bars (red, green, yellow, blue, magenta, cyan) appear.
int barsSeen(const Picture& picture) {
  const std::uint32_t bars[] = {0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF};
  int seen = 0;
  for (std::uint32_t bar : bars) {
    bool found = false;
    for (int y = 0; y < picture.height && !found; y += 4) {
      for (int x = 0; x < picture.width && !found; x += 4) {
        const std::uint32_t p = picture.rgb(x, y);
        auto within = [](std::uint32_t a, std::uint32_t b, int shift) {
          return std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) <= 48;
        };
        found = within(p, bar, 16) && within(p, bar, 8) && within(p, bar, 0);
      }
    }
    seen += found ? 1 : 0;
  }
  return seen;
}

// No pixel (of every fourth row and column) is brighter than near-black.
bool allBlack(const Picture& picture) {
  for (int y = 0; y < picture.height; y += 4) {
    for (int x = 0; x < picture.width; x += 4) {
      const std::uint32_t p = picture.rgb(x, y);
      if (((p >> 16) & 0xFF) > 40 || ((p >> 8) & 0xFF) > 40 || (p & 0xFF) > 40) return false;
    }
  }
  return true;
}

int differingPixels(const Picture& a, const Picture& b) {
  if (a.width != b.width || a.height != b.height) return -1;
  int count = 0;
  for (std::size_t i = 0; i + 3 < a.bgra.size(); i += 4) {
    if (std::abs(a.bgra[i] - b.bgra[i]) + std::abs(a.bgra[i + 1] - b.bgra[i + 1]) + std::abs(a.bgra[i + 2] - b.bgra[i + 2]) > 30) ++count;
  }
  return count;
}

std::filesystem::path videosFolder() {
  PWSTR path = nullptr;
  std::filesystem::path folder;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Videos, 0, nullptr, &path))) folder = std::filesystem::path(path) / L"Vistrel";
  CoTaskMemFree(path);
  return folder;
}

bool isPartial(const std::filesystem::path& file) {
  const std::wstring name = file.filename().wstring();
  const std::wstring tail = L".partial.mp4";
  return name.size() > tail.size() && name.compare(name.size() - tail.size(), tail.size(), tail) == 0;
}

// Every MP4 in the folder, a recording's temporary ".partial.mp4" among them.
std::vector<std::filesystem::path> mp4Files(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> found;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    if (entry.path().extension() == L".mp4") found.push_back(entry.path());
  }
  return found;
}

// The finished recordings: a temporary file is one still being written (or one that could not
// be moved to its name), and reading it would hold it open against that move.
std::vector<std::filesystem::path> recordings(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> found = mp4Files(folder);
  std::erase_if(found, isPartial);
  return found;
}

// The sample count of the MP4's video track: the stand-in stores raw 24-bit frames (of the
// decoder's picture, at least 320x180), far larger than any AAC frame.
std::uint32_t videoSamples(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto word = [&](std::size_t at) {
    return (std::uint32_t{bytes[at]} << 24) | (bytes[at + 1] << 16) | (bytes[at + 2] << 8) | bytes[at + 3];
  };
  for (std::size_t at = 0; at + 20 <= bytes.size(); ++at) {
    if (bytes[at] == 's' && bytes[at + 1] == 't' && bytes[at + 2] == 's' && bytes[at + 3] == 'z' &&
        word(at + 8) == 0 && word(at + 16) >= 320u * 180u * 3u) {
      return word(at + 12);
    }
  }
  return 0;
}

// The preview's part of the main window's picture.
Picture previewPart(HWND window, HWND preview) {
  const Picture whole = vl::test::capture(window);
  RECT rect{};
  GetClientRect(preview, &rect);
  MapWindowPoints(preview, window, reinterpret_cast<POINT*>(&rect), 2);
  Picture part;
  part.width = std::max(0L, std::min<LONG>(rect.right, whole.width) - rect.left);
  part.height = std::max(0L, std::min<LONG>(rect.bottom, whole.height) - rect.top);
  for (int y = 0; y < part.height; ++y) {
    const auto row = whole.bgra.begin() + (static_cast<std::ptrdiff_t>(rect.top + y) * whole.width + rect.left) * 4;
    part.bgra.insert(part.bgra.end(), row, row + part.width * 4);
  }
  return part;
}

// The recording's temporary file, once it holds ten frames (raw 320x180 or more, 3 bytes a
// pixel); empty when none does within the limit.
std::filesystem::path recordingUnderWay(const std::filesystem::path& videos, std::uintmax_t beyond = 0) {
  std::filesystem::path partial;
  vl::test::waitFor(
      [&] {
        for (const auto& file : mp4Files(videos)) {
          std::error_code error;
          const std::uintmax_t size = std::filesystem::file_size(file, error);
          if (isPartial(file) && !error && size >= beyond + 10u * 320u * 180u * 3u) partial = file;
        }
        return !partial.empty();
      },
      15000);
  return partial;
}

// Each test starts "Vistrel.exe --demo" from the sample program folder, with no recordings
// left from earlier runs in the Videos folder.
class WindowSample : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(videos.empty());
    for (const auto& old : mp4Files(videos)) std::filesystem::remove(old);
  }
  // failing: the sink-writer calls the app's recordings fail in (VL_SINK_WRITER_FAIL).
  void start(const wchar_t* failing = nullptr) {
    SetEnvironmentVariableW(L"VL_SINK_WRITER_FAIL", failing);
    app.emplace(program + L"Vistrel.exe", std::vector<std::wstring>{L"--demo"}, program);
    SetEnvironmentVariableW(L"VL_SINK_WRITER_FAIL", nullptr);
    ASSERT_TRUE(app->started());
    window = app->window(L"VistrelWindow");
    ASSERT_NE(window, nullptr);
    preview = FindWindowExW(window, nullptr, L"VistrelPreview", nullptr);
    ASSERT_NE(preview, nullptr);
  }

  const std::wstring program = vl::test::environmentFolder(L"VL_SAMPLE_PROGRAM_DIR");
  const std::wstring pictures = vl::test::environmentFolder(L"VL_PICTURES_DIR");
  const std::filesystem::path videos = videosFolder();
  std::optional<RunningProgram> app;
  HWND window = nullptr;
  HWND preview = nullptr;
};

TEST_F(WindowSample, PlaysAndRecordsAcrossLoops) {
  ASSERT_NO_FATAL_FAILURE(start());

  // The preview shows the test picture, and it moves.
  Picture first;
  EXPECT_TRUE(vl::test::waitFor([&] { return barsSeen(first = previewPart(window, preview)) >= 5; }, 15000))
      << "bars seen: " << barsSeen(first);
  Sleep(700);
  const Picture later = previewPart(window, preview);
  EXPECT_GT(differingPixels(first, later), 200);
  // Reads as quick as they come while frames arrive: a repaint must never show the preview black
  // between clearing it and drawing the next frame.
  constexpr int kReads = 150;
  int blackReads = 0;
  for (int read = 0; read < kReads; ++read) {
    if (allBlack(previewPart(window, preview))) ++blackReads;
  }
  EXPECT_EQ(blackReads, 0) << "of " << kReads << " reads of the playing preview";
  vl::test::savePicture(vl::test::capture(window), pictures + L"window-sample-playing.png");

  // The mouse over Record redraws it hot: the theme's blue border instead of the grey one.
  const HWND record = vl::test::findControl(window, 201);
  ASSERT_NE(record, nullptr);
  RECT button{};
  GetWindowRect(record, &button);
  POINT edge{(button.left + button.right) / 2, button.top};
  ScreenToClient(window, &edge);
  auto edgeIsBlue = [&] {
    const Picture picture = vl::test::capture(window);
    for (int dy = 0; dy < 3; ++dy) {
      const std::uint32_t p = picture.rgb(edge.x, edge.y + dy);
      if (((p & 0xFF) > 200) && (((p >> 16) & 0xFF) < 120)) return true;
    }
    return false;
  };
  EXPECT_FALSE(edgeIsBlue());
  vl::test::moveMouse((button.left + button.right) / 2, (button.top + button.bottom) / 2);
  EXPECT_TRUE(vl::test::waitFor(edgeIsBlue, 3000)) << "Record not drawn hot under the mouse";
  vl::test::moveMouse(5, 5);
  EXPECT_TRUE(vl::test::waitFor([&] { return !edgeIsBlue(); }, 3000)) << "Record still hot after the mouse left";

  // Ctrl+Shift+R is command 201: Record while the sample plays asks where to save.
  SetForegroundWindow(window);
  vl::test::pressKeys({VK_CONTROL, VK_SHIFT, 'R'});
  const HWND save = app->window(L"#32770", L"Save", 10000);
  ASSERT_NE(save, nullptr) << "no save dialog after Ctrl+Shift+R";
  PostMessageW(save, WM_COMMAND, IDCANCEL, 0);
  ASSERT_TRUE(vl::test::waitFor([save] { return IsWindow(save) == FALSE; }, 5000));

  // Ctrl+Shift+S is command 202: Screenshot asks too.
  SetForegroundWindow(window);
  vl::test::pressKeys({VK_CONTROL, VK_SHIFT, 'S'});
  const HWND shot = app->window(L"#32770", L"Save", 10000);
  ASSERT_NE(shot, nullptr) << "no save dialog after Ctrl+Shift+S";
  PostMessageW(shot, WM_COMMAND, IDCANCEL, 0);
  ASSERT_TRUE(vl::test::waitFor([shot] { return IsWindow(shot) == FALSE; }, 5000));

  // F9 is command 204: the settings panel goes, and comes back.
  const HWND panel = FindWindowExW(window, nullptr, L"VistrelPanel", nullptr);
  ASSERT_NE(panel, nullptr);
  ASSERT_TRUE(IsWindowVisible(panel));
  SetForegroundWindow(window);
  vl::test::pressKeys({VK_F9});
  EXPECT_TRUE(vl::test::waitFor([panel] { return IsWindowVisible(panel) == FALSE; }, 3000));
  vl::test::pressKeys({VK_F9});
  EXPECT_TRUE(vl::test::waitFor([panel] { return IsWindowVisible(panel) != FALSE; }, 3000));

  // A quick recording by the verbs, long enough for two loops of the two-second sample.
  EXPECT_EQ(sendVerb(window, L"start-recording"), 1);
  vl::test::TextSearch line;
  line.text = L"Recording";
  line.textRgb = 0x646E7B;
  vl::test::TextMatch shown;
  Picture recordingPicture;
  vl::test::waitFor(
      [&] {
        recordingPicture = vl::test::capture(window);
        const RECT lower{0, recordingPicture.height - 130, recordingPicture.width - 300, recordingPicture.height - 50};
        shown = vl::test::findText(recordingPicture, lower, line);
        return shown.agreement >= 0.8;
      },
      5000);
  Sleep(1500);
  recordingPicture = vl::test::capture(window);
  vl::test::savePicture(recordingPicture, pictures + L"window-sample-recording.png");
  EXPECT_GE(shown.agreement, 0.8) << "recording line not found; see window-sample-recording.png";
  Sleep(3500);
  EXPECT_EQ(sendVerb(window, L"stop-recording"), 1);
  std::vector<std::filesystem::path> saved;
  EXPECT_TRUE(vl::test::waitFor(
      [&] {
        saved = recordings(videos);
        return !saved.empty() && videoSamples(saved.front()) > 0;
      },
      20000));
  vl::test::savePicture(vl::test::capture(window), pictures + L"window-sample-saved.png");
  ASSERT_EQ(saved.size(), 1u);
  // About 5 s at 30 frames per second; two seconds of sample would give at most 60.
  EXPECT_GT(videoSamples(saved.front()), 100u);
  if (!HasFailure()) std::filesystem::remove(saved.front());

  PostMessageW(window, WM_CLOSE, 0, 0);
  EXPECT_EQ(app->waitExit(20000), 0u);
}

// A recording whose writes fail (a full disk) ends alone: the sample goes on playing, Record
// reads "Record" again and the status line tells what became of the file.
TEST_F(WindowSample, FailedRecordingWriteEndsOnlyTheRecording) {
  ASSERT_NO_FATAL_FAILURE(start(L"writevideo"));
  Picture first;
  ASSERT_TRUE(vl::test::waitFor([&] { return barsSeen(first = previewPart(window, preview)) >= 5; }, 15000));

  EXPECT_EQ(sendVerb(window, L"start-recording"), 1);
  std::vector<std::filesystem::path> saved;
  ASSERT_TRUE(vl::test::waitFor([&] { return !(saved = recordings(videos)).empty(); }, 10000))
      << "the ended recording was not moved to its name";
  const HWND record = vl::test::findControl(window, 201);
  EXPECT_TRUE(vl::test::waitFor([&] { return vl::test::windowText(record) == L"Record"; }, 5000));
  const std::wstring message =
      L"Recording stopped: Write recording video (0x80004005). What was recorded until then is saved as " +
      saved.front().filename().wstring();
  EXPECT_TRUE(vl::test::waitFor([&] { return vl::test::statusLineShows(vl::test::capture(window), message); }, 5000))
      << "see window-sample-record-failed.png";
  // The test picture still shows, and it still moves.
  ASSERT_TRUE(vl::test::waitFor([&] { return barsSeen(first = previewPart(window, preview)) >= 5; }, 3000));
  Sleep(700);
  Picture later;
  EXPECT_TRUE(vl::test::waitFor(
      [&] { return barsSeen(later = previewPart(window, preview)) >= 5 && differingPixels(first, later) > 200; }, 3000))
      << "the picture stopped";
  vl::test::savePicture(vl::test::capture(window), pictures + L"window-sample-record-failed.png");
  std::filesystem::remove(saved.front());

  PostMessageW(window, WM_CLOSE, 0, 0);
  EXPECT_EQ(app->waitExit(20000), 0u);
}

// The sample playing in the real window, with a quick recording under way.
class WindowSampleRecording : public WindowSample {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(WindowSample::SetUp());
    ASSERT_NO_FATAL_FAILURE(start());
    // Recording needs a decoded frame.
    ASSERT_TRUE(vl::test::waitFor([&] { return barsSeen(previewPart(window, preview)) >= 5; }, 15000));
    ASSERT_EQ(sendVerb(window, L"start-recording"), 1);
    ASSERT_FALSE(recordingUnderWay(videos).empty()) << "the recording did not start";
  }

  // Windows asks, then tells: both sent and waited for, as Windows does.
  void endSession(bool ending) {
    DWORD_PTR answer = 0;
    ASSERT_NE(SendMessageTimeoutW(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_NORMAL, 60000, &answer), 0);
    EXPECT_EQ(answer, static_cast<DWORD_PTR>(TRUE));
    ASSERT_NE(SendMessageTimeoutW(window, WM_ENDSESSION, ending ? TRUE : FALSE, ENDSESSION_LOGOFF, SMTO_NORMAL,
                                  60000, &answer),
              0)
        << "WM_ENDSESSION not answered within a minute";
  }

  // The one recording left, which must be finished: its final name, video frames, no
  // temporary file beside it.
  std::filesystem::path finished() {
    const std::vector<std::filesystem::path> files = mp4Files(videos);
    for (const auto& file : files) EXPECT_FALSE(isPartial(file)) << "left unfinished: " << file.string();
    EXPECT_EQ(files.size(), 1u);
    if (files.size() != 1 || isPartial(files.front())) return {};
    EXPECT_GT(videoSamples(files.front()), 0u);
    return files.front();
  }
};

// Windows ends the process soon after WM_ENDSESSION returns; here at once.
TEST_F(WindowSampleRecording, EndOfTheWindowsSessionFinishesTheRecordingFirst) {
  endSession(true);
  TerminateProcess(app->handle(), 1);
  EXPECT_EQ(app->waitExit(10000), 1u);
  const std::filesystem::path file = finished();
  ASSERT_FALSE(file.empty());
  const std::filesystem::path out = vl::test::freshFolder(vl::test::exeFolder() + L"window-sample");
  std::filesystem::copy_file(file, out / L"ended.mp4");
  std::filesystem::remove(file);
}

TEST_F(WindowSampleRecording, CancelledEndLeavesTheRecordingRunningAndTheNextEndClosesTheWindow) {
  endSession(false);
  const std::filesystem::path partial = recordingUnderWay(videos);
  ASSERT_FALSE(partial.empty()) << "the recording stopped";
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(partial, error);
  EXPECT_FALSE(recordingUnderWay(videos, size).empty()) << "the recording stopped growing";
  vl::test::savePicture(vl::test::capture(window), pictures + L"window-sample-end-cancelled.png");

  // Not ended by anyone this time: the window closes by itself, cleanly.
  endSession(true);
  const std::vector<std::filesystem::path> rightAfter = mp4Files(videos);
  EXPECT_EQ(app->waitExit(20000), 0u);
  EXPECT_TRUE(rightAfter.size() == 1 && !isPartial(rightAfter.front())) << "not finished when the window answered";
  const std::filesystem::path file = finished();
  if (!HasFailure()) std::filesystem::remove(file);
}

}  // namespace
