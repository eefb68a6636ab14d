// Publishing a frame into the camera mailbox's picture: the plain letterbox against the fast
// one, for 1080p and 720p sources (the fast one runs on the UI thread on every new frame).
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "native/media/camera_letterbox.h"
#include "native/media/camera_mailbox_format.h"

namespace {

vl::FrameSnapshot frame(benchmark::State& state) {
  vl::FrameSnapshot f;
  f.width = static_cast<int>(state.range(0));
  f.height = static_cast<int>(state.range(1));
  f.bgra.resize(static_cast<std::size_t>(f.width) * f.height * 4);
  std::mt19937 random(1);
  for (auto& b : f.bgra) b = static_cast<std::uint8_t>(random());
  return f;
}

void plainLetterbox(benchmark::State& state) {
  const auto f = frame(state);
  std::vector<std::uint8_t> pixels(vl::mailbox::kPixelsSize);
  for (auto _ : state) {
    vl::drawLetterboxPlain(f, pixels.data());
    benchmark::DoNotOptimize(pixels.data());
    benchmark::ClobberMemory();
  }
}

void fastLetterbox(benchmark::State& state) {
  const auto f = frame(state);
  std::vector<std::uint8_t> pixels(vl::mailbox::kPixelsSize);
  vl::CameraLetterbox letterbox;
  for (auto _ : state) {
    letterbox.draw(f, pixels.data());
    benchmark::DoNotOptimize(pixels.data());
    benchmark::ClobberMemory();
  }
}

void copyPicture(benchmark::State& state) {  // the floor: one memcpy of the whole picture
  std::vector<std::uint8_t> from(vl::mailbox::kPixelsSize, 1), to(vl::mailbox::kPixelsSize);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), to.size());
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
}

}  // namespace

BENCHMARK(plainLetterbox)->Args({1920, 1080})->Args({1280, 720})->Unit(benchmark::kMillisecond);
BENCHMARK(fastLetterbox)->Args({1920, 1080})->Args({1280, 720})->Args({640, 480})->Args({1366, 768})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(copyPicture)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
