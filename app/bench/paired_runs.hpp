#pragma once
// A command and its floor timed in turns in one benchmark, so that both meet the same load of
// the machine: counters "median_ms" and "floor_median_ms" per call, and "x_floor", the first
// over the second (the goal's ratio).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace tavo_app::bench {

// Runs `ours` and then `floor` once an iteration; the iteration's time is ours.
template <class Ours, class Floor>
void run_paired(benchmark::State& state, Ours&& ours, Floor&& floor) {
  using Clock = std::chrono::steady_clock;
  auto seconds = [](Clock::time_point began) { return std::chrono::duration<double>(Clock::now() - began).count(); };
  std::vector<double> ours_times;
  std::vector<double> floor_times;
  for (auto _ : state) {
    auto began = Clock::now();
    if (!ours()) {
      state.SkipWithError("the command failed");
      return;
    }
    const double ours_seconds = seconds(began);
    began = Clock::now();
    floor();
    floor_times.push_back(seconds(began));
    ours_times.push_back(ours_seconds);
    state.SetIterationTime(ours_seconds);
  }
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
  };
  const double mine = median(ours_times);
  const double base = median(floor_times);
  state.counters["median_ms"] = mine * 1e3;
  state.counters["floor_median_ms"] = base * 1e3;
  if (base > 0) state.counters["x_floor"] = mine / base;
}

}  // namespace tavo_app::bench
