// Decode-to-latest-frame time per 720p frame: each access unit of an ffmpeg-made stream through
// vl::Media (decoder, NV12 conversion, latest frame), timed around decode(). A Windows program
// for Wine (openh264 behind the decoder there), run by hand to watch for regressions:
//   tools/test-bench.sh build/windows bash -c 'cd build/windows/tests/media &&
//     wine ./media_decode_benchmark.exe > decode-benchmark.txt'
#include <windows.h>
#include <objbase.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "annexb_units.h"
#include "native/media/media.h"

int main() {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  const auto units = vltest::accessUnits(vltest::readBytes("fixtures/clip720.h264"));
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  constexpr int kRuns = 3;
  constexpr std::size_t kWarmUp = 10;  // the decoder's start and first output type
  std::vector<double> perFrame;
  for (int run = 0; run < kRuns; ++run) {
    vl::Media media(30);
    int frames = 0;
    media.onFrame = [&frames] { ++frames; };
    double total = 0;
    int counted = 0;
    for (std::size_t i = 0; i < units.size(); ++i) {
      LARGE_INTEGER start, end;
      const int before = frames;
      QueryPerformanceCounter(&start);
      media.decode(units[i], static_cast<std::int64_t>(i) * 333333);
      QueryPerformanceCounter(&end);
      if (i >= kWarmUp) {
        total += static_cast<double>(end.QuadPart - start.QuadPart) / frequency.QuadPart;
        counted += frames - before;
      }
    }
    if (counted == 0) {
      std::printf("no frames decoded\n");
      return 1;
    }
    perFrame.push_back(total * 1000.0 / counted);
    std::printf("run %d: %zu units, %d frames, %.2f ms per decoded frame after the first %zu units\n",
                run + 1, units.size(), frames, perFrame.back(), kWarmUp);
  }
  std::sort(perFrame.begin(), perFrame.end());
  std::printf("1280x720 decode to latest frame: median %.2f ms per frame\n", perFrame[kRuns / 2]);
  CoUninitialize();
  return 0;
}
