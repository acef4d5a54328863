// Speed of one year's report over 50,000 entries as a whole process (open the store, gather,
// build), next to `timew summary` of the same year over the same intervals: the store and the
// Timewarrior data files come from one seeded generator, and both programs must give the same
// total hours before anything is timed. Each program runs as a child process; its wall time and
// peak resident memory (getrusage of the child) are compared in the same run.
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
#include <fcntl.h>
#include <fmt/format.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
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
#include "tavo_testing/report.hpp"
#include "tavo_testing/temp_dir.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
namespace calc = tavo_core::calc;
namespace rp = tavo_core::calc::report_periods;
using tavo_core::Instant;

constexpr int kEntries = 50'000;
constexpr int kClients = 20;
constexpr int kProjects = 60;
constexpr int kEntriesPerDay = 35;
constexpr std::uint64_t kSeed = 0x7a70'2024'1215ULL;
constexpr const char* kZone = "Europe/Berlin";
constexpr std::string_view kChildFlag = "--report-child";
// Names a folder that receives the generated store and timew data and keeps them, so that the
// report process can be profiled on its own (`tavo_storage_bench --report-child lean <store>`).
constexpr const char* kKeepDataVariable = "TAVO_REPORT_BENCH_DATA";
// The report's year in the zone above, as timew reads its range (local days).
constexpr const char* kYearFrom = "2024-01-01";
constexpr const char* kYearTo = "2025-01-01";
const Instant kNow = *Instant::from_civil(2024, 12, 15, 11, 0, 0);

// A version 4 UUID text from the generator.
std::string uuid(tavo_testing::SeededGenerator& g) {
  const std::uint64_t a = g.next();
  const std::uint64_t b = g.next();
  return fmt::format("{:08x}-{:04x}-4{:03x}-{:04x}-{:012x}", a >> 32, (a >> 16) & 0xffff, a & 0xfff,
                     0x8000 | (b >> 48 & 0x3fff), b & 0xffffffffffffULL);
}

struct ClientRow {
  std::string id;
  std::string name;
  std::string currency;
  double rate = 0;
  int increment = 0;
};

struct ProjectRow {
  std::string id;
  int client = 0;
  std::string name;
  std::optional<std::string> budget_type;
};

struct Interval {
  std::string id;
  int project = 0;
  Instant start;
  int minutes = 0;
  bool billable = true;
  bool manual = false;
  std::optional<std::string> invoice;
  std::optional<double> frozen;
};

// Four years of work for 20 clients in two currencies and 60 projects (six with a budget),
// 35 intervals a working day between 07:00 and about 17:00 UTC, none overlapping another or
// crossing a local midnight; most older billable work is invoiced.
struct History {
  std::vector<ClientRow> clients;
  std::vector<ProjectRow> projects;
  std::vector<Interval> intervals;

  History() {
    tavo_testing::SeededGenerator g(kSeed);
    for (int c = 0; c < kClients; ++c) {
      ClientRow client;
      client.id = uuid(g);
      client.name = fmt::format("Client {}", c);
      client.currency = c % 4 == 0 ? "CHF" : "EUR";
      client.rate = 80 + c * 5;
      client.increment = c % 3 == 0 ? 15 : 0;
      clients.push_back(std::move(client));
    }
    for (int p = 0; p < kProjects; ++p) {
      ProjectRow project;
      project.id = uuid(g);
      project.client = p % kClients;
      project.name = fmt::format("Project {}", p);
      if (p % 10 == 0) project.budget_type = p % 20 == 0 ? "hours" : "money";
      projects.push_back(std::move(project));
    }
    const Instant invoiced_before = *Instant::from_civil(2024, 10, 1, 0, 0, 0);
    Instant day = *Instant::from_civil(2021, 1, 1, 7, 0, 0);
    while (static_cast<int>(intervals.size()) < kEntries) {
      Instant at = day;
      for (int i = 0; i < kEntriesPerDay && static_cast<int>(intervals.size()) < kEntries; ++i) {
        Interval v;
        v.id = uuid(g);
        v.project = g.between(0, kProjects - 1);
        v.start = at;
        v.minutes = g.between(5, 25);
        v.billable = g.chance(80);
        v.manual = g.chance(10);
        if (v.billable && v.start < invoiced_before && g.chance(70)) {
          v.invoice = fmt::format("INV-{:04}-{:02}", v.start.date().year(), v.start.date().month());
          v.frozen = v.minutes * clients[static_cast<std::size_t>(projects[static_cast<std::size_t>(v.project)].client)].rate / 60.0;
        }
        at = *at.plus_seconds(static_cast<std::int64_t>(v.minutes + g.between(0, 3)) * 60);
        intervals.push_back(std::move(v));
      }
      day = *day.plus_seconds(86400);
    }
  }
};

std::string timew_stamp(Instant t) {
  return fmt::format("{:04}{:02}{:02}T{:02}{:02}{:02}Z", t.date().year(), t.date().month(), t.date().day(), t.hour(),
                     t.minute(), t.second());
}

// The application store and the Timewarrior database of one history, in a temporary folder.
class BenchData {
 public:
  BenchData() {
    if (const char* kept = std::getenv(kKeepDataVariable); kept && *kept) {
      kept_ = kept;
      fs::remove_all(*kept_);
      fs::create_directories(*kept_);
    }
    const History h;
    write_store(h);
    write_timew(h);
  }
  BenchData(const BenchData&) = delete;
  BenchData& operator=(const BenchData&) = delete;

  fs::path store_path() const { return folder() / "tavo.sqlite"; }
  fs::path timew_db() const { return folder() / "timew"; }

 private:
  void write_store(const History& h) {
    auto opened = tavo_storage::db::open_or_recover(store_path(), date::locate_zone(kZone));
    if (!opened) throw std::runtime_error(opened.error().message());
    auto connection = opened->store.lock_connection();
    auto tx = zarvo_graph::sqlite::Transaction::begin(*connection);
    auto insert_client = connection->prepare(
        "INSERT INTO client (id, name, currency_code, hourly_rate, rounding_increment_minutes, rounding_mode, "
        "created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, 'up', '2020-12-01 09:00:00.000', "
        "'2020-12-01 09:00:00.000')");
    for (const auto& c : h.clients) {
      insert_client->bind(1, c.id).bind(2, c.name).bind(3, c.currency).bind(4, c.rate).bind(5, c.increment);
      (void)insert_client->run();
      (void)insert_client->reset();
    }
    auto insert_project = connection->prepare(
        "INSERT INTO project (id, client_id, name, hourly_rate, budget_type, budget_amount, budget_period, "
        "created_at, updated_at) VALUES (?1, ?2, ?3, 0, ?4, ?5, 'monthly', '2020-12-01 09:00:00.000', "
        "'2020-12-01 09:00:00.000')");
    for (const auto& p : h.projects) {
      insert_project->bind(1, p.id)
          .bind(2, h.clients[static_cast<std::size_t>(p.client)].id)
          .bind(3, p.name)
          .bind(4, p.budget_type)
          .bind(5, p.budget_type == "hours" ? 120.0 : 9000.0);
      (void)insert_project->run();
      (void)insert_project->reset();
    }
    auto insert_entry = connection->prepare(
        "INSERT INTO time_entry (id, client_id, project_id, entry_description, start_time, end_time, duration, "
        "is_running, is_manual, billable, zg_invoice_ref, frozen_earnings, created_at, updated_at) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, 0, ?8, ?9, ?10, ?11, ?5, ?6)");
    for (const auto& v : h.intervals) {
      const auto& project = h.projects[static_cast<std::size_t>(v.project)];
      const Instant end = *v.start.plus_seconds(v.minutes * 60);
      insert_entry->bind(1, v.id)
          .bind(2, h.clients[static_cast<std::size_t>(project.client)].id)
          .bind(3, project.id)
          .bind(4, "Work on " + project.name)
          .bind(5, tavo_core::format_db_timestamp(v.start))
          .bind(6, tavo_core::format_db_timestamp(end))
          .bind(7, v.minutes)
          .bind(8, v.manual)
          .bind(9, v.billable)
          .bind(10, v.invoice)
          .bind(11, v.frozen);
      if (auto done = insert_entry->run(); !done) throw std::runtime_error(done.error().message);
      (void)insert_entry->reset();
    }
    if (auto done = tx->commit(); !done) throw std::runtime_error(done.error().message);
    (void)connection->exec("PRAGMA wal_checkpoint(TRUNCATE)");
  }

  void write_timew(const History& h) const {
    fs::create_directories(timew_db() / "data");
    std::ofstream(timew_db() / "timewarrior.cfg").flush();
    std::map<std::string, std::string> files;  // by month of the start, as timew keeps them
    for (const auto& v : h.intervals) {
      const auto& project = h.projects[static_cast<std::size_t>(v.project)];
      const Instant end = *v.start.plus_seconds(v.minutes * 60);
      files[fmt::format("{:04}-{:02}.data", v.start.date().year(), v.start.date().month())] +=
          fmt::format("inc {} - {} # \"{}\" \"{}\"\n", timew_stamp(v.start), timew_stamp(end),
                      h.clients[static_cast<std::size_t>(project.client)].name, project.name);
    }
    for (const auto& [name, text] : files) std::ofstream(timew_db() / "data" / name) << text;
  }

  fs::path folder() const { return kept_ ? *kept_ : dir_.path(); }

  tavo_testing::TempDir dir_;
  std::optional<fs::path> kept_;
};

BenchData& data() {
  static BenchData d;
  return d;
}

// One finished child process: its standard output, wall time and peak resident memory.
struct ChildRun {
  std::string out;
  double seconds = 0;
  double peak_mib = 0;
  bool ok = false;
};

ChildRun run_child(const std::vector<std::string>& args, const std::vector<std::string>& extra_env) {
  ChildRun run;
  std::vector<std::string> env_texts(extra_env);
  for (char** e = environ; *e; ++e) env_texts.emplace_back(*e);
  std::vector<char*> envp;
  for (auto& e : env_texts) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> arg_texts(args);
  std::vector<char*> argv;
  for (auto& a : arg_texts) argv.push_back(a.data());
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
    for (;;) {
      const ssize_t n = ::read(pipe_fds[0], buffer.data(), buffer.size());
      if (n <= 0) break;
      run.out.append(buffer.data(), static_cast<std::size_t>(n));
    }
  }
  ::close(pipe_fds[0]);
  if (spawned != 0) return run;
  int status = 0;
  rusage usage{};
  if (::wait4(pid, &status, 0, &usage) != pid) return run;
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  run.peak_mib = static_cast<double>(usage.ru_maxrss) / 1024.0;  // Linux gives KiB
  run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return run;
}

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

bool write_text(int fd, const std::string& text) {
  const auto size = static_cast<std::uint32_t>(text.size());
  return write_all(fd, &size, sizeof size) && write_all(fd, text.data(), text.size());
}

std::optional<std::string> read_text(int fd) {
  std::uint32_t size = 0;
  if (!read_all(fd, &size, sizeof size)) return std::nullopt;
  std::string text(size, '\0');
  if (!read_all(fd, text.data(), size)) return std::nullopt;
  return text;
}

// Starts the children from a small process forked at the start of main. The kernel counts a
// child's peak memory from the memory of the process it was started from, so children started
// by the benchmark itself, which holds the generated history, would all show at least its size.
class Launcher {
 public:
  // Forks the launcher; it serves requests until the benchmark closes its end.
  static void start() {
    int requests[2];
    int answers[2];
    if (::pipe2(requests, O_CLOEXEC) != 0 || ::pipe2(answers, O_CLOEXEC) != 0) return;
    const pid_t pid = ::fork();
    if (pid < 0) return;
    if (pid == 0) {
      ::close(requests[1]);
      ::close(answers[0]);
      serve(requests[0], answers[1]);
      ::_exit(0);
    }
    ::close(requests[0]);
    ::close(answers[1]);
    to_launcher_ = requests[1];
    from_launcher_ = answers[0];
  }

  static ChildRun run(const std::vector<std::string>& args, const std::vector<std::string>& extra_env) {
    if (to_launcher_ < 0) return run_child(args, extra_env);  // no launcher: peaks include ours
    ChildRun run;
    const auto count = static_cast<std::uint32_t>(args.size());
    const auto env_count = static_cast<std::uint32_t>(extra_env.size());
    bool sent = write_all(to_launcher_, &count, sizeof count) && write_all(to_launcher_, &env_count, sizeof env_count);
    for (const auto& a : args) sent = sent && write_text(to_launcher_, a);
    for (const auto& e : extra_env) sent = sent && write_text(to_launcher_, e);
    std::int32_t ok = 0;
    if (!sent || !read_all(from_launcher_, &ok, sizeof ok) ||
        !read_all(from_launcher_, &run.seconds, sizeof run.seconds) ||
        !read_all(from_launcher_, &run.peak_mib, sizeof run.peak_mib)) {
      return ChildRun{};
    }
    auto out = read_text(from_launcher_);
    if (!out) return ChildRun{};
    run.out = std::move(*out);
    run.ok = ok != 0;
    return run;
  }

 private:
  static void serve(int requests, int answers) {
    for (;;) {
      std::uint32_t count = 0;
      std::uint32_t env_count = 0;
      if (!read_all(requests, &count, sizeof count) || !read_all(requests, &env_count, sizeof env_count)) return;
      std::vector<std::string> args;
      std::vector<std::string> env;
      for (std::uint32_t i = 0; i < count + env_count; ++i) {
        auto text = read_text(requests);
        if (!text) return;
        (i < count ? args : env).push_back(std::move(*text));
      }
      const ChildRun run = run_child(args, env);
      const std::int32_t ok = run.ok ? 1 : 0;
      if (!write_all(answers, &ok, sizeof ok) || !write_all(answers, &run.seconds, sizeof run.seconds) ||
          !write_all(answers, &run.peak_mib, sizeof run.peak_mib) || !write_text(answers, run.out)) {
        return;
      }
    }
  }

  static inline int to_launcher_ = -1;
  static inline int from_launcher_ = -1;
};

ChildRun run_report(std::string_view path_kind) {
  return Launcher::run(
      {"/proc/self/exe", std::string(kChildFlag), std::string(path_kind), data().store_path().string()}, {});
}

ChildRun run_timew() {
  return Launcher::run({"timew", "summary", kYearFrom, "-", kYearTo},
                       {"TIMEWARRIORDB=" + data().timew_db().string(), std::string("TZ=") + kZone});
}

// The last "H:MM:SS" of timew's summary, its grand total, in whole minutes.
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

std::optional<std::int64_t> report_total_minutes(const std::string& out) {
  long long total = 0;
  if (std::sscanf(out.c_str(), "total_minutes=%lld", &total) != 1) return std::nullopt;
  return total;
}

// Both programs agree on the year's total before anything is timed; timew's first run also
// writes its tag list, which a timed run must not pay for.
std::optional<std::string> check_same_totals(std::string_view path_kind) {
  const ChildRun timew = run_timew();
  if (!timew.ok) return "timew summary failed (is timewarrior installed? scripts/install-deps)";
  const ChildRun report = run_report(path_kind);
  if (!report.ok) return "the report process failed: " + report.out;
  const auto theirs = timew_total_minutes(timew.out);
  const auto ours = report_total_minutes(report.out);
  if (!theirs || !ours || *theirs != *ours) {
    return fmt::format("totals differ: timew {} min, report {} min", theirs.value_or(-1), ours.value_or(-1));
  }
  return std::nullopt;
}

// Each iteration runs the report process and then timew; the iteration time is the report's.
void report_next_to_timew(benchmark::State& state, std::string_view path_kind) {
  if (auto problem = check_same_totals(path_kind)) {
    state.SkipWithError(problem->c_str());
    return;
  }
  double report_seconds = 0;
  double timew_seconds = 0;
  double report_peak = 0;
  double timew_peak = 0;
  for (auto _ : state) {
    const ChildRun report = run_report(path_kind);
    const ChildRun timew = run_timew();
    if (!report.ok || !timew.ok) {
      state.SkipWithError("a child process failed");
      return;
    }
    state.SetIterationTime(report.seconds);
    report_seconds += report.seconds;
    timew_seconds += timew.seconds;
    report_peak = std::max(report_peak, report.peak_mib);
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

void BM_YearReportProcessVsTimewSummary(benchmark::State& state) { report_next_to_timew(state, "lean"); }
BENCHMARK(BM_YearReportProcessVsTimewSummary)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// The general gathering (every entry read in full through the four store queries), as a floor
// for what the lean one saves.
void BM_YearReportProcessGeneralGatherVsTimewSummary(benchmark::State& state) {
  report_next_to_timew(state, "general");
}
BENCHMARK(BM_YearReportProcessGeneralGatherVsTimewSummary)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

// The report process: open the store, gather the year's inputs, build the report, print its
// total. `general` gathers through the four store queries; `lean` reads what the report uses.
int report_child(std::string_view path_kind, const fs::path& store_path) {
  const auto calendar = calc::calendar::Calendar::from_zone_name(kZone, 2);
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
  const auto range = rp::date_range(query, *calendar, kNow);
  const calc::Translate translate = [](std::string_view key) { return std::string(key); };
  const calc::report::BudgetRowMaker budget_row = tavo_testing::status_budget_rows();

  calc::report::ReportData report;
  if (path_kind == "general") {
    const tavo_storage::StoreReportSource source(store);
    auto inputs = rp::gather_report_inputs<tavo_storage::StoreError>(source, query, range, *calendar, kNow);
    if (!inputs) return std::fprintf(stderr, "%s\n", inputs.error().message().c_str()), 5;
    report = calc::report::build_report(query, range, *inputs, context, *calendar, translate, budget_row, kNow);
  } else {
    auto inputs = tavo_storage::read_report_inputs(store, query, range, *calendar, kNow, context);
    if (!inputs) return std::fprintf(stderr, "%s\n", inputs.error().message().c_str()), 5;
    report = calc::report::build_report(query, range, *inputs, context, *calendar, translate, budget_row, kNow);
  }
  std::printf("total_minutes=%lld open_minutes=%lld\n", static_cast<long long>(report.kpis.total_minutes),
              static_cast<long long>(report.open_items.open_minutes));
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
  const auto calendar = calc::calendar::Calendar::from_zone_name(kZone, 2);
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
    return Launcher::run({"/proc/self/exe", std::string(kOpenChildFlag), std::string(kind), path.string()}, {});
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
  Launcher::start();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
