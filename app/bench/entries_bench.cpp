// Speed of the entry lists over a store of 50,000 entries: list_entries for this month and the
// day timeline of a busy day (forty entries and a sample a minute), each from the command's
// handler to its JSON text, beside a bare SQLite read of the same rows (the entries or samples
// and the clients and projects they are named and priced from) from the same file in the same
// run: the floor the ratio is taken against.

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <sqlite3.h>

#include <stdlib.h>

#include <nlohmann/json.hpp>

#include <functional>
#include <string>

#include "tavo_app/commands/entries.hpp"
#include "tavo_app/ipc/results_json.hpp"
#include "tavo_app/orchestrator/alerts.hpp"
#include "tavo_app/shell/app_handle.hpp"
#include "tavo_app/snapshot/builder.hpp"
#include "tavo_app/state/app_state.hpp"
#include "tavo_core/calc/calendar.hpp"
#include "tavo_core/time.hpp"
#include "tavo_testing/temp_dir.hpp"

namespace {

using tavo_core::Instant;

constexpr int kEntries = 50'000;
constexpr int kTodayEntries = 40;
const Instant kNow = *Instant::from_civil(2026, 3, 20, 17, 0, 0);

std::string ts(std::int64_t unix) { return tavo_core::format_db_timestamp(*Instant::from_unix(unix)); }

// Twenty clients of five projects, entries every few hours over the years before today (every
// 17th without a project), today's forty entries of twenty minutes and a sample a minute.
void seed(const std::function<void(const std::string&)>& exec) {
  exec("BEGIN");
  for (int c = 0; c < 20; ++c) {
    exec(fmt::format("INSERT INTO client (id, name, color, currency_code, hourly_rate, rounding_increment_minutes) "
                     "VALUES ('c{0}', 'Client {0}', '#336699', '{1}', {2}, {3})",
                     c, c % 3 ? "EUR" : "USD", 50 + c, c % 2 ? 15 : 0));
    for (int p = 0; p < 5; ++p) {
      exec(fmt::format("INSERT INTO project (id, client_id, name, hourly_rate) VALUES ('p{0}_{1}', 'c{0}', "
                       "'Project {1}', {2})",
                       c, p, p * 10));
    }
  }
  const std::int64_t today = kNow.unix_seconds() - 16 * 3600;  // 01:00 local
  const std::int64_t history = kEntries - kTodayEntries;
  const std::int64_t first = today - history / 8 * 86400;
  for (int i = 0; i < kEntries; ++i) {
    const bool busy = i >= history;
    const std::int64_t start = busy ? today + (i - history) * 1200 : first + (i / 8) * 86400 + (i % 8) * 3 * 3600;
    exec(fmt::format(
        "INSERT INTO time_entry (id, client_id, project_id, entry_description, notes, start_time, end_time, duration, "
        "is_running) VALUES ('e{0}', 'c{1}', {2}, 'work on the {0}th thing', 'note', '{3}', '{4}', 20, 0)",
        i, i % 20, i % 17 ? fmt::format("'p{}_{}'", i % 20, i % 5) : "NULL", ts(start), ts(start + 1200)));
  }
  for (int m = 0; m < 16 * 60; ++m) {
    exec(fmt::format("INSERT INTO activity_sample (timestamp, app_bundle_id, app_name, window_title) VALUES "
                     "('{0}', 'org.app{1}', 'App {1}', 'Window {2}')",
                     ts(today + m * 60), m % 4, m % 9));
  }
  exec("COMMIT");
}

class QuietApp final : public tavo_app::shell::AppHandle {
 public:
  tavo_core::Result<void, std::string> emit_to_all(std::string_view, const nlohmann::ordered_json&) override {
    return {};
  }
  std::shared_ptr<tavo_app::surface::Surface> surface() const override { return nullptr; }
};

class NoSnapshots final : public tavo_app::snapshot::SnapshotBuilder {
 public:
  nlohmann::ordered_json build_snapshot(const tavo_app::state::AppState&, std::uint64_t, std::uint64_t) override {
    return nlohmann::ordered_json::object();
  }
};

class NoAlerts final : public tavo_app::orchestrator::alerts::Alerts {
 public:
  void show_timer_error(const tavo_app::state::AppState&, std::string_view, std::string_view) override {}
  void ask_timer_recovery(const tavo_app::state::AppState&) override {}
  void ask_idle_recovery(const tavo_app::state::AppState&) override {}
  void withdraw_queued(std::string_view) override {}
  void show_message(const tavo_app::state::AppState&, std::string_view, std::string_view,
                    std::vector<std::string>) override {}
  void ask_question(const tavo_app::state::AppState&, std::string, std::string, std::string, std::string,
                    tavo_app::orchestrator::alerts::QuestionAnswer answer) override {
    answer(tavo_app::orchestrator::alerts::QuestionChoice::decline);
  }
  tavo_core::Result<void, std::string> emit_panel_toast(const tavo_app::state::AppState&, tavo_app::ipc::ToastKind,
                                                        std::string_view, std::vector<std::string>) override {
    return tavo_core::ok;
  }
};

class FixedClock final : public tavo_app::state::Clock {
 public:
  Instant utc_now() const override { return kNow; }
  std::chrono::steady_clock::time_point monotonic_now() const override { return std::chrono::steady_clock::now(); }
};

struct Application {
  Application() {
    ::setenv("TAVO_SECRET_STORE", "memory", 1);
    ::setenv("TZ", "Europe/Berlin", 1);
    tavo_app::paths::AppPaths paths{dir.path() / "data", dir.path() / "config"};
    auto loaded = tavo_app::state::AppState::load(
        tavo_app::state::Host{std::make_shared<QuietApp>(), std::make_shared<NoSnapshots>(),
                              std::make_shared<NoAlerts>(), std::make_shared<FixedClock>()},
        paths, {});
    state = *loaded;
    seed([this](const std::string& sql) { (void)state->store().lock_connection()->exec(sql); });
    store_file = (dir.path() / "data" / "tavo.sqlite").string();
    const auto calendar = state->services().calendar->read();
    const auto month = tavo_core::calc::calendar::period_bounds(calendar, tavo_core::calc::calendar::CalendarUnit::month, kNow);
    const auto day = tavo_core::calc::calendar::period_bounds(calendar, tavo_core::calc::calendar::CalendarUnit::day, kNow);
    month_start = tavo_core::format_db_timestamp(month.start);
    month_end = tavo_core::format_db_timestamp(month.end);
    day_start = tavo_core::format_db_timestamp(day.start);
    day_end = tavo_core::format_db_timestamp(day.end);
  }

  tavo_testing::TempDir dir;
  std::shared_ptr<tavo_app::state::AppState> state;
  std::string store_file;
  std::string month_start, month_end, day_start, day_end;
};

Application& application() {
  static auto* a = new Application();
  return *a;
}

// The floor: one connection of its own, the statement prepared once, every column of every row
// read as the store reads it.
class BareReader {
 public:
  explicit BareReader(const std::string& path) { sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr); }
  ~BareReader() { sqlite3_close(db_); }
  // Rows and bytes read.
  std::size_t read(const char* sql, const std::string& a, const std::string& b) {
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
    sqlite3_bind_text(stmt, 1, a.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_text(stmt, 2, b.c_str(), -1, SQLITE_STATIC);
    std::size_t bytes = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
        const unsigned char* text = sqlite3_column_text(stmt, c);
        if (text) bytes += std::string(reinterpret_cast<const char*>(text)).size();
      }
    }
    sqlite3_finalize(stmt);
    return bytes;
  }

 private:
  sqlite3* db_ = nullptr;
};

constexpr const char* kMonthSql =
    "SELECT * FROM time_entry WHERE start_time >= ?1 AND start_time < ?2 ORDER BY start_time DESC";
constexpr const char* kDayEntriesSql =
    "SELECT * FROM time_entry WHERE start_time < ?2 AND (end_time IS NULL OR end_time > ?1) ORDER BY start_time";
constexpr const char* kDaySamplesSql =
    "SELECT * FROM activity_sample WHERE timestamp >= ?1 AND timestamp < ?2 ORDER BY timestamp";
// What the rows are priced and named from: every client and project, and the ignored ids.
constexpr const char* kClientsSql = "SELECT * FROM client WHERE ?1 IS NOT ?2 ORDER BY name";
constexpr const char* kProjectsSql = "SELECT * FROM project WHERE ?1 IS NOT ?2 ORDER BY name";
constexpr const char* kIgnoredSql = "SELECT entry_id FROM ignored_entry WHERE ?1 IS NOT ?2";

void BM_ListEntriesMonth(benchmark::State& state) {
  auto& a = application();
  std::size_t rows = 0;
  for (auto _ : state) {
    auto listed = tavo_app::commands::entries::list_entries(*a.state, tavo_core::calc::report_periods::Period::this_month,
                                                            nullptr);
    rows = listed->size();
    benchmark::DoNotOptimize(tavo_app::ipc::result_text(*listed));
  }
  state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_ListEntriesMonth)->Unit(benchmark::kMillisecond);

void BM_BareSqliteMonth(benchmark::State& state) {
  auto& a = application();
  BareReader reader(a.store_file);
  for (auto _ : state) {
    benchmark::DoNotOptimize(reader.read(kClientsSql, a.month_start, a.month_end));
    benchmark::DoNotOptimize(reader.read(kProjectsSql, a.month_start, a.month_end));
    benchmark::DoNotOptimize(reader.read(kIgnoredSql, a.month_start, a.month_end));
    benchmark::DoNotOptimize(reader.read(kMonthSql, a.month_start, a.month_end));
  }
}
BENCHMARK(BM_BareSqliteMonth)->Unit(benchmark::kMillisecond);

void BM_DayTimelineBusyDay(benchmark::State& state) {
  auto& a = application();
  std::size_t blocks = 0;
  for (auto _ : state) {
    auto timeline = tavo_app::commands::entries::get_day_timeline(*a.state, 0);
    blocks = timeline->blocks.size();
    nlohmann::ordered_json json = *timeline;
    benchmark::DoNotOptimize(json.dump());
  }
  state.counters["blocks"] = static_cast<double>(blocks);
}
BENCHMARK(BM_DayTimelineBusyDay)->Unit(benchmark::kMillisecond);

void BM_BareSqliteBusyDay(benchmark::State& state) {
  auto& a = application();
  BareReader reader(a.store_file);
  for (auto _ : state) {
    benchmark::DoNotOptimize(reader.read(kClientsSql, a.day_start, a.day_end));
    benchmark::DoNotOptimize(reader.read(kProjectsSql, a.day_start, a.day_end));
    benchmark::DoNotOptimize(reader.read(kDayEntriesSql, a.day_start, a.day_end));
    benchmark::DoNotOptimize(reader.read(kDaySamplesSql, a.day_start, a.day_end));
  }
}
BENCHMARK(BM_BareSqliteBusyDay)->Unit(benchmark::kMillisecond);

}  // namespace
