// Speed of the get_report command for one year over 200,000 entries, called through the
// dispatcher (decoding, the blocking pool, the report and its JSON text), next to `timew
// summary` of the same year over the same intervals started as a process in the same run. Both
// are checked to give the same total before anything is timed. timew cannot be warm, so the
// command is timed as the first report after a fresh start: the application state loaded
// afresh over the store (its open work read as the program reads it at start), no report made
// before, and the pages of both sides' files dropped from the page cache before each run as far
// as the kernel lets (posix_fadvise DONTNEED). The two run in turns; the ratio is the median's.
// A repeated report over an unchanged store is timed too, with no peer. timew's peak memory is
// its rusage, the command's the rise of this process's peak resident memory over what it held
// before the call, and with it what the reports keep of the entries between calls.
//
// This file has its own main: timew is started from a small launcher forked before anything
// is allocated, since the kernel counts a child's peak memory from the process it came from.

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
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
#include "tavo_testing/bench_summary.hpp"
#include "tavo_testing/child_launcher.hpp"
#include "tavo_testing/report_history.hpp"

namespace {

namespace fs = std::filesystem;
namespace history = tavo_testing::report_history;

constexpr int kEntries = 200'000;
using tavo_core::Instant;
using tavo_testing::ChildLauncher;
using tavo_testing::ChildRun;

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
    const history::History h = history::generate(kEntries);
    if (auto failed = history::write_store(*base.state->store().lock_connection(), h)) throw std::runtime_error(*failed);
    history::write_timew(timew_db(), h);
    started();
  }

  // A fresh start of the application state, with what the program does at start before the
  // user can ask for a report: the open work read.
  void restart() {
    base.restart(history::now());
    started();
  }

  fs::path timew_db() const { return base.dir.path() / "timew"; }
  fs::path store_file() const { return base.store_file(); }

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

  tavo_app::bench::BenchApplication base{history::now(), history::kZone};
  std::shared_ptr<Shell> shell = std::make_shared<Shell>();
  std::shared_ptr<tavo_app::runtime::Runtime> runtime = std::make_shared<tavo_app::runtime::Runtime>();
  tavo_app::commands::CommandEnv env;

 private:
  void started() {
    shell->state = base.state;
    env = tavo_app::commands::CommandEnv{shell, runtime, nullptr, nullptr};
    (void)base.state->services().report_rows->refresh(base.state->store());
  }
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

// Drops the pages of a file, or of every file below a folder, from the page cache; written
// pages are flushed first, since only clean ones can go.
void drop_pages(const fs::path& path) {
  auto drop = [](const fs::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    (void)::fdatasync(fd);
    (void)::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
  };
  std::error_code ec;
  if (!fs::is_directory(path, ec)) return drop(path);
  for (const auto& entry : fs::recursive_directory_iterator(path, ec)) {
    if (entry.is_regular_file(ec)) drop(entry.path());
  }
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// Both give the same total before anything is timed; timew's first run also writes its tag
// list, which a timed run must not pay for.
bool same_totals(benchmark::State& state, Application& a) {
  const ChildRun check = run_timew(a.timew_db());
  const auto ours = a.year_report();
  const auto theirs = check.ok ? history::timew_total_minutes(check.out) : std::nullopt;
  const auto total = ours ? report_total_minutes(*ours) : std::nullopt;
  if (theirs && total && *theirs == *total) return true;
  state.SkipWithError(
      fmt::format("totals differ: timew {} min, report {} min", theirs.value_or(-1), total.value_or(-1)).c_str());
  return false;
}

// Each iteration: a fresh start, the first report with the store's pages dropped, then timew
// as a process with its data files' pages dropped.
void BM_YearReportCommandAfterFreshStartVsTimewSummary(benchmark::State& state) {
  auto& a = application();
  if (!same_totals(state, a)) return;
  std::vector<double> report_times;
  std::vector<double> timew_times;
  std::vector<double> ratios;
  double report_peak = 0;
  double timew_peak = 0;
  for (auto _ : state) {
    a.restart();
    for (const char* suffix : {"", "-wal", "-shm"}) drop_pages(a.store_file().string() + suffix);
    const std::int64_t before = status_kib("VmRSS:");
    reset_peak();
    const auto began = std::chrono::steady_clock::now();
    const auto report = a.year_report();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    const std::int64_t peak = status_kib("VmHWM:");
    drop_pages(a.timew_db());
    const ChildRun timew = run_timew(a.timew_db());
    if (!report || !timew.ok) {
      state.SkipWithError("a run failed");
      return;
    }
    state.SetIterationTime(seconds);
    report_times.push_back(seconds);
    timew_times.push_back(timew.seconds);
    ratios.push_back(seconds / timew.seconds);
    report_peak = std::max(report_peak, static_cast<double>(peak - before) / 1024.0);
    timew_peak = std::max(timew_peak, timew.peak_mib);
  }
  const double ours = median(report_times);
  const double theirs = median(timew_times);
  const double ratio = median(ratios);
  state.counters["report_ms"] = ours * 1e3;
  state.counters["timew_ms"] = theirs * 1e3;
  state.counters["x_timew"] = ratio;  // goal: at most 0.1
  state.counters["report_MiB"] = report_peak;
  state.counters["timew_MiB"] = timew_peak;
  state.counters["memory_ratio"] = report_peak / timew_peak;  // goal: below 1
  // The open rows the reports keep between calls, resident before the call and so not in its
  // rise; with the report's own rise they stay below timew's peak too.
  const double rows = static_cast<double>(a.base.state->services().report_rows->held_bytes()) / (1024.0 * 1024.0);
  state.counters["rows_MiB"] = rows;
  state.counters["memory_with_rows_ratio"] = (report_peak + rows) / timew_peak;  // goal: below 1
  namespace summary = tavo_testing::bench_summary;
  summary::add_row(fmt::format("first get_report after a fresh start, {} entries", kEntries),
                   summary::milliseconds(ours), "timew " + summary::milliseconds(theirs), ratio, "ratio <= 0.10");
}
BENCHMARK(BM_YearReportCommandAfterFreshStartVsTimewSummary)
    ->UseManualTime()
    ->Iterations(9)
    ->Unit(benchmark::kMillisecond);

// The same report again over an unchanged store, inside a warm process: there is no peer to set
// beside it, since timew starts afresh every time.
void BM_YearReportCommandRepeated(benchmark::State& state) {
  auto& a = application();
  if (!same_totals(state, a)) return;
  for (auto _ : state) {
    const auto began = std::chrono::steady_clock::now();
    const auto report = a.year_report();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    if (!report) {
      state.SkipWithError("the report failed");
      return;
    }
    state.SetIterationTime(seconds);
  }
}
BENCHMARK(BM_YearReportCommandRepeated)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  ChildLauncher::start();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
