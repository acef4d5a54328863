// Speed of the get_report command for one year over 50,000 entries, called through the
// dispatcher inside this process (decoding, the blocking pool, the report and its JSON text),
// next to `timew summary` of the same year over the same intervals started as a process in the
// same run. Both are checked to give the same total before anything is timed. The command is
// timed on a store that changed just before each call (first report) and on an unchanged one
// (repeated report); timew's peak memory is its rusage, the command's the rise of this
// process's peak resident memory over what it held before the call, and with it what the
// reports keep of the entries between calls.
//
// This file has its own main: timew is started from a small launcher forked before anything
// is allocated, since the kernel counts a child's peak memory from the process it came from.

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>

#include "bench_application.hpp"
#include "tavo_app/commands/dispatch.hpp"
#include "tavo_app/runtime/runtime.hpp"
#include "tavo_app/shell/shell_control.hpp"
#include "tavo_core/time.hpp"
#include "tavo_testing/child_launcher.hpp"
#include "tavo_testing/report_history.hpp"

namespace {

namespace fs = std::filesystem;
namespace history = tavo_testing::report_history;
using tavo_core::Instant;
using tavo_testing::ChildLauncher;
using tavo_testing::ChildRun;

std::string stamp(Instant t) { return tavo_core::format_db_timestamp(t); }

ChildRun run_timew(const fs::path& db) { return ChildLauncher::run(history::timew_summary_args(), history::timew_env(db)); }

// This process's resident memory now and at its peak, in KiB; the peak can be reset to now.
std::int64_t status_kib(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with(field)) return std::stoll(line.substr(std::string_view(field).size()));
  }
  return 0;
}
void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

class Shell final : public tavo_app::shell::ShellControl {
 public:
  std::shared_ptr<tavo_app::state::AppState> registered_state() const override { return state; }
  std::shared_ptr<tavo_app::surface::Surface> surface() const override { return nullptr; }
  void request_exit(int) override {}
  std::shared_ptr<tavo_app::state::AppState> state;
};

class Reply final : public tavo_shell::Reply {
 public:
  void resolve(std::string json_value) override { settle(true, std::move(json_value)); }
  void reject_json(std::string json_value) override { settle(false, std::move(json_value)); }
  bool answered() const override {
    std::lock_guard lock(mutex_);
    return done_;
  }
  std::pair<bool, std::string> wait() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return done_; });
    return {ok_, value_};
  }

 private:
  void settle(bool ok, std::string value) {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
      ok_ = ok;
      value_ = std::move(value);
    }
    changed_.notify_all();
  }
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool done_ = false;
  bool ok_ = false;
  std::string value_;
};

// The application state over the store of the report benchmarks' work history and the same
// intervals as Timewarrior data files.
struct Application {
  Application() {
    shell->state = base.state;
    const history::History h = history::generate();
    if (auto failed = history::write_store(*base.state->store().lock_connection(), h)) throw std::runtime_error(*failed);
    history::write_timew(timew_db(), h);
    env = tavo_app::commands::CommandEnv{shell, runtime, nullptr, nullptr};
  }

  fs::path timew_db() const { return base.dir.path() / "timew"; }

  // One get_report call for this year through the dispatcher; the answer's JSON text.
  std::optional<std::string> year_report() {
    auto reply = std::make_shared<Reply>();
    tavo_app::commands::InvokeDispatcher dispatcher(env);
    dispatcher.dispatch(
        tavo_shell::Invocation{"get_report",
                               R"({"query":{"period":"thisYear","customStart":null,"customEnd":null,)"
                               R"("compareStart":null,"compareEnd":null,"granularity":"month","clientId":null}})",
                               tavo_shell::CallSource{"main", "main", "", true}},
        reply);
    auto [ok, text] = reply->wait();
    if (!ok) return std::nullopt;
    return text;
  }

  // A write that changes the store's content version and no figure of the report.
  void touch_store() {
    auto connection = base.state->store().lock_connection();
    auto update = connection->prepare("UPDATE client SET updated_at = ?1 WHERE rowid = 1");
    if (update) (void)update->bind(1, stamp(*history::now().plus_seconds(++touches))).run();
  }

  tavo_app::bench::BenchApplication base{history::now(), history::kZone};
  std::shared_ptr<Shell> shell = std::make_shared<Shell>();
  std::shared_ptr<tavo_app::runtime::Runtime> runtime = std::make_shared<tavo_app::runtime::Runtime>();
  tavo_app::commands::CommandEnv env;
  int touches = 0;
};

Application& application() {
  static auto* a = new Application();
  return *a;
}

std::optional<std::int64_t> report_total_minutes(const std::string& json) {
  const auto parsed = nlohmann::json::parse(json, nullptr, false);
  if (parsed.is_discarded()) return std::nullopt;
  return parsed["kpis"]["totalMinutes"].get<std::int64_t>();
}

// Each iteration: one report (after a store write when `changed`), then timew as a process.
void report_next_to_timew(benchmark::State& state, bool changed) {
  auto& a = application();
  const ChildRun check = run_timew(a.timew_db());  // also writes timew's tag list, untimed
  const auto ours = a.year_report();
  const auto theirs = check.ok ? history::timew_total_minutes(check.out) : std::nullopt;
  const auto total = ours ? report_total_minutes(*ours) : std::nullopt;
  if (!theirs || !total || *theirs != *total) {
    state.SkipWithError(fmt::format("totals differ: timew {} min, report {} min", theirs.value_or(-1), total.value_or(-1))
                            .c_str());
    return;
  }
  double report_seconds = 0;
  double timew_seconds = 0;
  double report_peak = 0;
  double timew_peak = 0;
  for (auto _ : state) {
    if (changed) a.touch_store();
    const std::int64_t before = status_kib("VmRSS:");
    reset_peak();
    const auto began = std::chrono::steady_clock::now();
    const auto report = a.year_report();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    const std::int64_t peak = status_kib("VmHWM:");
    const ChildRun timew = run_timew(a.timew_db());
    if (!report || !timew.ok) {
      state.SkipWithError("a run failed");
      return;
    }
    state.SetIterationTime(seconds);
    report_seconds += seconds;
    timew_seconds += timew.seconds;
    report_peak = std::max(report_peak, static_cast<double>(peak - before) / 1024.0);
    timew_peak = std::max(timew_peak, timew.peak_mib);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["report_ms"] = report_seconds / n * 1e3;
  state.counters["timew_ms"] = timew_seconds / n * 1e3;
  state.counters["time_ratio"] = timew_seconds / report_seconds;  // goal: at least 5
  state.counters["report_MiB"] = report_peak;
  state.counters["timew_MiB"] = timew_peak;
  state.counters["memory_ratio"] = report_peak / timew_peak;  // goal: below 1
  // The entry rows the reports keep between calls, resident before the call and so not in its
  // rise; with the report's own rise they stay below timew's peak too.
  const double rows = static_cast<double>(a.base.state->services().report_rows->held_bytes()) / (1024.0 * 1024.0);
  state.counters["rows_MiB"] = rows;
  state.counters["memory_with_rows_ratio"] = (report_peak + rows) / timew_peak;  // goal: below 1
}

void BM_YearReportCommandFirstVsTimewSummary(benchmark::State& state) { report_next_to_timew(state, true); }
BENCHMARK(BM_YearReportCommandFirstVsTimewSummary)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

void BM_YearReportCommandRepeatedVsTimewSummary(benchmark::State& state) { report_next_to_timew(state, false); }
BENCHMARK(BM_YearReportCommandRepeatedVsTimewSummary)
    ->UseManualTime()
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  ChildLauncher::start();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
