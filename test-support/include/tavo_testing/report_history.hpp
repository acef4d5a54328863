#pragma once
// The work history the report benchmarks set beside `timew summary`: 20 clients in two
// currencies and 60 projects (six with a monthly budget), 10 intervals a day between 07:00 and
// about 10:30 UTC, none overlapping another or crossing a local midnight, ending the day before
// the report's instant. A larger history reaches further back: each day is made from its own
// seed, so the report's year holds the same intervals in a store of any size beyond a year's.
// Billable work before the invoicing cut-off is invoiced but for one entry in 400 forgotten,
// as a user who invoices month by month keeps it. Written as the application store's rows and
// as Timewarrior's data files of the same intervals.

#include <fmt/format.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tavo_core/instant.hpp"
#include "tavo_core/time.hpp"
#include "tavo_testing/report.hpp"
#include "zarvo_graph/sqlite.hpp"

namespace tavo_testing::report_history {

inline constexpr int kEntries = 50'000;
inline constexpr int kClients = 20;
inline constexpr int kProjects = 60;
inline constexpr int kEntriesPerDay = 10;
inline constexpr std::uint64_t kSeed = 0x7a70'2024'1215ULL;
inline constexpr const char* kZone = "Europe/Berlin";
// The report's year in the zone above, as timew reads its range (local days), and the instant
// the report is made at.
inline constexpr const char* kYearFrom = "2024-01-01";
inline constexpr const char* kYearTo = "2025-01-01";
inline tavo_core::Instant now() { return *tavo_core::Instant::from_civil(2024, 12, 15, 11, 0, 0); }

// A version 4 UUID text from the generator.
inline std::string uuid(SeededGenerator& g) {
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
  tavo_core::Instant start;
  int minutes = 0;
  bool billable = true;
  bool manual = false;
  std::optional<std::string> invoice;
  std::optional<double> frozen;
};

struct History {
  std::vector<ClientRow> clients;
  std::vector<ProjectRow> projects;
  std::vector<Interval> intervals;

  const ProjectRow& project_of(const Interval& v) const { return projects[static_cast<std::size_t>(v.project)]; }
  const ClientRow& client_of(const ProjectRow& p) const { return clients[static_cast<std::size_t>(p.client)]; }
};

// A history of `entries` intervals.
inline History generate(int entries = kEntries) {
  using tavo_core::Instant;
  History h;
  SeededGenerator g(kSeed);
  for (int c = 0; c < kClients; ++c) {
    ClientRow client;
    client.id = uuid(g);
    client.name = fmt::format("Client {}", c);
    client.currency = c % 4 == 0 ? "CHF" : "EUR";
    client.rate = 80 + c * 5;
    client.increment = c % 3 == 0 ? 15 : 0;
    h.clients.push_back(std::move(client));
  }
  for (int p = 0; p < kProjects; ++p) {
    ProjectRow project;
    project.id = uuid(g);
    project.client = p % kClients;
    project.name = fmt::format("Project {}", p);
    if (p % 10 == 0) project.budget_type = p % 20 == 0 ? "hours" : "money";
    h.projects.push_back(std::move(project));
  }
  const Instant invoiced_before = *Instant::from_civil(2024, 10, 1, 0, 0, 0);
  const Instant last_day = *Instant::from_civil(2024, 12, 14, 7, 0, 0);
  const int days = (entries + kEntriesPerDay - 1) / kEntriesPerDay;
  h.intervals.reserve(static_cast<std::size_t>(entries));
  for (int back = days - 1; back >= 0 && static_cast<int>(h.intervals.size()) < entries; --back) {
    const Instant day = *last_day.plus_seconds(-static_cast<std::int64_t>(back) * 86400);
    SeededGenerator d(kSeed ^ (static_cast<std::uint64_t>(day.unix_seconds()) * 0x9e3779b97f4a7c15ULL));
    Instant at = day;
    for (int i = 0; i < kEntriesPerDay && static_cast<int>(h.intervals.size()) < entries; ++i) {
      Interval v;
      v.id = uuid(d);
      v.project = d.between(0, kProjects - 1);
      v.start = at;
      v.minutes = d.between(5, 25);
      v.billable = d.chance(80);
      v.manual = d.chance(10);
      if (v.billable && v.start < invoiced_before && d.between(1, 400) != 1) {
        v.invoice = fmt::format("INV-{:04}-{:02}", v.start.date().year(), v.start.date().month());
        v.frozen = v.minutes * h.client_of(h.project_of(v)).rate / 60.0;
      }
      at = *at.plus_seconds(static_cast<std::int64_t>(v.minutes + d.between(0, 3)) * 60);
      h.intervals.push_back(std::move(v));
    }
  }
  return h;
}

// The history's rows in an application store, in one transaction; the first failure's text.
inline std::optional<std::string> write_store(zarvo_graph::sqlite::Connection& db, const History& h) {
  auto fail = [](const zarvo_graph::sqlite::SqliteError& e) { return std::optional<std::string>(e.message); };
  auto tx = zarvo_graph::sqlite::Transaction::begin(db);
  if (!tx) return fail(tx.error());
  auto insert_client = db.prepare(
      "INSERT INTO client (id, name, currency_code, hourly_rate, rounding_increment_minutes, rounding_mode, "
      "created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, 'up', '2020-12-01 09:00:00.000', "
      "'2020-12-01 09:00:00.000')");
  if (!insert_client) return fail(insert_client.error());
  for (const auto& c : h.clients) {
    insert_client->bind(1, c.id).bind(2, c.name).bind(3, c.currency).bind(4, c.rate).bind(5, c.increment);
    if (auto done = insert_client->run(); !done) return fail(done.error());
    (void)insert_client->reset();
  }
  auto insert_project = db.prepare(
      "INSERT INTO project (id, client_id, name, hourly_rate, budget_type, budget_amount, budget_period, "
      "created_at, updated_at) VALUES (?1, ?2, ?3, 0, ?4, ?5, 'monthly', '2020-12-01 09:00:00.000', "
      "'2020-12-01 09:00:00.000')");
  if (!insert_project) return fail(insert_project.error());
  for (const auto& p : h.projects) {
    insert_project->bind(1, p.id)
        .bind(2, h.client_of(p).id)
        .bind(3, p.name)
        .bind(4, p.budget_type)
        .bind(5, p.budget_type == "hours" ? 120.0 : 9000.0);
    if (auto done = insert_project->run(); !done) return fail(done.error());
    (void)insert_project->reset();
  }
  auto insert_entry = db.prepare(
      "INSERT INTO time_entry (id, client_id, project_id, entry_description, start_time, end_time, duration, "
      "is_running, is_manual, billable, zg_invoice_ref, frozen_earnings, created_at, updated_at) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, 0, ?8, ?9, ?10, ?11, ?5, ?6)");
  if (!insert_entry) return fail(insert_entry.error());
  for (const auto& v : h.intervals) {
    const auto& project = h.project_of(v);
    const tavo_core::Instant end = *v.start.plus_seconds(v.minutes * 60);
    insert_entry->bind(1, v.id)
        .bind(2, h.client_of(project).id)
        .bind(3, project.id)
        .bind(4, "Work on " + project.name)
        .bind(5, tavo_core::format_db_timestamp(v.start))
        .bind(6, tavo_core::format_db_timestamp(end))
        .bind(7, v.minutes)
        .bind(8, v.manual)
        .bind(9, v.billable)
        .bind(10, v.invoice)
        .bind(11, v.frozen);
    if (auto done = insert_entry->run(); !done) return fail(done.error());
    (void)insert_entry->reset();
  }
  if (auto done = tx->commit(); !done) return fail(done.error());
  return std::nullopt;
}

inline std::string timew_stamp(tavo_core::Instant t) {
  return fmt::format("{:04}{:02}{:02}T{:02}{:02}{:02}Z", t.date().year(), t.date().month(), t.date().day(), t.hour(),
                     t.minute(), t.second());
}

// The same intervals as a Timewarrior database in `folder`, one data file a month of the start
// as timew keeps them, each tagged with its client's and project's names.
inline void write_timew(const std::filesystem::path& folder, const History& h) {
  std::filesystem::create_directories(folder / "data");
  std::ofstream(folder / "timewarrior.cfg").flush();
  std::map<std::string, std::string> files;
  for (const auto& v : h.intervals) {
    const auto& project = h.project_of(v);
    const tavo_core::Instant end = *v.start.plus_seconds(v.minutes * 60);
    files[fmt::format("{:04}-{:02}.data", v.start.date().year(), v.start.date().month())] +=
        fmt::format("inc {} - {} # \"{}\" \"{}\"\n", timew_stamp(v.start), timew_stamp(end), h.client_of(project).name,
                    project.name);
  }
  for (const auto& [name, text] : files) std::ofstream(folder / "data" / name) << text;
}

// The arguments and environment of `timew summary` of the report's year over `folder`.
inline std::vector<std::string> timew_summary_args() { return {"timew", "summary", kYearFrom, "-", kYearTo}; }
inline std::vector<std::string> timew_env(const std::filesystem::path& folder) {
  return {"TIMEWARRIORDB=" + folder.string(), std::string("TZ=") + kZone};
}

// The last "H:MM:SS" of timew's summary, its grand total, in whole minutes.
inline std::optional<std::int64_t> timew_total_minutes(const std::string& out) {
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

}  // namespace tavo_testing::report_history
