// Speed of the get_report command for one year over 50,000 entries, called through the
// dispatcher inside this process (decoding, the blocking pool, the report and its JSON text),
// next to `timew summary` of the same year over the same intervals started as a process in the
// same run. Both are checked to give the same total before anything is timed. The command is
// timed on a store that changed just before each call (first report) and on an unchanged one
// (repeated report); timew's peak memory is its rusage, the command's the rise of this
// process's peak resident memory over what it held before the call.
//
// This file has its own main: timew is started from a small launcher forked before anything
// is allocated, since the kernel counts a child's peak memory from the process it came from.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tavo_app/commands/dispatch.hpp"
#include "tavo_app/orchestrator/alerts.hpp"
#include "tavo_app/runtime/runtime.hpp"
#include "tavo_app/shell/app_handle.hpp"
#include "tavo_app/shell/shell_control.hpp"
#include "tavo_app/snapshot/builder.hpp"
#include "tavo_app/state/app_state.hpp"
#include "tavo_core/time.hpp"
#include "tavo_testing/report.hpp"
#include "tavo_testing/temp_dir.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using tavo_core::Instant;

constexpr int kEntries = 50'000;
constexpr int kClients = 20;
constexpr int kProjects = 60;
constexpr int kEntriesPerDay = 35;
constexpr std::uint64_t kSeed = 0x7a70'2024'1215ULL;
constexpr const char* kZone = "Europe/Berlin";
constexpr const char* kYearFrom = "2024-01-01";
constexpr const char* kYearTo = "2025-01-01";
const Instant kNow = *Instant::from_civil(2024, 12, 15, 11, 0, 0);

std::string stamp(Instant t) { return tavo_core::format_db_timestamp(t); }
std::string timew_stamp(Instant t) {
  return fmt::format("{:04}{:02}{:02}T{:02}{:02}{:02}Z", t.date().year(), t.date().month(), t.date().day(), t.hour(),
                     t.minute(), t.second());
}

// Launches timew from a process forked at the start of main; answers its output, wall time
// and peak memory.
struct ChildRun {
  std::string out;
  double seconds = 0;
  double peak_mib = 0;
  bool ok = false;
};

bool write_all(int fd, const void* data, std::size_t size) {
  const auto* bytes = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd, bytes, size);
    if (n <= 0) return false;
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}
bool read_all(int fd, void* data, std::size_t size) {
  auto* bytes = static_cast<char*>(data);
  while (size > 0) {
    const ssize_t n = ::read(fd, bytes, size);
    if (n <= 0) return false;
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

ChildRun spawn_timew(const std::string& db) {
  ChildRun run;
  std::vector<std::string> env_texts{"TIMEWARRIORDB=" + db, std::string("TZ=") + kZone};
  for (char** e = environ; *e; ++e) env_texts.emplace_back(*e);
  std::vector<char*> envp;
  for (auto& e : env_texts) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> args{"timew", "summary", kYearFrom, "-", kYearTo};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return run;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
  const auto started = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int spawned = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_fds[1]);
  if (spawned == 0) {
    std::array<char, 65536> buffer{};
    for (ssize_t n; (n = ::read(pipe_fds[0], buffer.data(), buffer.size())) > 0;) {
      run.out.append(buffer.data(), static_cast<std::size_t>(n));
    }
  }
  ::close(pipe_fds[0]);
  if (spawned != 0) return run;
  int status = 0;
  rusage usage{};
  if (::wait4(pid, &status, 0, &usage) != pid) return run;
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  run.peak_mib = static_cast<double>(usage.ru_maxrss) / 1024.0;
  run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return run;
}

class Launcher {
 public:
  static void start() {
    int requests[2];
    int answers[2];
    if (::pipe2(requests, O_CLOEXEC) != 0 || ::pipe2(answers, O_CLOEXEC) != 0) return;
    const pid_t pid = ::fork();
    if (pid < 0) return;
    if (pid == 0) {
      ::close(requests[1]);
      ::close(answers[0]);
      for (;;) {
        std::uint32_t size = 0;
        if (!read_all(requests[0], &size, sizeof size)) ::_exit(0);
        std::string db(size, '\0');
        if (!read_all(requests[0], db.data(), size)) ::_exit(0);
        const ChildRun run = spawn_timew(db);
        const std::int32_t ok = run.ok ? 1 : 0;
        const auto out_size = static_cast<std::uint32_t>(run.out.size());
        if (!write_all(answers[1], &ok, sizeof ok) || !write_all(answers[1], &run.seconds, sizeof run.seconds) ||
            !write_all(answers[1], &run.peak_mib, sizeof run.peak_mib) ||
            !write_all(answers[1], &out_size, sizeof out_size) || !write_all(answers[1], run.out.data(), out_size)) {
          ::_exit(0);
        }
      }
    }
    ::close(requests[0]);
    ::close(answers[1]);
    to_ = requests[1];
    from_ = answers[0];
  }
  static ChildRun timew(const std::string& db) {
    if (to_ < 0) return spawn_timew(db);
    ChildRun run;
    const auto size = static_cast<std::uint32_t>(db.size());
    std::int32_t ok = 0;
    std::uint32_t out_size = 0;
    if (!write_all(to_, &size, sizeof size) || !write_all(to_, db.data(), size) || !read_all(from_, &ok, sizeof ok) ||
        !read_all(from_, &run.seconds, sizeof run.seconds) || !read_all(from_, &run.peak_mib, sizeof run.peak_mib) ||
        !read_all(from_, &out_size, sizeof out_size)) {
      return ChildRun{};
    }
    run.out.resize(out_size);
    if (!read_all(from_, run.out.data(), out_size)) return ChildRun{};
    run.ok = ok != 0;
    return run;
  }

 private:
  static inline int to_ = -1;
  static inline int from_ = -1;
};

// The last "H:MM:SS" of timew's summary in whole minutes.
std::optional<std::int64_t> timew_total_minutes(const std::string& out) {
  const auto end = out.find_last_not_of(" \n");
  if (end == std::string::npos) return std::nullopt;
  const auto start = out.find_last_of(" \n", end) + 1;
  long hours = 0;
  int minutes = 0;
  int seconds = 0;
  if (std::sscanf(out.substr(start, end + 1 - start).c_str(), "%ld:%d:%d", &hours, &minutes, &seconds) != 3) {
    return std::nullopt;
  }
  return hours * 60 + minutes;
}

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

class NullApp final : public tavo_app::shell::AppHandle {
 public:
  tavo_core::Result<void, std::string> emit_to_all(std::string_view, const nlohmann::ordered_json&) override {
    return {};
  }
  std::shared_ptr<tavo_app::surface::Surface> surface() const override { return nullptr; }
};
class NullSnapshots final : public tavo_app::snapshot::SnapshotBuilder {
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

// The application state over a store of four years of work (as the store's own report
// benchmark generates it) and the same intervals as Timewarrior data files.
struct Application {
  Application() {
    ::setenv("TAVO_SECRET_STORE", "memory", 1);
    ::setenv("TZ", kZone, 1);
    tavo_app::paths::AppPaths paths{dir.path() / "data", dir.path() / "config"};
    auto loaded = tavo_app::state::AppState::load(
        tavo_app::state::Host{std::make_shared<NullApp>(), std::make_shared<NullSnapshots>(),
                              std::make_shared<NoAlerts>(), std::make_shared<FixedClock>()},
        paths, {});
    if (!loaded) throw std::runtime_error(loaded.error());
    state = *loaded;
    shell->state = state;
    seed();
    env = tavo_app::commands::CommandEnv{shell, runtime, nullptr, nullptr};
  }

  void seed() {
    tavo_testing::SeededGenerator g(kSeed);
    auto uuid = [&g] {
      const std::uint64_t a = g.next();
      const std::uint64_t b = g.next();
      return fmt::format("{:08x}-{:04x}-4{:03x}-{:04x}-{:012x}", a >> 32, (a >> 16) & 0xffff, a & 0xfff,
                         0x8000 | (b >> 48 & 0x3fff), b & 0xffffffffffffULL);
    };
    struct Client {
      std::string id, name, currency;
      double rate;
      int increment;
    };
    struct Project {
      std::string id;
      int client;
      std::string name;
      std::optional<std::string> budget;
    };
    std::vector<Client> clients;
    std::vector<Project> projects;
    for (int c = 0; c < kClients; ++c) {
      clients.push_back({uuid(), fmt::format("Client {}", c), c % 4 == 0 ? "CHF" : "EUR", 80.0 + c * 5,
                         c % 3 == 0 ? 15 : 0});
    }
    for (int p = 0; p < kProjects; ++p) {
      projects.push_back({uuid(), p % kClients, fmt::format("Project {}", p),
                          p % 10 == 0 ? std::optional<std::string>(p % 20 == 0 ? "hours" : "money") : std::nullopt});
    }
    auto connection = state->store().lock_connection();
    (void)connection->exec("BEGIN");
    for (const auto& c : clients) {
      (void)connection->exec(fmt::format(
          "INSERT INTO client (id, name, currency_code, hourly_rate, rounding_increment_minutes, rounding_mode, "
          "created_at, updated_at) VALUES ('{}', '{}', '{}', {}, {}, 'up', '2020-12-01 09:00:00.000', "
          "'2020-12-01 09:00:00.000')",
          c.id, c.name, c.currency, c.rate, c.increment));
    }
    for (const auto& p : projects) {
      (void)connection->exec(fmt::format(
          "INSERT INTO project (id, client_id, name, hourly_rate, budget_type, budget_amount, budget_period, "
          "created_at, updated_at) VALUES ('{}', '{}', '{}', 0, {}, {}, 'monthly', '2020-12-01 09:00:00.000', "
          "'2020-12-01 09:00:00.000')",
          p.id, clients[static_cast<std::size_t>(p.client)].id, p.name, p.budget ? "'" + *p.budget + "'" : "NULL",
          p.budget == "hours" ? 120.0 : 9000.0));
    }
    std::map<std::string, std::string> files;
    const Instant invoiced_before = *Instant::from_civil(2024, 10, 1, 0, 0, 0);
    Instant day = *Instant::from_civil(2021, 1, 1, 7, 0, 0);
    for (int n = 0; n < kEntries;) {
      Instant at = day;
      for (int i = 0; i < kEntriesPerDay && n < kEntries; ++i, ++n) {
        const std::string id = uuid();
        const auto& project = projects[static_cast<std::size_t>(g.between(0, kProjects - 1))];
        const auto& client = clients[static_cast<std::size_t>(project.client)];
        const int minutes = g.between(5, 25);
        const bool billable = g.chance(80);
        const bool manual = g.chance(10);
        std::string invoice = "NULL";
        std::string frozen = "NULL";
        if (billable && at < invoiced_before && g.chance(70)) {
          invoice = fmt::format("'INV-{:04}-{:02}'", at.date().year(), at.date().month());
          frozen = fmt::format("{}", minutes * client.rate / 60.0);
        }
        const Instant end = *at.plus_seconds(minutes * 60);
        (void)connection->exec(fmt::format(
            "INSERT INTO time_entry (id, client_id, project_id, entry_description, start_time, end_time, duration, "
            "is_running, is_manual, billable, zg_invoice_ref, frozen_earnings, created_at, updated_at) VALUES "
            "('{}', '{}', '{}', 'Work on {}', '{}', '{}', {}, 0, {}, {}, {}, {}, '{}', '{}')",
            id, client.id, project.id, project.name, stamp(at), stamp(end), minutes, manual ? 1 : 0, billable ? 1 : 0,
            invoice, frozen, stamp(at), stamp(end)));
        files[fmt::format("{:04}-{:02}.data", at.date().year(), at.date().month())] += fmt::format(
            "inc {} - {} # \"{}\" \"{}\"\n", timew_stamp(at), timew_stamp(end), client.name, project.name);
        at = *at.plus_seconds(static_cast<std::int64_t>(minutes + g.between(0, 3)) * 60);
      }
      day = *day.plus_seconds(86400);
    }
    (void)connection->exec("COMMIT");
    fs::create_directories(timew_db() / "data");
    std::ofstream(timew_db() / "timewarrior.cfg").flush();
    for (const auto& [name, text] : files) std::ofstream(timew_db() / "data" / name) << text;
  }

  fs::path timew_db() const { return dir.path() / "timew"; }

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
    (void)state->store().lock_connection()->exec(
        fmt::format("UPDATE client SET updated_at = '{}' WHERE rowid = 1", stamp(*kNow.plus_seconds(++touches))));
  }

  tavo_testing::TempDir dir;
  std::shared_ptr<Shell> shell = std::make_shared<Shell>();
  std::shared_ptr<tavo_app::runtime::Runtime> runtime = std::make_shared<tavo_app::runtime::Runtime>();
  std::shared_ptr<tavo_app::state::AppState> state;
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
  const ChildRun check = Launcher::timew(a.timew_db().string());  // also writes timew's tag list, untimed
  const auto ours = a.year_report();
  const auto theirs = check.ok ? timew_total_minutes(check.out) : std::nullopt;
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
    const ChildRun timew = Launcher::timew(a.timew_db().string());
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
  Launcher::start();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
