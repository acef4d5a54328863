// Speed of the catalog a paired phone asks for: catalog_for over 2,000 clients and 20,000
// projects, unchanged since the last offer, beside the store's read of the same clients and
// projects plus one SHA-256 of the catalog's bytes, timed in turns in the same run. Goal:
// x_floor at most 1.5.

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>

#include "bench_application.hpp"
#include "paired_runs.hpp"
#include "tavo_app/services/companion_catalog.hpp"
#include "tavo_storage/store.hpp"
#include "zarvo_graph/sqlite.hpp"
#include "zarvo_remote/desktop/session_handler.hpp"
#include "zarvo_remote/noise/crypto.hpp"

namespace {

using tavo_core::Instant;

constexpr int kClients = 2000;
constexpr int kProjectsPerClient = 10;
const Instant kNow = *Instant::from_civil(2026, 3, 20, 17, 0, 0);

void seed_catalog(zarvo_graph::sqlite::Connection& db) {
  auto tx = zarvo_graph::sqlite::Transaction::begin(db);
  auto client = db.prepare(
      "INSERT INTO client (id, name, color, currency_code, hourly_rate, rounding_increment_minutes, rounding_mode, "
      "created_at, updated_at) VALUES (?1, ?2, ?3, 'EUR', 80, 0, 'up', ?4, ?4)");
  auto project = db.prepare(
      "INSERT INTO project (id, client_id, name, project_description, hourly_rate, created_at, updated_at) "
      "VALUES (?1, ?2, ?3, ?4, 0, ?5, ?5)");
  if (!tx || !client || !project) throw std::runtime_error("catalog set-up failed");
  const std::string at = tavo_core::format_db_timestamp(kNow);
  for (int c = 0; c < kClients; ++c) {
    const std::string id = fmt::format("client-{:04}", c);
    client->bind(1, id).bind(2, fmt::format("Client {:04} GmbH", c)).bind(3, c % 4 ? "#336699" : "").bind(4, at);
    if (!client->run()) throw std::runtime_error("client insert failed");
    (void)client->reset();
    for (int p = 0; p < kProjectsPerClient; ++p) {
      project->bind(1, fmt::format("project-{:04}-{:02}", c, p)).bind(2, id).bind(3, fmt::format("Project {:02}", p))
          .bind(4, fmt::format("Work package {} for client {}", p, c)).bind(5, at);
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

void BM_PhoneCatalogVsReadAndDigest(benchmark::State& state) {
  namespace companion = tavo_app::services::companion;
  auto& a = application();
  const auto& store = a.base.state->store();
  const auto folder = a.base.dir.path() / "companion";
  std::filesystem::create_directories(folder);  // the companion core makes it
  companion::PhoneCatalog catalog(folder, companion::load_catalog_state(folder));
  // The first offer remembers the catalog; the timed ones find it unchanged.
  if (!catalog.catalog_for(store, std::nullopt, kNow)) throw std::runtime_error("no catalog");
  auto input = store.clients_and_projects(kNow);
  if (!input) throw std::runtime_error("no clients and projects");
  const std::string text = companion::catalog_text(*input);
  const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  tavo_app::bench::run_paired(
      state,
      [&] {
        auto offered = catalog.catalog_for(store, std::nullopt, kNow);
        benchmark::DoNotOptimize(offered);
        return offered.has_value();
      },
      [&] {
        auto read = store.clients_and_projects(kNow);
        benchmark::DoNotOptimize(read);
        benchmark::DoNotOptimize(zarvo_remote::noise::sha256(bytes));
      });
  state.counters["catalog_bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_PhoneCatalogVsReadAndDigest)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
