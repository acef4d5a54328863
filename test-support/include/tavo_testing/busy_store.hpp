#pragma once
// The store of a busy user that the entry-list and snapshot benchmarks read: twenty clients of
// five projects each, eight entries of twenty minutes a day (one every three hours) over the
// years before today, every 17th without a project, and a busy today of forty entries back to
// back up to twenty minutes before now; optionally running timers and a sample a minute over
// today's first sixteen hours. Ids: clients "c<n>", projects "p<client>_<n>", entries "e<n>",
// running entries "run<n>".

#include <fmt/format.h>

#include <cstdint>
#include <optional>
#include <string>

#include "tavo_core/instant.hpp"
#include "tavo_core/time.hpp"
#include "zarvo_graph/sqlite.hpp"

namespace tavo_testing {

struct BusyStore {
  tavo_core::Instant now;
  int entries = 50'000;  // today's included
  int today_entries = 40;
  int running = 0;       // timers started 10, 20, … minutes before now
  // Activity samples, one a minute for sixteen hours from this instant (today's start).
  std::optional<tavo_core::Instant> samples_from;
};

// Writes the store's rows in one transaction; the first failure's text.
inline std::optional<std::string> seed_busy_store(zarvo_graph::sqlite::Connection& db, const BusyStore& shape) {
  namespace sqlite = zarvo_graph::sqlite;
  auto fail = [](const sqlite::SqliteError& e) { return std::optional<std::string>(e.message); };
  auto ts = [](std::int64_t unix) { return tavo_core::format_db_timestamp(*tavo_core::Instant::from_unix(unix)); };
  auto tx = sqlite::Transaction::begin(db);
  if (!tx) return fail(tx.error());

  auto client = db.prepare(
      "INSERT INTO client (id, name, color, currency_code, hourly_rate, rounding_increment_minutes) "
      "VALUES (?1, ?2, '#336699', ?3, ?4, ?5)");
  auto project = db.prepare("INSERT INTO project (id, client_id, name, hourly_rate) VALUES (?1, ?2, ?3, ?4)");
  if (!client) return fail(client.error());
  if (!project) return fail(project.error());
  for (int c = 0; c < 20; ++c) {
    client->bind(1, fmt::format("c{}", c))
        .bind(2, fmt::format("Client {}", c))
        .bind(3, c % 3 ? "EUR" : "USD")
        .bind(4, 50 + c)
        .bind(5, c % 2 ? 15 : 0);
    if (auto done = client->run(); !done) return fail(done.error());
    (void)client->reset();
    for (int p = 0; p < 5; ++p) {
      project->bind(1, fmt::format("p{}_{}", c, p)).bind(2, fmt::format("c{}", c)).bind(3, fmt::format("Project {}", p)).bind(4, p * 10);
      if (auto done = project->run(); !done) return fail(done.error());
      (void)project->reset();
    }
  }

  auto entry = db.prepare(
      "INSERT INTO time_entry (id, client_id, project_id, entry_description, notes, start_time, end_time, duration, "
      "is_running) VALUES (?1, ?2, ?3, ?4, 'note', ?5, ?6, 20, 0)");
  if (!entry) return fail(entry.error());
  const std::int64_t now = shape.now.unix_seconds();
  const std::int64_t history = shape.entries - shape.today_entries;
  const std::int64_t first_today = now - 1200 - std::int64_t{shape.today_entries} * 1200;
  const std::int64_t first = first_today - (history / 8 + 1) * 86400;
  for (int i = 0; i < shape.entries; ++i) {
    const std::int64_t start = i >= history ? first_today + (i - history) * 1200 : first + (i / 8) * 86400 + (i % 8) * 3 * 3600;
    std::optional<std::string> project_id;
    if (i % 17) project_id = fmt::format("p{}_{}", i % 20, i % 5);
    entry->bind(1, fmt::format("e{}", i))
        .bind(2, fmt::format("c{}", i % 20))
        .bind(3, project_id)
        .bind(4, fmt::format("work on the {}th thing", i))
        .bind(5, ts(start))
        .bind(6, ts(start + 1200));
    if (auto done = entry->run(); !done) return fail(done.error());
    (void)entry->reset();
  }

  auto running = db.prepare(
      "INSERT INTO time_entry (id, client_id, project_id, start_time, duration, is_running) VALUES (?1, ?2, ?3, ?4, 0, 1)");
  if (!running) return fail(running.error());
  for (int r = 0; r < shape.running; ++r) {
    running->bind(1, fmt::format("run{}", r))
        .bind(2, fmt::format("c{}", r))
        .bind(3, fmt::format("p{}_1", r))
        .bind(4, ts(now - 600 * (r + 1)));
    if (auto done = running->run(); !done) return fail(done.error());
    (void)running->reset();
  }

  if (shape.samples_from) {
    auto sample = db.prepare(
        "INSERT INTO activity_sample (timestamp, app_bundle_id, app_name, window_title) VALUES (?1, ?2, ?3, ?4)");
    if (!sample) return fail(sample.error());
    const std::int64_t from = shape.samples_from->unix_seconds();
    for (int m = 0; m < 16 * 60; ++m) {
      sample->bind(1, ts(from + m * 60))
          .bind(2, fmt::format("org.app{}", m % 4))
          .bind(3, fmt::format("App {}", m % 4))
          .bind(4, fmt::format("Window {}", m % 9));
      if (auto done = sample->run(); !done) return fail(done.error());
      (void)sample->reset();
    }
  }
  if (auto done = tx->commit(); !done) return fail(done.error());
  return std::nullopt;
}

}  // namespace tavo_testing
