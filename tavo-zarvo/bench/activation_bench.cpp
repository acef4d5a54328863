// The sync's activation over 50,000 published entries that have not changed since (a start of
// Tavo after a quiet run: actions registered, a full uplift that finds nothing to write, the
// event log drained, the reconcile from the graph), timed in turns with its floor: the same
// entry rows read from the application store and the same nodes read from the projection with
// plain SQL. Counters: "median_ms", "floor_median_ms" and "x_floor" (the goal: at most 3).

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "bench_store.hpp"
#include "tavo_core/log.hpp"
#include "tavo_zarvo/sync/drain.hpp"
#include "zarvo_graph/sqlite.hpp"

namespace {

using tavo_zarvo::bench::PublishedStore;

// Every column of every row, stepped as a reader of the rows would; the number of rows.
std::int64_t read_all(const std::filesystem::path& file, const std::string& sql) {
  auto db = zarvo_graph::sqlite::Connection::open(file, zarvo_graph::sqlite::Connection::Mode::read_only);
  if (!db) return -1;
  auto select = db->prepare(sql);
  if (!select) return -1;
  std::int64_t rows = 0;
  std::size_t bytes = 0;
  for (;;) {
    auto row = select->step();
    if (!row || !*row) break;
    for (int c = 0; c < select->column_count(); ++c) bytes += select->get_text(c).size();
    ++rows;
  }
  benchmark::DoNotOptimize(bytes);
  return rows;
}

void ActivationOverUnchangedEntries(benchmark::State& state) {
  tavo_core::log::set_min_level(tavo_core::log::Level::warn);
  const auto entries = state.range(0);
  PublishedStore published(static_cast<int>(entries));
  // A run before this start drained its own events as they came; this one drains them once here.
  tavo_zarvo::sync::open_core_store_at_start(*published.sync);
  tavo_zarvo::sync::stop(*published.sync);
  using Clock = std::chrono::steady_clock;
  std::vector<double> ours;
  std::vector<double> floor;
  for (auto _ : state) {
    published.sync = tavo_zarvo::sync::start(published.container(), published.local, published.pricing);
    auto began = Clock::now();
    tavo_zarvo::sync::open_core_store_at_start(*published.sync);
    const double activation = std::chrono::duration<double>(Clock::now() - began).count();
    const bool failed = published.sync->failing_since().has_value();
    tavo_zarvo::sync::stop(*published.sync);
    if (failed) {
      state.SkipWithError("the activation failed");
      return;
    }
    began = Clock::now();
    const auto rows = read_all(published.dir.path() / "tavo.sqlite", "SELECT * FROM time_entry");
    const auto nodes = read_all(published.container() / "tavo.projection.sqlite", "SELECT * FROM nodes");
    floor.push_back(std::chrono::duration<double>(Clock::now() - began).count());
    if (rows != entries || nodes != entries) {
      state.SkipWithError("the entries or their nodes are not all there");
      return;
    }
    ours.push_back(activation);
    state.SetIterationTime(activation);
  }
  // The fixture's destructor stops the last sync once more.
  published.sync = tavo_zarvo::sync::start(published.container(), published.local, published.pricing);
  tavo_zarvo::bench::report(state, ours, floor,
                           "suite sync: activation over " + std::to_string(entries) + " unchanged entries");
}

BENCHMARK(ActivationOverUnchangedEntries)->Arg(50'000)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
