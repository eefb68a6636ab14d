// The shell refresh that finds nothing changed: it runs on every refresh of the controls and on
// every 50 ms tick of the refresh timer, so it must cost next to nothing.
#include <benchmark/benchmark.h>

#include "native/app/shell_state.h"

namespace {

void unchangedRefresh(benchmark::State& state) {
  vl::ShellFlags flags;
  flags.connected = flags.streaming = flags.frameLive = true;
  const int shown = vl::shellStateKey(flags);
  uint64_t now = 1000;
  for (auto _ : state) {
    benchmark::DoNotOptimize(flags);
    const bool due = vl::shellRefreshDue(vl::shellStateKey(flags), shown, ++now, 0);
    benchmark::DoNotOptimize(due);
  }
}

// What a refresh that does run decides before it touches the shell.
void changedRefreshDecisions(benchmark::State& state) {
  vl::ShellFlags flags;
  flags.connected = flags.streaming = flags.frameLive = flags.recording = true;
  for (auto _ : state) {
    benchmark::DoNotOptimize(flags);
    const int key = vl::shellStateKey(flags);
    auto tasks = vl::jumpListTasks(key);
    benchmark::DoNotOptimize(tasks.data());
    benchmark::DoNotOptimize(vl::overlayDescription(key));
    benchmark::DoNotOptimize(vl::badgeGeometry(32, true));
  }
}

}  // namespace

BENCHMARK(unchangedRefresh);
BENCHMARK(changedRefreshDecisions);
BENCHMARK_MAIN();
