// NV12 to BGRA for 720p and 1080p pictures: ours against libyuv's NV12ToARGB (its ARGB is
// B, G, R, A in memory, the same layout) on the same buffers, in ns per pixel, with the ratio.
#include <benchmark/benchmark.h>
#include <libyuv/convert_argb.h>

#include <cstdio>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "native/media/nv12_convert.h"

namespace {

struct Picture {
  int width, height;
  std::vector<std::uint8_t> nv12, bgra;
  Picture(int w, int h) : width(w), height(h), nv12(w * h * 3 / 2), bgra(w * h * 4) {
    std::mt19937 random(1);
    for (auto& b : nv12) b = static_cast<std::uint8_t>(random());
  }
};

void setPixels(benchmark::State& state, const Picture& p) {
  // Counter of 1e-9 per pixel, as an inverted rate: nanoseconds per pixel.
  state.counters["ns/pixel"] = benchmark::Counter(
      p.width * p.height * 1e-9, benchmark::Counter::kIsIterationInvariantRate |
                                     benchmark::Counter::kInvert);
}

template <void (*convert)(const std::uint8_t*, const vl::Nv12Layout&, vl::ColourMatrix,
                          std::uint8_t*)>
void convertBenchmark(benchmark::State& state) {
  Picture p(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  vl::Nv12Layout layout;
  layout.width = p.width;
  layout.height = p.height;
  layout.codedHeight = p.height;
  layout.stride = p.width;
  const auto matrix = vl::chooseColourMatrix(p.width, std::nullopt);
  for (auto _ : state) {
    convert(p.nv12.data(), layout, matrix, p.bgra.data());
    benchmark::DoNotOptimize(p.bgra.data());
    benchmark::ClobberMemory();
  }
  setPixels(state, p);
}

// As the program runs it (the AVX2 build where the processor has it), and the baseline build.
void Vistrel(benchmark::State& state) { convertBenchmark<vl::convertNv12ToBgra>(state); }
void VistrelBaseline(benchmark::State& state) {
  convertBenchmark<vl::convertNv12ToBgraBaseline>(state);
}

void Libyuv(benchmark::State& state) {
  Picture p(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  for (auto _ : state) {
    libyuv::NV12ToARGB(p.nv12.data(), p.width, p.nv12.data() + p.width * p.height, p.width,
                       p.bgra.data(), p.width * 4, p.width, p.height);
    benchmark::DoNotOptimize(p.bgra.data());
    benchmark::ClobberMemory();
  }
  setPixels(state, p);
}

BENCHMARK(Vistrel)->Args({1280, 720})->Args({1920, 1080});
BENCHMARK(VistrelBaseline)->Args({1280, 720})->Args({1920, 1080});
BENCHMARK(Libyuv)->Args({1280, 720})->Args({1920, 1080});

// Prints as usual and keeps each benchmark's ns per pixel (the median when repeated) for the
// ratio lines at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> nsPerPixel;
  std::set<std::string> medians;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      const auto it = run.counters.find("ns/pixel");
      if (it == run.counters.end()) {
        continue;
      }
      if (run.run_type == Run::RT_Iteration && !medians.count(run.run_name.str())) {
        nsPerPixel[run.run_name.str()] = it->second.value;
      } else if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
        nsPerPixel[run.run_name.str()] = it->second.value;
        medians.insert(run.run_name.str());
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const char* size : {"1280/720", "1920/1080"}) {
    const auto ours = reporter.nsPerPixel.find(std::string("Vistrel/") + size);
    const auto theirs = reporter.nsPerPixel.find(std::string("Libyuv/") + size);
    if (ours != reporter.nsPerPixel.end() && theirs != reporter.nsPerPixel.end()) {
      std::printf("%s: vistrel %.3f ns/pixel, libyuv %.3f ns/pixel, ratio %.2f (goal: at most 2)\n",
                  size, ours->second, theirs->second, ours->second / theirs->second);
      const auto baseline = reporter.nsPerPixel.find(std::string("VistrelBaseline/") + size);
      if (baseline != reporter.nsPerPixel.end()) {
        std::printf("%s: vistrel baseline build %.3f ns/pixel, ratio %.2f\n", size,
                    baseline->second, baseline->second / theirs->second);
      }
    }
  }
  benchmark::Shutdown();
  return 0;
}
