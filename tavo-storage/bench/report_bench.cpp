// Speed of one year's report as a whole process next to `timew summary` of the same year over
// the same intervals, also a whole process: each starts, reads its data (the report opens the
// store through the program's own code and builds the report as get_report does), writes its
// result (the report's JSON, timew's table) and exits. Stores of 5,000, 50,000 and 200,000
// entries hold the same year, so the report's cost beside the store's size shows too. The store
// and the Timewarrior data files come from one seeded generator, and both programs must give
// the same total hours before anything is timed. The two run in turns, and the ratio is the
// median's; peak resident memory is getrusage of each child.
//
// Also the opening of a store as a whole process (the zone, the store with its checks and
// migrations, one read) next to a bare SQLite open of the same file with one read.
//
// This file has its own main: started with kChildFlag or kOpenChildFlag, the executable is the
// report or the store-open process itself; otherwise it runs the benchmarks like
// benchmark_main does.

#include <benchmark/benchmark.h>
#include <date/tz.h>
#include <sqlite3.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tavo_core/calc/calendar.hpp"
#include "tavo_core/calc/earnings.hpp"
#include "tavo_core/calc/report.hpp"
#include "tavo_core/calc/report_periods.hpp"
#include "tavo_core/instant.hpp"
#include "tavo_core/time.hpp"
#include "tavo_storage/db.hpp"
#include "tavo_storage/report_store.hpp"
#include "tavo_storage/store.hpp"
#include "tavo_testing/bench_summary.hpp"
#include "tavo_testing/child_launcher.hpp"
#include "tavo_testing/report.hpp"
#include "tavo_testing/report_history.hpp"
#include "tavo_testing/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
namespace calc = tavo_core::calc;
namespace rp = tavo_core::calc::report_periods;
namespace history = tavo_testing::report_history;
using tavo_core::Instant;
using tavo_testing::ChildLauncher;
using tavo_testing::ChildRun;

constexpr std::string_view kChildFlag = "--report-child";
// Names a folder that receives the generated store and timew data and keeps them, so that the
// report process can be profiled on its own (`tavo_storage_bench --report-child lean <store>`).
constexpr const char* kKeepDataVariable = "TAVO_REPORT_BENCH_DATA";

// The application store and the Timewarrior database of one history of `entries` intervals, in
// a temporary folder (its own folder under TAVO_REPORT_BENCH_DATA when that is set).
class BenchData {
 public:
  explicit BenchData(int entries) {
    if (const char* kept = std::getenv(kKeepDataVariable); kept && *kept) {
      kept_ = fs::path(kept) / std::to_string(entries);
      fs::remove_all(*kept_);
      fs::create_directories(*kept_);
    }
    const history::History h = history::generate(entries);
    write_store(h);
    history::write_timew(timew_db(), h);
  }
  BenchData(const BenchData&) = delete;
  BenchData& operator=(const BenchData&) = delete;

  fs::path store_path() const { return folder() / "tavo.sqlite"; }
  fs::path timew_db() const { return folder() / "timew"; }

 private:
  void write_store(const history::History& h) {
    auto opened = tavo_storage::db::open_or_recover(store_path(), date::locate_zone(history::kZone));
    if (!opened) throw std::runtime_error(opened.error().message());
    auto connection = opened->store.lock_connection();
    if (auto failed = history::write_store(*connection, h)) throw std::runtime_error(*failed);
    (void)connection->exec("PRAGMA wal_checkpoint(TRUNCATE)");
  }

  fs::path folder() const { return kept_ ? *kept_ : dir_.path(); }

  tavo_testing::TempDir dir_;
  std::optional<fs::path> kept_;
};

BenchData& data(int entries) {
  static std::map<int, std::unique_ptr<BenchData>> made;
  auto& d = made[entries];
  if (!d) d = std::make_unique<BenchData>(entries);
  return *d;
}

ChildRun run_report(std::string_view path_kind, int entries) {
  return ChildLauncher::run(
      {"/proc/self/exe", std::string(kChildFlag), std::string(path_kind), data(entries).store_path().string()}, {});
}

ChildRun run_timew(int entries) {
  return ChildLauncher::run(history::timew_summary_args(), history::timew_env(data(entries).timew_db()));
}

std::optional<std::int64_t> report_total_minutes(const std::string& out) {
  const auto parsed = nlohmann::json::parse(out, nullptr, false);
  if (parsed.is_discarded() || !parsed.contains("kpis")) return std::nullopt;
  return parsed["kpis"]["totalMinutes"].get<std::int64_t>();
}

// Both programs agree on the year's total before anything is timed; timew's first run also
// writes its tag list, which a timed run must not pay for.
std::optional<std::string> check_same_totals(std::string_view path_kind, int entries) {
  const ChildRun timew = run_timew(entries);
  if (!timew.ok) return "timew summary failed (is timewarrior installed? scripts/install-deps)";
  const ChildRun report = run_report(path_kind, entries);
  if (!report.ok) return "the report process failed: " + report.out.substr(0, 200);
  const auto theirs = history::timew_total_minutes(timew.out);
  const auto ours = report_total_minutes(report.out);
  if (!theirs || !ours || *theirs != *ours) {
    return fmt::format("totals differ: timew {} min, report {} min", theirs.value_or(-1), ours.value_or(-1));
  }
  return std::nullopt;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// The median report process time of each store size measured so far, for the size comparison.
std::map<int, double>& report_medians() {
  static std::map<int, double> medians;
  return medians;
}

// Each iteration runs the report process and then timew; the iteration time is the report's.
void report_next_to_timew(benchmark::State& state, std::string_view path_kind, int entries) {
  if (auto problem = check_same_totals(path_kind, entries)) {
    state.SkipWithError(problem->c_str());
    return;
  }
  std::vector<double> report_times;
  std::vector<double> timew_times;
  std::vector<double> ratios;
  double report_peak = 0;
  double timew_peak = 0;
  for (auto _ : state) {
    const ChildRun report = run_report(path_kind, entries);
    const ChildRun timew = run_timew(entries);
    if (!report.ok || !timew.ok) {
      state.SkipWithError("a child process failed");
      return;
    }
    state.SetIterationTime(report.seconds);
    report_times.push_back(report.seconds);
    timew_times.push_back(timew.seconds);
    ratios.push_back(report.seconds / timew.seconds);
    report_peak = std::max(report_peak, report.peak_mib);
    timew_peak = std::max(timew_peak, timew.peak_mib);
  }
  const double report_median = median(report_times);
  const double timew_median = median(timew_times);
  const double ratio = median(ratios);
  state.counters["report_ms"] = report_median * 1e3;
  state.counters["timew_ms"] = timew_median * 1e3;
  state.counters["x_timew"] = ratio;
  state.counters["report_MiB"] = report_peak;
  state.counters["timew_MiB"] = timew_peak;
  state.counters["memory_ratio"] = report_peak / timew_peak;  // goal: below 1
  if (path_kind != "lean") return;
  namespace summary = tavo_testing::bench_summary;
  // Goal at 200,000 entries: at least 5 times as fast as timew.
  summary::add_row(fmt::format("year report, whole process, {} entries", entries),
                   summary::milliseconds(report_median), "timew " + summary::milliseconds(timew_median), ratio,
                   entries == 200'000 ? "ratio <= 0.20" : "");
  report_medians()[entries] = report_median;
  const auto& medians = report_medians();
  if (entries == 200'000 && medians.contains(5'000)) {
    summary::add_row("the same year report, 200,000-entry store", summary::milliseconds(report_median),
                     "5,000-entry store " + summary::milliseconds(medians.at(5'000)),
                     report_median / medians.at(5'000), "ratio <= 1.50");
  }
}

void BM_YearReportProcessVsTimewSummary(benchmark::State& state) {
  report_next_to_timew(state, "lean", static_cast<int>(state.range(0)));
}
BENCHMARK(BM_YearReportProcessVsTimewSummary)
    ->Arg(5'000)
    ->Arg(50'000)
    ->Arg(200'000)
    ->UseManualTime()
    ->Iterations(9)
    ->Unit(benchmark::kMillisecond);

// The general gathering (every entry read in full through the four store queries), as a floor
// for what the lean one saves.
void BM_YearReportProcessGeneralGatherVsTimewSummary(benchmark::State& state) {
  report_next_to_timew(state, "general", history::kEntries);
}
BENCHMARK(BM_YearReportProcessGeneralGatherVsTimewSummary)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

// The report process: open the store, gather the year's inputs, build the report, write its
// JSON. `general` gathers through the four store queries; `lean` reads what the report uses as
// the first get_report after a start does (its open work kept for later reports).
int report_child(std::string_view path_kind, const fs::path& store_path) {
  const auto calendar = calc::calendar::Calendar::from_zone_name(history::kZone, 2);
  if (!calendar) return 2;
  auto opened = tavo_storage::db::open_or_recover(store_path, calendar->zone);
  if (!opened) return std::fprintf(stderr, "%s\n", opened.error().message().c_str()), 3;
  const tavo_storage::Store& store = opened->store;
  auto clients = store.list_clients();
  auto projects = store.list_projects();
  if (!clients || !projects) return 4;
  const calc::earnings::EarningsContext context(std::move(*clients), std::move(*projects), "EUR",
                                                {1, tavo_core::RoundingMode::nearest});
  rp::ReportQuery query;
  query.period = rp::Period::this_year;
  const Instant now = history::now();
  const auto range = rp::date_range(query, *calendar, now);
  const calc::Translate translate = [](std::string_view key) { return std::string(key); };
  const calc::report::BudgetRowMaker budget_row = tavo_testing::status_budget_rows();

  calc::report::ReportData report;
  if (path_kind == "general") {
    const tavo_storage::StoreReportSource source(store);
    auto inputs = rp::gather_report_inputs<tavo_storage::StoreError>(source, query, range, *calendar, now);
    if (!inputs) return std::fprintf(stderr, "%s\n", inputs.error().message().c_str()), 5;
    report = calc::report::build_report(query, range, *inputs, context, *calendar, translate, budget_row, now);
  } else {
    // A fresh start's first report: the open work is kept from this report on.
    tavo_storage::ReportRows kept_rows;
    auto inputs = tavo_storage::read_report_inputs(store, query, range, *calendar, now, context, &kept_rows);
    if (!inputs) return std::fprintf(stderr, "%s\n", inputs.error().message().c_str()), 5;
    report = calc::report::build_report(query, range, *inputs, context, *calendar, translate, budget_row, now);
  }
  const std::string text = nlohmann::ordered_json(report).dump();
  std::fwrite(text.data(), 1, text.size(), stdout);
  return 0;
}

// The store-open process: "tavo" opens the store as the application does (its time zone by
// name, then the store), "bare" opens the file with SQLite alone; both read the clients once.
constexpr std::string_view kOpenChildFlag = "--store-open-child";

int store_open_child(std::string_view kind, const char* path) {
  if (kind == "bare") {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path, &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) return 2;
    const int rc = sqlite3_exec(db, "PRAGMA journal_mode = WAL; SELECT count(*) FROM client", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return rc == SQLITE_OK ? 0 : 3;
  }
  const auto calendar = calc::calendar::Calendar::from_zone_name(history::kZone, 2);
  if (!calendar) return 4;
  auto opened = tavo_storage::db::open_or_recover(path, calendar->zone);
  if (!opened) return 5;
  return opened->store.list_clients() ? 0 : 6;
}

// Pairs of the two processes, started one after the other; the ratio is taken pair by pair.
void BM_StoreOpenProcessVsBareSqliteOpen(benchmark::State& state) {
  static tavo_testing::TempDir dir;
  const fs::path path = dir.path() / "open.sqlite";
  if (!fs::exists(path)) {
    auto prepared = tavo_storage::db::open_store(path);
    if (!prepared || !prepared->exec("INSERT INTO client (id, name) VALUES ('c1', 'Acme')")) {
      state.SkipWithError("store set-up failed");
      return;
    }
  }
  auto run = [&](std::string_view kind) {
    return ChildLauncher::run({"/proc/self/exe", std::string(kOpenChildFlag), std::string(kind), path.string()}, {});
  };
  std::vector<double> ratios;
  double open_seconds = 0;
  double bare_seconds = 0;
  for (auto _ : state) {
    const ChildRun open = run("tavo");
    const ChildRun bare = run("bare");
    if (!open.ok || !bare.ok) {
      state.SkipWithError("a child process failed");
      return;
    }
    state.SetIterationTime(open.seconds);
    open_seconds += open.seconds;
    bare_seconds += bare.seconds;
    ratios.push_back(open.seconds / bare.seconds);
  }
  std::sort(ratios.begin(), ratios.end());
  const double n = static_cast<double>(state.iterations());
  state.counters["open_ms"] = open_seconds / n * 1e3;
  state.counters["bare_open_ms"] = bare_seconds / n * 1e3;
  state.counters["x_bare_median"] = ratios.empty() ? 0 : ratios[ratios.size() / 2];  // goal: at most 2
}
BENCHMARK(BM_StoreOpenProcessVsBareSqliteOpen)->UseManualTime()->Iterations(21)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && argv[1] == kChildFlag) return report_child(argv[2], argv[3]);
  if (argc == 4 && argv[1] == kOpenChildFlag) return store_open_child(argv[2], argv[3]);
  ChildLauncher::start();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
