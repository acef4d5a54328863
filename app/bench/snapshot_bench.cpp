// Speed of one snapshot build over a store of 50,000 entries with three running timers and a
// busy today: with the panel hidden (cache hits) and visible (every build computes afresh).

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "../tests/snapshot/store_sources.hpp"
#include "tavo_app/snapshot/builder.hpp"

namespace {

using tavo_core::Instant;

constexpr int kEntries = 50'000;

tavo_app::testing::StoreSources& sources() {
  static auto* src = [] {
    auto* s = new tavo_app::testing::StoreSources();
    s->now = *Instant::from_civil(2026, 3, 4, 15, 0, 0);
    s->exec("BEGIN");
    for (int c = 0; c < 20; ++c) {
      s->exec(fmt::format("INSERT INTO client (id, name, currency_code, hourly_rate, rounding_increment_minutes) "
                          "VALUES ('c{0}', 'Client {0}', '{1}', {2}, {3})",
                          c, c % 3 ? "EUR" : "USD", 50 + c, c % 2 ? 15 : 0));
      for (int p = 0; p < 5; ++p) {
        s->exec(fmt::format("INSERT INTO project (id, client_id, name, hourly_rate) VALUES ('p{0}_{1}', 'c{0}', 'Project {1}', {2})",
                            c, p, p * 10));
      }
    }
    const std::int64_t first = s->now.unix_seconds() - std::int64_t{kEntries} / 8 * 86400;
    for (int i = 0; i < kEntries; ++i) {
      // Eight entries a day over the years before today, then today's busy day.
      const bool today = i >= kEntries - 40;
      const std::int64_t start = today ? s->now.unix_seconds() - (kEntries - i) * 300 : first + (i / 8) * 86400 + (i % 8) * 3600;
      s->exec(fmt::format(
          "INSERT INTO time_entry (id, client_id, project_id, entry_description, start_time, end_time, duration, is_running) "
          "VALUES ('e{0}', 'c{1}', {2}, 'work', '{3}', '{4}', 50, 0)",
          i, i % 20, i % 17 ? fmt::format("'p{}_{}'", i % 20, i % 5) : "NULL",
          tavo_app::testing::StoreSources::ts(*Instant::from_unix(start)),
          tavo_app::testing::StoreSources::ts(*Instant::from_unix(start + 3000))));
    }
    for (int r = 0; r < 3; ++r) {
      s->exec(fmt::format("INSERT INTO time_entry (id, client_id, project_id, start_time, duration, is_running) "
                          "VALUES ('run{0}', 'c{0}', 'p{0}_1', '{1}', 0, 1)",
                          r, tavo_app::testing::StoreSources::ts(*s->now.plus_seconds(-600 * (r + 1)))));
    }
    s->exec("COMMIT");
    s->state.runtime.recent_project_ids = {"p1_1", "p2_2", "p3_3", "p4_4"};
    return s;
  }();
  return *src;
}

void BM_BuildSnapshotPanelHidden(benchmark::State& state) {
  auto& src = sources();
  src.visible = false;
  for (auto _ : state) benchmark::DoNotOptimize(tavo_app::snapshot::build_snapshot(src, 1, 1));
}
BENCHMARK(BM_BuildSnapshotPanelHidden)->Unit(benchmark::kMillisecond);

void BM_BuildSnapshotPanelVisible(benchmark::State& state) {
  auto& src = sources();
  src.visible = true;
  for (auto _ : state) benchmark::DoNotOptimize(tavo_app::snapshot::build_snapshot(src, 1, 1));
}
BENCHMARK(BM_BuildSnapshotPanelVisible)->Unit(benchmark::kMillisecond);

void BM_BuildSnapshotAllTimeVisible(benchmark::State& state) {
  auto& src = sources();
  src.visible = true;
  src.period = tavo_app::snapshot::PanelPeriod{tavo_app::ipc::Period::all_time, {}, {}};
  for (auto _ : state) benchmark::DoNotOptimize(tavo_app::snapshot::build_snapshot(src, 1, 1));
  src.period.reset();
}
BENCHMARK(BM_BuildSnapshotAllTimeVisible)->Unit(benchmark::kMillisecond);

}  // namespace
