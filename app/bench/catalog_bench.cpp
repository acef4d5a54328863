// Speed of the clients page's catalog load: get_catalog over 200 clients and 2,000 projects,
// from the command's handler to its JSON text, beside a bare SQLite read of every client and
// project row from the same file, timed in turns in the same run. Goal: x_floor at most 3.

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <stdexcept>
#include <string>

#include "bare_reader.hpp"
#include "bench_application.hpp"
#include "paired_runs.hpp"
#include "tavo_app/commands/catalog.hpp"

namespace {

using tavo_core::Instant;

constexpr int kClients = 200;
constexpr int kProjectsPerClient = 10;
const Instant kNow = *Instant::from_civil(2026, 3, 20, 17, 0, 0);

// Clients with every column filled as the pages fill them, ten projects each, every fifth
// with a budget.
void seed_catalog(zarvo_graph::sqlite::Connection& db) {
  auto tx = zarvo_graph::sqlite::Transaction::begin(db);
  auto client = db.prepare(
      "INSERT INTO client (id, name, color, currency_code, hourly_rate, rounding_increment_minutes, rounding_mode, "
      "created_at, updated_at) VALUES (?1, ?2, '#336699', ?3, ?4, ?5, 'up', ?6, ?6)");
  auto project = db.prepare(
      "INSERT INTO project (id, client_id, name, project_description, hourly_rate, budget_type, budget_amount, "
      "budget_period, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, 1200, 'monthly', ?7, ?7)");
  if (!tx || !client || !project) throw std::runtime_error("catalog set-up failed");
  const std::string at = tavo_core::format_db_timestamp(kNow);
  for (int c = 0; c < kClients; ++c) {
    const std::string id = fmt::format("client-{:04}", c);
    client->bind(1, id).bind(2, fmt::format("Client {:03} GmbH", c)).bind(3, c % 3 ? "EUR" : "CHF").bind(4, 60 + c % 50)
        .bind(5, c % 2 ? 15 : 0).bind(6, at);
    if (!client->run()) throw std::runtime_error("client insert failed");
    (void)client->reset();
    for (int p = 0; p < kProjectsPerClient; ++p) {
      std::optional<std::string> budget;
      if (p % 5 == 0) budget = p % 10 == 0 ? "hours" : "money";
      project->bind(1, fmt::format("project-{:04}-{:02}", c, p)).bind(2, id).bind(3, fmt::format("Project {:02}", p))
          .bind(4, fmt::format("Work package {} for client {}", p, c)).bind(5, 10 * (p % 4)).bind(6, budget).bind(7, at);
      if (!project->run()) throw std::runtime_error("project insert failed");
      (void)project->reset();
    }
  }
  if (!tx->commit()) throw std::runtime_error("catalog commit failed");
}

struct Application {
  Application() { seed_catalog(*base.state->store().lock_connection()); }
  tavo_app::bench::BenchApplication base{kNow};
};

Application& application() {
  static auto* a = new Application();
  return *a;
}

// What the floor reads: every client and every project (the unused parameters keep the
// reader's form).
constexpr const char* kClientsSql = "SELECT * FROM client WHERE ?1 IS NOT ?2 ORDER BY name";
constexpr const char* kProjectsSql = "SELECT * FROM project WHERE ?1 IS NOT ?2 ORDER BY name";

void BM_GetCatalogVsBareSqlite(benchmark::State& state) {
  auto& a = application();
  tavo_app::bench::BareReader reader(a.base.store_file().string());
  const std::string none;
  std::size_t bytes = 0;
  tavo_app::bench::run_paired(
      state,
      [&] {
        auto listing = tavo_app::commands::catalog::get_catalog(*a.base.state);
        if (!listing) return false;
        bytes = listing->size();
        benchmark::DoNotOptimize(listing);
        return true;
      },
      [&] {
        benchmark::DoNotOptimize(reader.read(kClientsSql, none, "-"));
        benchmark::DoNotOptimize(reader.read(kProjectsSql, none, "-"));
      });
  state.counters["json_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_GetCatalogVsBareSqlite)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
