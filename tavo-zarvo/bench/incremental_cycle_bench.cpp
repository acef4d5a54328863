// One incremental uplift cycle after one changed time entry, over stores of 1,000 and 10,000
// published entries, timed in turns with its floor: that entry's node, its engagement edge and
// its "timeentry.updated" event written directly. Counters per cycle: "median_ms",
// "floor_median_ms" and "x_floor", the first over the second (the goal: at most 3).

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "bench_store.hpp"
#include "tavo_core/log.hpp"

namespace {

using tavo_zarvo::bench::PublishedStore;

void IncrementalCycleAfterOneChange(benchmark::State& state) {
  tavo_core::log::set_min_level(tavo_core::log::Level::warn);
  PublishedStore published(static_cast<int>(state.range(0)));
  using Clock = std::chrono::steady_clock;
  std::vector<double> ours;
  std::vector<double> floor;
  int round = 0;
  for (auto _ : state) {
    ++round;
    auto began = Clock::now();
    if (!published.changed_cycle(round)) {
      state.SkipWithError("the cycle was not incremental or failed");
      return;
    }
    const double cycle = std::chrono::duration<double>(Clock::now() - began).count();
    began = Clock::now();
    published.floor_writes(round);
    floor.push_back(std::chrono::duration<double>(Clock::now() - began).count());
    ours.push_back(cycle);
    state.SetIterationTime(cycle);
  }
  tavo_zarvo::bench::report(state, ours, floor,
                           "suite uplift: one incremental cycle, " + std::to_string(state.range(0)) + " entries");
}

BENCHMARK(IncrementalCycleAfterOneChange)
    ->Arg(1'000)
    ->Arg(10'000)
    ->Iterations(15)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
