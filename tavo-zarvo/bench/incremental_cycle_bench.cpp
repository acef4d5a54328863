// One incremental uplift cycle after one changed time entry, over stores of 1,000 and 10,000
// published entries, timed in turns with its floor. Ours: the change handed to the sync as the
// store's listener hands it, and the cycle (catalog sweep, the entry read, its node, edge
// alignment and "timeentry.updated" event, the change post); the entry's own write is not timed.
// The floor: that entry's node, its engagement edge and its event written directly on open
// handles. Both are checked to have written. Counters per cycle: "median_ms",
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
    published.change_entry(round);
    auto began = Clock::now();
    const bool incremental = published.changed_cycle();
    const double cycle = std::chrono::duration<double>(Clock::now() - began).count();
    if (!incremental || published.node_title() != "Work " + std::to_string(round)) {
      state.SkipWithError("the cycle was not incremental, failed or did not write the node");
      return;
    }
    began = Clock::now();
    const bool floor_written = published.floor_writes(round);
    floor.push_back(std::chrono::duration<double>(Clock::now() - began).count());
    if (!floor_written) {
      state.SkipWithError("the floor's writes failed");
      return;
    }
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
