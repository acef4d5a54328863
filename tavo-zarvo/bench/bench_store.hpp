#pragma once
// The benchmarks' store: a real application store of finished entries of one project, attached
// to a fresh suite container and published once by a running sync, and the median of timings.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tavo_core/instant.hpp"
#include "tavo_storage/db.hpp"
#include "tavo_storage/store.hpp"
#include "tavo_storage/suite_catalog_registrar.hpp"
#include "tavo_testing/bench_summary.hpp"
#include "tavo_testing/temp_dir.hpp"
#include "tavo_testing/time.hpp"
#include "tavo_zarvo/sync/entry_node.hpp"
#include "tavo_zarvo/sync/entry_pricing.hpp"
#include "tavo_zarvo/sync/service.hpp"
#include "tavo_zarvo/sync/store_local_store.hpp"
#include "zarvo_graph/catalog/node_write.hpp"
#include "zarvo_graph/core_store/core_store.hpp"
#include "zarvo_graph/projection.hpp"

namespace tavo_zarvo::bench {

using tavo_zarvo::sync::SuiteSync;

// A store of `entries` finished entries of one project (upper-case ids, as the application
// makes them), attached to a fresh suite container and published once, so that the cycles run
// incrementally.
struct PublishedStore {
  explicit PublishedStore(int entries) {
    auto opened = tavo_storage::db::open_or_recover(dir.path() / "tavo.sqlite", tavo_testing::berlin_zone());
    store.emplace(std::move(opened->store));
    core.emplace(std::move(*zarvo_graph::core_store::CoreStore::open(container())));
    tavo_storage::SuiteCatalogRegistrar registrar;
    (void)store->attach_suite_container(container(), registrar);
    exec("INSERT INTO client (id, name, is_active) VALUES ('acme', 'Acme', 1)");
    exec("INSERT INTO project (id, client_id, name, billable_default, is_active, hourly_rate) VALUES "
         "('site', 'acme', 'Site', 1, 1, 80.0)");
    exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(entries) +
         ") INSERT INTO time_entry (id, client_id, project_id, entry_description, start_time, end_time, duration, "
         "is_running) SELECT 'E' || i, 'acme', 'site', 'Work ' || i, '2025-03-04 08:00:00.000', "
         "'2025-03-04 09:00:00.000', 60, 0 FROM n");
    local = std::make_shared<tavo_zarvo::sync::StoreLocalStore>(
        dir.path() / "tavo.sqlite", container(), *store, tavo_zarvo::sync::StoreFollowups{[](const auto&) {}, [] {}});
    pricing = std::make_shared<tavo_zarvo::sync::DefaultsPricing>(
        [] { return tavo_zarvo::sync::PricingDefaults{"EUR", {1, tavo_core::RoundingMode::nearest}}; });
    sync = tavo_zarvo::sync::start(container(), local, pricing);
    sync->mark_full_repair();
    (void)sync->run_uplift_cycle();
    projection.emplace(std::move(*zarvo_graph::projection::ProjectionStore::open(container(), zarvo_graph::SuiteApp::Tavo)));
  }
  ~PublishedStore() { tavo_zarvo::sync::stop(*sync); }

  std::filesystem::path container() const { return dir.path() / "suite"; }
  void exec(const std::string& sql) { (void)store->lock_connection()->exec(sql); }

  // The entry's description changed, as a command writes it (not part of the cycle's time).
  void change_entry(int round) {
    exec("UPDATE time_entry SET entry_description = 'Work " + std::to_string(round) + "' WHERE id = 'e1'");
  }
  // The cycle that publishes the change, as the store's listener asks for it; whether it ran
  // incrementally without a failure.
  bool changed_cycle() {
    tavo_zarvo::sync::ChangeBatch batch;
    batch.entry_ids.insert("e1");
    sync->enqueue_changes(std::move(batch));
    return sync->run_uplift_cycle() && sync->incremental_ok();
  }
  // The title of the entry's node, as the projection holds it.
  std::string node_title() {
    auto guard = projection->lock_connection();
    if (!guard) return {};
    auto title = guard->connection().query_text("SELECT title FROM nodes WHERE urn = 'zarvo:tavo/timeentry/E1'");
    return title && *title ? **title : std::string();
  }

  // The same node, edge and event, written directly; whether all three were written.
  bool floor_writes(int round) {
    auto entry = store->get_entry("e1");
    if (!entry || !*entry) return false;
    auto node = tavo_zarvo::sync::time_entry_node(*pricing, {**entry}, tavo_core::Instant::now(), nullptr);
    if (!node) return false;
    node->title = "Work " + std::to_string(round);
    bool written = false;
    {
      auto guard = projection->lock_connection();
      written = guard && zarvo_graph::catalog::upsert_node(guard->connection(), *node);
    }
    const auto engagement = *zarvo_graph::SuiteUrn::parse("zarvo:core/engagement/site");
    written = written && core->upsert_edge(zarvo_graph::core_store::kCoreWriteWait,
                                           {"bench-edge", node->urn, engagement, zarvo_graph::EdgeType::For,
                                            std::nullopt, zarvo_graph::SuiteApp::Tavo, tavo_core::Instant::now()});
    return written && core->append_event("timeentry.updated", node->urn, "{}", zarvo_graph::SuiteApp::Tavo);
  }

  tavo_testing::TempDir dir;
  std::optional<tavo_storage::Store> store;
  std::optional<zarvo_graph::core_store::CoreStore> core;
  std::optional<zarvo_graph::projection::ProjectionStore> projection;
  std::shared_ptr<tavo_zarvo::sync::StoreLocalStore> local;
  std::shared_ptr<tavo_zarvo::sync::DefaultsPricing> pricing;
  std::shared_ptr<SuiteSync> sync;
};

inline double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0.0 : values[values.size() / 2];
}

// The counters "median_ms", "floor_median_ms" and "x_floor" (ours over the floor) and the
// summary's row for the work, whose goal is at most 3 times the floor.
inline void report(benchmark::State& state, const std::vector<double>& ours, const std::vector<double>& floor,
                   const std::string& work) {
  const double ratio = median(floor) > 0 ? median(ours) / median(floor) : 0.0;
  state.counters["median_ms"] = median(ours) * 1e3;
  state.counters["floor_median_ms"] = median(floor) * 1e3;
  state.counters["x_floor"] = ratio;
  tavo_testing::bench_summary::add_row(work, tavo_testing::bench_summary::milliseconds(median(ours)),
                                       tavo_testing::bench_summary::milliseconds(median(floor)), ratio, "ratio <= 3");
}

}  // namespace tavo_zarvo::bench
