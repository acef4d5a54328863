// The catalog sweep with 2,000 organisations retired in the suite over 2,000 linked clients,
// timed in turns with its floor: one read of the client list. Two cases: the clients still
// active (the sweep deactivates all of them in one write), and already inactive (the sweep
// reads and finds nothing to write). Counters: "median_ms", "floor_median_ms" and "x_floor"
// (the goal: at most 3).

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "bench_store.hpp"
#include "tavo_core/log.hpp"
#include "tavo_zarvo/sync/catalog.hpp"
#include "zarvo_graph/sqlite.hpp"

namespace {

using tavo_zarvo::bench::PublishedStore;

constexpr int kClients = 2'000;

void CatalogSweepOfRetiredItems(benchmark::State& state) {
  tavo_core::log::set_min_level(tavo_core::log::Level::warn);
  const bool active = state.range(0) == 1;
  PublishedStore published(0);
  const std::string count = std::to_string(kClients);
  published.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + count +
                 ") INSERT INTO client (id, name, is_active, zg_org_id) SELECT 'org-' || i, 'Client ' || i, 1, "
                 "'org-' || i FROM n");
  {
    auto core = zarvo_graph::sqlite::Connection::open(published.container() / "core.sqlite");
    if (!core || !core->exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + count +
                             ") INSERT OR REPLACE INTO meta (key, value) SELECT "
                             "'catalog.state.zarvo:core/org/org-' || i, 'archived' FROM n")) {
      state.SkipWithError("the catalog states were not written");
      return;
    }
  }
  using Clock = std::chrono::steady_clock;
  std::vector<double> ours;
  std::vector<double> floor;
  for (auto _ : state) {
    published.exec(std::string("UPDATE client SET is_active = ") + (active ? "1" : "0") + " WHERE id LIKE 'org-%'");
    auto began = Clock::now();
    auto swept = tavo_zarvo::sync::catalog::reconcile_catalog(*published.sync);
    const double sweep = std::chrono::duration<double>(Clock::now() - began).count();
    if (!swept) {
      state.SkipWithError(swept.error().c_str());
      return;
    }
    began = Clock::now();
    auto clients = published.local->list_clients();
    floor.push_back(std::chrono::duration<double>(Clock::now() - began).count());
    if (!clients || clients->size() != static_cast<std::size_t>(kClients + 1) ||
        std::any_of(clients->begin(), clients->end(), [](const auto& c) { return c.id != "acme" && c.is_active; })) {
      state.SkipWithError("the sweep left clients active");
      return;
    }
    ours.push_back(sweep);
    state.SetIterationTime(sweep);
  }
  tavo_zarvo::bench::report(state, ours, floor,
                           std::string("suite sync: catalog sweep of 2000 retired items over 2000 clients, ") +
             (active ? "all deactivated" : "nothing to write"));
}

BENCHMARK(CatalogSweepOfRetiredItems)->Arg(1)->Arg(0)->Iterations(9)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
