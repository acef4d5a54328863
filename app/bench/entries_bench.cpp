// Speed of the entry lists over a store of 50,000 entries: list_entries for this month and the
// day timeline of a busy day (forty entries and a sample a minute), each from the command's
// handler to its JSON text, beside a bare SQLite read of the same rows (the entries or samples
// and the clients and projects they are named and priced from) from the same file in the same
// run: the floor the ratio is taken against.

#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <stdexcept>
#include <string>

#include "bare_reader.hpp"
#include "bench_application.hpp"
#include "paired_runs.hpp"
#include "tavo_app/commands/entries.hpp"
#include "tavo_app/ipc/results_json.hpp"
#include "tavo_core/calc/calendar.hpp"
#include "tavo_core/time.hpp"
#include "tavo_testing/busy_store.hpp"

namespace {

using tavo_core::Instant;

const Instant kNow = *Instant::from_civil(2026, 3, 20, 17, 0, 0);

// The busy user's store with a sample a minute today from 01:00 local.
struct Application {
  Application() {
    tavo_testing::BusyStore shape;
    shape.now = kNow;
    shape.samples_from = *kNow.plus_seconds(-16 * 3600);
    if (auto failed = tavo_testing::seed_busy_store(*base.state->store().lock_connection(), shape)) {
      throw std::runtime_error(*failed);
    }
    // The entries page's saved filter: the open entries of all time matching a word.
    const tavo_storage::SavedFilterInput filter{"Open work", "open", "thing", std::nullopt, "allTime"};
    if (!base.state->store().save_filter(filter, kNow)) throw std::runtime_error("saving the filter failed");
    store_file = base.store_file().string();
    const auto calendar = base.state->services().calendar->read();
    const auto month = tavo_core::calc::calendar::period_bounds(calendar, tavo_core::calc::calendar::CalendarUnit::month, kNow);
    const auto day = tavo_core::calc::calendar::period_bounds(calendar, tavo_core::calc::calendar::CalendarUnit::day, kNow);
    month_start = tavo_core::format_db_timestamp(month.start);
    month_end = tavo_core::format_db_timestamp(month.end);
    day_start = tavo_core::format_db_timestamp(day.start);
    day_end = tavo_core::format_db_timestamp(day.end);
  }

  tavo_app::bench::BenchApplication base{kNow};
  tavo_app::state::AppState& state = *base.state;
  std::string store_file;
  std::string month_start, month_end, day_start, day_end;
};

Application& application() {
  static auto* a = new Application();
  return *a;
}

constexpr const char* kMonthSql =
    "SELECT * FROM time_entry WHERE start_time >= ?1 AND start_time < ?2 ORDER BY start_time DESC";
constexpr const char* kDayEntriesSql =
    "SELECT * FROM time_entry WHERE start_time < ?2 AND (end_time IS NULL OR end_time > ?1) ORDER BY start_time";
constexpr const char* kDaySamplesSql =
    "SELECT * FROM activity_sample WHERE timestamp >= ?1 AND timestamp < ?2 ORDER BY timestamp";
// What the rows are priced and named from: every client and project, and the ignored ids.
constexpr const char* kClientsSql = "SELECT * FROM client WHERE ?1 IS NOT ?2 ORDER BY name";
constexpr const char* kProjectsSql = "SELECT * FROM project WHERE ?1 IS NOT ?2 ORDER BY name";
constexpr const char* kSavedFiltersSql = "SELECT * FROM saved_filter WHERE ?1 IS NOT ?2";
constexpr const char* kAllEntriesSql = "SELECT * FROM time_entry WHERE ?1 IS NOT ?2 ORDER BY start_time DESC";
constexpr const char* kIgnoredSql = "SELECT entry_id FROM ignored_entry WHERE ?1 IS NOT ?2";

void BM_ListEntriesMonth(benchmark::State& state) {
  auto& a = application();
  std::size_t rows = 0;
  for (auto _ : state) {
    auto listed = tavo_app::commands::entries::list_entries(a.state, tavo_core::calc::report_periods::Period::this_month,
                                                            nullptr);
    rows = listed->size();
    benchmark::DoNotOptimize(tavo_app::ipc::result_text(*listed));
  }
  state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_ListEntriesMonth)->Unit(benchmark::kMillisecond);

void BM_BareSqliteMonth(benchmark::State& state) {
  auto& a = application();
  tavo_app::bench::BareReader reader(a.store_file);
  for (auto _ : state) {
    benchmark::DoNotOptimize(reader.read(kClientsSql, a.month_start, a.month_end));
    benchmark::DoNotOptimize(reader.read(kProjectsSql, a.month_start, a.month_end));
    benchmark::DoNotOptimize(reader.read(kIgnoredSql, a.month_start, a.month_end));
    benchmark::DoNotOptimize(reader.read(kMonthSql, a.month_start, a.month_end));
  }
}
BENCHMARK(BM_BareSqliteMonth)->Unit(benchmark::kMillisecond);

// The entries page opened on a saved filter: the saved filters listed, and the entries of the
// filter's period (all 50,000) listed, each to its JSON text; the page applies the chip, the
// client and the search words itself. The floor reads the saved filters and every entry, client
// and project and the ignored ids with SQLite alone. Goal: x_floor at most 3.
void BM_ListEntriesSavedFilterVsBareSqlite(benchmark::State& state) {
  auto& a = application();
  tavo_app::bench::BareReader reader(a.store_file);
  std::size_t rows = 0;
  std::size_t bytes = 0;
  const std::string none;
  tavo_app::bench::run_paired(
      state,
      [&] {
        auto filters = tavo_app::commands::entries::list_saved_filters(a.state);
        if (!filters || filters->empty()) return false;
        benchmark::DoNotOptimize(tavo_app::ipc::result_text(*filters));
        auto listed = tavo_app::commands::entries::list_entries(a.state, filters->front().period, nullptr);
        if (!listed) return false;
        rows = listed->size();
        const std::string text = tavo_app::ipc::result_text(*listed);
        bytes = text.size();
        benchmark::DoNotOptimize(text);
        return true;
      },
      [&] {
        benchmark::DoNotOptimize(reader.read(kSavedFiltersSql, none, "-"));
        benchmark::DoNotOptimize(reader.read(kClientsSql, none, "-"));
        benchmark::DoNotOptimize(reader.read(kProjectsSql, none, "-"));
        benchmark::DoNotOptimize(reader.read(kIgnoredSql, none, "-"));
        benchmark::DoNotOptimize(reader.read(kAllEntriesSql, none, "-"));
      });
  state.counters["rows"] = static_cast<double>(rows);
  state.counters["json_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_ListEntriesSavedFilterVsBareSqlite)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_DayTimelineBusyDay(benchmark::State& state) {
  auto& a = application();
  std::size_t blocks = 0;
  for (auto _ : state) {
    auto timeline = tavo_app::commands::entries::get_day_timeline(a.state, 0);
    blocks = timeline->blocks.size();
    nlohmann::ordered_json json = *timeline;
    benchmark::DoNotOptimize(json.dump());
  }
  state.counters["blocks"] = static_cast<double>(blocks);
}
BENCHMARK(BM_DayTimelineBusyDay)->Unit(benchmark::kMillisecond);

void BM_BareSqliteBusyDay(benchmark::State& state) {
  auto& a = application();
  tavo_app::bench::BareReader reader(a.store_file);
  for (auto _ : state) {
    benchmark::DoNotOptimize(reader.read(kClientsSql, a.day_start, a.day_end));
    benchmark::DoNotOptimize(reader.read(kProjectsSql, a.day_start, a.day_end));
    benchmark::DoNotOptimize(reader.read(kDayEntriesSql, a.day_start, a.day_end));
    benchmark::DoNotOptimize(reader.read(kDaySamplesSql, a.day_start, a.day_end));
  }
}
BENCHMARK(BM_BareSqliteBusyDay)->Unit(benchmark::kMillisecond);

}  // namespace
