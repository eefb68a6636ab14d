// Figures of the preview under Wine (not a test; see playback_bench.sh):
//   playback_bench paint                 one preview paint: snapshot copy + HALFTONE StretchDIBits
//   playback_bench latency FILE SECONDS  decode-to-paint time of FILE played by the sample player
//                                        into a Media, repainted by a 50 ms timer as the window does
//   playback_bench watch SECONDS         the running window's UI-thread share of one core and its
//                                        process's working set, sampled every 10 s
//   playback_bench waits FILE SECONDS RECORD_SECONDS
//                                        the window thread's waits on Media and its message delays
//                                        while FILE plays, then while a recording of it is stopped
#include <windows.h>
// windows.h first.
#include <objbase.h>
#include <psapi.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "native/app/preview_fit.h"
#include "native/app/sample_playback.h"
#include "native/media/frame_snapshot.h"
#include "native/media/media.h"

namespace {

using Clock = std::chrono::steady_clock;

// A floating-point duration keeps the fraction, so times below a millisecond do not turn into 0.
double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Takes the samples by value, so sorting leaves the caller's order alone. The figures are picked
// by index without interpolation: with 55 samples the median is element 27, the p95 element 52 and
// the maximum element 54. The empty case has to return early because there is no element to pick.
void report(const char* what, std::vector<double> values) {
  if (values.empty()) {
    std::printf("%s: no samples\n", what);
    return;
  }
  std::sort(values.begin(), values.end());
  std::printf("%s: n=%zu median %.2f ms, p95 %.2f ms, max %.2f ms\n", what, values.size(), values[values.size() / 2],
              values[values.size() * 95 / 100], values.back());
}

HWND makeWindow(int width, int height) {
  WNDCLASSW cls{};
  cls.lpfnWndProc = DefWindowProcW;
  cls.hInstance = GetModuleHandleW(nullptr);
  cls.lpszClassName = L"VistrelBenchPreview";
  // The paint mode comes here twice. The second registration fails because the class exists, and
  // the window is then created from the first one.
  RegisterClassW(&cls);
  return CreateWindowExW(0, cls.lpszClassName, L"bench", WS_POPUP | WS_VISIBLE, 0, 0, width, height, nullptr, nullptr,
                         cls.hInstance, nullptr);
}

// The preview's drawing of one frame, as App::paintPreview does it.
void drawFrame(HDC dc, const vl::FrameSnapshot& frame, int w, int h) {
  const vl::PreviewRect fit = vl::fitPreview(frame.width, frame.height, w, h);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = frame.width;
  // A negative height marks the rows as running top to bottom; a positive one would draw the
  // picture upside down.
  info.bmiHeader.biHeight = -frame.height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  SetStretchBltMode(dc, HALFTONE);
  // HALFTONE needs the brush origin set again after the mode is chosen, or its dither pattern can
  // be misaligned.
  SetBrushOrgEx(dc, 0, 0, nullptr);
  StretchDIBits(dc, fit.left, fit.top, fit.width, fit.height, 0, 0, frame.width, frame.height, frame.bgra.data(), &info,
                DIB_RGB_COLORS, SRCCOPY);
  // GDI may batch calls, so the flush makes the callers' end time include the drawing itself.
  GdiFlush();
}

int paint() {
  struct Case {
    int fw, fh, w, h;
  };
  // One case scales 720 rows down to 562 and the other 1080 down to 900, so both go through the
  // HALFTONE path with a real reduction.
  for (const Case c : {Case{1280, 720, 1000, 562}, Case{1920, 1080, 1600, 900}}) {
    HWND window = makeWindow(c.w, c.h);
    vl::FrameSnapshot latest;
    latest.width = c.fw;
    latest.height = c.fh;
    latest.bgra.resize(static_cast<std::size_t>(c.fw) * c.fh * 4);
    // Fills the frame with varying bytes, so the stretch works on changing pixels instead of one
    // flat colour.
    for (std::size_t i = 0; i < latest.bgra.size(); ++i) latest.bgra[i] = static_cast<std::uint8_t>(i * 7 + i / 4096);
    std::vector<double> times, copies, calls;
    for (int i = 0; i < 60; ++i) {
      const auto start = Clock::now();
      const vl::FrameSnapshot frame = latest;  // Media::snapshot's copy
      const auto copied = Clock::now();
      HDC dc = GetDC(window);
      drawFrame(dc, frame, c.w, c.h);
      ReleaseDC(window, dc);
      const auto end = Clock::now();
      // The first five rounds are warm-up and are dropped, which leaves 55 of the 60 as samples.
      if (i >= 5) {
        times.push_back(ms(end - start));
        copies.push_back(ms(copied - start));
        // Covers GetDC to ReleaseDC, including the fit and the flush. With the copy time it adds
        // up to the total.
        calls.push_back(ms(end - copied));
      }
    }
    const std::string what = "paint " + std::to_string(c.fw) + "x" + std::to_string(c.fh) + " -> " +
                             std::to_string(c.w) + "x" + std::to_string(c.h);
    report(what.c_str(), times);
    report("  of which the snapshot copy", copies);
    report("  of which StretchDIBits", calls);
    DestroyWindow(window);
  }
  return 0;
}

// FILE played in real time and in a loop into the media, as the sample-video thread does.
std::thread startPlayer(const wchar_t* file, const std::shared_ptr<vl::Media>& media, std::atomic<bool>& stop) {
  // The thread holds its own share of the media, so that lives until the player is done. The stop
  // flag is held by reference and the file name as a bare pointer, so the caller must set stop and
  // join before either goes away.
  return std::thread([file, media, &stop] {
    // COM is initialised per thread, so the caller's own call does not cover this one.
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    vl::SampleSink sink{[&](const std::vector<std::uint8_t>& unit, std::int64_t pts) { media->decode(unit, pts); },
                        [&](const vl::AudioPacket& packet) { media->writeAudio(packet); }};
    vl::playSample(file, stop, vl::steadySampleClock(), sink);
    CoUninitialize();
  });
}

int latency(const wchar_t* file, int seconds) {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  HWND window = makeWindow(1000, 562);
  auto media = std::make_shared<vl::Media>(30);
  std::atomic<bool> frameAvailable{false};
  std::atomic<std::int64_t> decodedAt{0};
  std::atomic<bool> stop{false};
  // Set before the player starts, so no frame is missed. The time is stored before the flag is
  // raised: a window thread that sees the flag therefore reads the time of that frame or of a
  // later one.
  media->onFrame = [&] {
    decodedAt = Clock::now().time_since_epoch().count();
    frameAvailable = true;
  };
  std::thread player = startPlayer(file, media, stop);
  std::vector<double> waits;
  SetTimer(window, 1, 50, nullptr);
  const auto end = Clock::now() + std::chrono::seconds(seconds);
  MSG message;
  // GetMessageW blocks, but the 50 ms timer keeps waking it, so the end time is checked even when
  // nothing else arrives.
  while (Clock::now() < end && GetMessageW(&message, nullptr, 0, 0) > 0) {
    // Reads and clears the flag in one step, so a frame arriving just then is kept for the next
    // tick. Several frames between two ticks count as one sample, timed from the latest decode.
    if (message.message == WM_TIMER && frameAvailable.exchange(false)) {
      const Clock::time_point decoded{Clock::duration(decodedAt.load())};
      const vl::FrameSnapshot frame = media->snapshot();
      HDC dc = GetDC(window);
      if (vl::drawableFrame(frame)) drawFrame(dc, frame, 1000, 562);
      ReleaseDC(window, dc);
      // The sample includes the wait for the timer tick, the snapshot and the drawing.
      waits.push_back(ms(Clock::now() - decoded));
    }
    DispatchMessageW(&message);
  }
  // The player runs until this is set, so setting it after the join would hang.
  stop = true;
  player.join();
  report("decode to paint", waits);
  return 0;
}

// The window thread as the window uses Media: a 50 ms tick that asks hasFrame (the controls and
// the shell) and, after a new frame, takes one snapshot and paints it; meanwhile another thread
// posts a message every 10 ms, whose delay until it is handled is what the user feels.
struct WindowLoad {
  // Times in milliseconds. hasFrameCalls gets one entry per tick, the next three one per paint,
  // and messageDelays one per probe.
  std::vector<double> hasFrameCalls, snapshotCalls, copies, mediaPerPaint, messageDelays;
  int paints = 0;
};

// WM_APP and above is left to applications, so the probe cannot be taken for a system message.
constexpr UINT kProbeMessage = WM_APP + 50;

// Runs the message loop until the given time and adds its timings to load. A second thread posts
// probes at its own pace, so when this thread is held up in Media or in drawing, the probes queue
// and their delays show it.
void runWindow(HWND window, vl::Media& media, std::atomic<bool>& frameAvailable, Clock::time_point until,
               WindowLoad& load) {
  MSG message;
  // An old probe carries its old posting time. After the recording's sleep it would be counted as
  // a delay of seconds.
  while (PeekMessageW(&message, nullptr, kProbeMessage, kProbeMessage, PM_REMOVE)) {
    // left over from an earlier phase
  }
  std::atomic<bool> posting{true};
  // Taken outside the lambda, where the same call would name the poster thread instead.
  const DWORD windowThread = GetCurrentThreadId();
  std::thread poster([&] {
    while (posting) {
      PostThreadMessageW(windowThread, kProbeMessage, 0, static_cast<LPARAM>(Clock::now().time_since_epoch().count()));
      Sleep(10);
    }
  });
  SetTimer(window, 1, 50, nullptr);
  while (Clock::now() < until && GetMessageW(&message, nullptr, 0, 0) > 0) {
    if (message.message == kProbeMessage) {
      const Clock::time_point posted{Clock::duration(message.lParam)};
      load.messageDelays.push_back(ms(Clock::now() - posted));
      // A thread message belongs to no window, so there is nothing to dispatch it to.
      continue;
    }
    if (message.message == WM_TIMER) {
      auto start = Clock::now();
      bool live = media.hasFrame();
      load.hasFrameCalls.push_back(ms(Clock::now() - start));
      double inMedia = load.hasFrameCalls.back();
      // The flag is cleared before live is looked at, so a frame announced while hasFrame is false
      // is used up without a paint.
      if (frameAvailable.exchange(false) && live) {
        start = Clock::now();
        const vl::FrameSnapshot frame = media.snapshot();
        load.snapshotCalls.push_back(ms(Clock::now() - start));
        // Adds up the time inside Media for one paint: first hasFrame, snapshot, second hasFrame.
        // Calls of 0.1, 2.0 and 0.1 ms give 2.2; the extra copy and the drawing stay out.
        inMedia += load.snapshotCalls.back();
        start = Clock::now();
        const vl::FrameSnapshot copy = frame;  // what the copy alone costs, without any wait
        // Set against the snapshot call, this shows how much of that call was waiting rather than
        // copying.
        load.copies.push_back(ms(Clock::now() - start));
        HDC dc = GetDC(window);
        if (vl::drawableFrame(frame)) drawFrame(dc, frame, 1600, 900);
        ReleaseDC(window, dc);
        start = Clock::now();
        live = media.hasFrame();
        inMedia += ms(Clock::now() - start);
        load.mediaPerPaint.push_back(inMedia);
        ++load.paints;
      }
    }
    DispatchMessageW(&message);
  }
  KillTimer(window, 1);
  // The poster loops on this flag and holds it by reference, so it is cleared first and the thread
  // joined before the function returns.
  posting = false;
  poster.join();
}

// Fewer paints than decoded frames are normal: a 50 ms tick allows about 20 paints a second,
// whatever the decode rate.
void reportLoad(const char* phase, const WindowLoad& load, double seconds, int decoded) {
  std::printf("%s: %d frames decoded (%.1f/s), %d painted (%.1f/s)\n", phase, decoded, decoded / seconds, load.paints,
              load.paints / seconds);
  report("  hasFrame call", load.hasFrameCalls);
  report("  snapshot call (wait and copy)", load.snapshotCalls);
  report("  a copy of that frame alone", load.copies);
  report("  Media calls per paint", load.mediaPerPaint);
  report("  message delay", load.messageDelays);
}

int waits(const wchar_t* file, int seconds, int recordSeconds) {
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  HWND window = makeWindow(1600, 900);
  auto media = std::make_shared<vl::Media>(30);
  std::atomic<bool> frameAvailable{false};
  std::atomic<int> decoded{0};
  std::atomic<bool> stop{false};
  media->onFrame = [&] {
    ++decoded;
    frameAvailable = true;
  };
  std::thread player = startPlayer(file, media, stop);
  Sleep(2000);  // past the decoder's start

  WindowLoad playing;
  // The counter runs on across the phases, so a phase's frames are the difference from this
  // reading.
  int before = decoded;
  runWindow(window, *media, frameAvailable, Clock::now() + std::chrono::seconds(seconds), playing);
  reportLoad("playing", playing, seconds, decoded - before);

  wchar_t temp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  const std::filesystem::path destination = std::filesystem::path(temp) / L"vistrel-bench-recording.mp4";
  media->startRecording(destination, false);
  // The window thread just sleeps while the recording grows; its waits are measured again from the
  // stop onwards.
  Sleep(static_cast<DWORD>(recordSeconds) * 1000);
  // Stopped on a task of its own, as the window does, while the window thread goes on.
  std::atomic<bool> stopped{false};
  // Needs no atomic: the finisher writes it and this thread reads it after the join.
  Clock::duration finalizing{};
  std::thread finisher([&] {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    const auto start = Clock::now();
    media->stopRecording();
    finalizing = Clock::now() - start;
    stopped = true;
    CoUninitialize();
  });
  WindowLoad stopping;
  before = decoded;
  runWindow(window, *media, frameAvailable, Clock::now() + std::chrono::seconds(2), stopping);
  // Stopping may take longer than the two measured seconds. The join waits for it, but that extra
  // time is not part of the load figures.
  finisher.join();
  std::printf("stopping a %d s recording (stopRecording took %.0f ms):\n", recordSeconds, ms(finalizing));
  reportLoad("  the 2 s from the stop", stopping, 2, decoded - before);
  std::error_code ignored;
  // With an error code passed in, a missing file does not throw.
  std::filesystem::remove(destination, ignored);

  stop = true;
  // The frame callback refers to locals of this function, so the player has to end before they do.
  player.join();
  DestroyWindow(window);
  return 0;
}

// Joins the two 32-bit halves into one count of 100 ns units.
std::uint64_t fileTime(const FILETIME& t) { return (std::uint64_t{t.dwHighDateTime} << 32) | t.dwLowDateTime; }

// Measures another process through its window, and at the end asks that window to close without
// waiting for it.
int watch(int seconds) {
  HWND window = nullptr;
  // Up to 200 tries 100 ms apart, so the program has about 20 s to show its window.
  for (int i = 0; i < 200 && window == nullptr; ++i) {
    window = FindWindowW(L"VistrelWindow", nullptr);
    if (window == nullptr) Sleep(100);
  }
  if (window == nullptr) {
    std::printf("no Vistrel window\n");
    return 1;
  }
  DWORD pid = 0;
  // The thread that created the window is the one handling its messages, so its CPU time is the UI
  // thread's.
  const DWORD tid = GetWindowThreadProcessId(window, &pid);
  HANDLE thread = OpenThread(THREAD_QUERY_INFORMATION, FALSE, tid);
  HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid);
  auto busy = [&] {
    FILETIME created, exited, kernel, user;
    GetThreadTimes(thread, &created, &exited, &kernel, &user);
    return fileTime(kernel) + fileTime(user);
  };
  auto workingSet = [&] {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof(counters);
    GetProcessMemoryInfo(process, &counters, sizeof(counters));
    return static_cast<double>(counters.WorkingSetSize) / (1024.0 * 1024.0);
  };
  Sleep(5000);  // past the start-up
  const std::uint64_t firstBusy = busy();
  const auto firstAt = Clock::now();
  std::uint64_t lastBusy = firstBusy;
  // Whole steps of ten seconds: 25 gives samples at 10 and 20, and less than 10 gives none.
  for (int t = 10; t <= seconds; t += 10) {
    Sleep(10000);
    const std::uint64_t nowBusy = busy();
    // Ten seconds are 1e8 units of 100 ns, so 5,000,000 busy units are 0.5 s, or 5 % of one core.
    std::printf("t=%3d s  UI thread %.2f%% of one core (last 10 s)  working set %.1f MiB\n", t,
                100.0 * static_cast<double>(nowBusy - lastBusy) / 1e8, workingSet());
    // Redirected output is buffered, so without the flush the lines would show up late.
    std::fflush(stdout);
    lastBusy = nowBusy;
  }
  // Uses the measured time, since the sleeps can run longer than asked.
  const double elapsed = std::chrono::duration<double>(Clock::now() - firstAt).count();
  std::printf("UI thread over %.0f s: %.2f%% of one core\n", elapsed,
              100.0 * static_cast<double>(lastBusy - firstBusy) / 1e7 / elapsed);
  PostMessageW(window, WM_CLOSE, 0, 0);
  return 0;
}

}  // namespace

// The argument counts are checked before argv is indexed, so an incomplete command falls through
// to the usage text and exit code 2. Code 1 means watch found no window. _wtoi gives 0 for text
// that is not a number.
int wmain(int argc, wchar_t** argv) {
  const std::wstring mode = argc > 1 ? argv[1] : L"";
  if (mode == L"paint") return paint();
  if (mode == L"latency" && argc > 3) return latency(argv[2], _wtoi(argv[3]));
  if (mode == L"watch" && argc > 2) return watch(_wtoi(argv[2]));
  if (mode == L"waits" && argc > 4) return waits(argv[2], _wtoi(argv[3]), _wtoi(argv[4]));
  std::printf("usage: playback_bench paint | latency FILE SECONDS | watch SECONDS | waits FILE SECONDS RECORD_SECONDS\n");
  return 2;
}
