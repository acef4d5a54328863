// Speed of the hottest write, a timer's start and stop, next to the floor of what SQLite itself
// needs for the same two row writes. Stores of 0, 5,000, 50,000 and 200,000 entries, each on
// three paths: local (no suite container), a suite container without a core store, and a suite
// container whose core store holds an organization deleted suite-wide that the timer's rows do
// not link to; its client has 0, 50 or 5,000 entries of its own ("linked").
//
// Both sides, timed as one pair each:
// - Tavo: Store::start_timer (the project's client read, then one write: on the suite paths
//   the container made sure of and catalog.oslock taken, BEGIN IMMEDIATE, capture on, the
//   running entries stopped, the new running entry inserted, the catalog guard, the captured
//   rows read and cleared, COMMIT, the lock released, a listener told), then Store::end_entry
//   (the same frame around reading the entry, its update, and reading its client and project).
// - Floor: a plain connection to a copy of the same table and indexes with the store's journal
//   mode and synchronous setting and nothing else (no foreign-key checks, capture triggers,
//   locks or reads): one INSERT of the running row and one UPDATE that ends it, each its own
//   transaction, both statements prepared once.
//
// Counters: "median_us" and "mean_us" per pair (the mean mixes in the log checkpoints),
// "floor_median_us" the floor's median per pair at the same store size, its pairs timed in turn
// with the benchmark's own (one floor pair before each); "x_floor" the median over the floor's
// median; "x_empty" the median over the same path's on the empty store (flat in store size
// means about 1). The suite container without a core store at 50,000 entries is the summary's
// row.

#include <benchmark/benchmark.h>
#include <date/tz.h>
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tavo_core/instant.hpp"
#include "tavo_core/log.hpp"
#include "tavo_core/zones.hpp"
#include "tavo_core/time.hpp"
#include "tavo_storage/db.hpp"
#include "tavo_storage/store.hpp"
#include "tavo_testing/bench_summary.hpp"
#include "tavo_testing/temp_dir.hpp"
#include "zarvo_graph/core_store/core_store.hpp"
#include "zarvo_graph/sqlite.hpp"

namespace {

namespace fs = std::filesystem;
namespace sqlite = zarvo_graph::sqlite;
using tavo_core::Instant;

constexpr int kSizes[] = {0, 5'000, 50'000, 200'000};
constexpr int kLinkedCounts[] = {0, 50, 5'000};
constexpr int kLinkedDefault = 50;  // the roads without a deleted item

enum class Road { Floor, Local, SuiteWithoutCore, SuiteWithDeletedItem };

const char* road_name(Road road) {
  switch (road) {
    case Road::Floor: return "BareSqliteInsertUpdate";
    case Road::Local: return "TimerStartStop";
    case Road::SuiteWithoutCore: return "TimerStartStopSuite";
    case Road::SuiteWithDeletedItem: return "TimerStartStopSuiteDeletedItem";
  }
  return "";
}

void check(bool ok, const char* what) {
  if (!ok) {
    fmt::print(stderr, "timer bench set-up failed: {}\n", what);
    std::abort();
  }
}

// The store's own time-entry rows: four entries a day, an hour each, from 2020-01-01 on.
void seed_entries(sqlite::Connection& db, std::string_view client, std::string_view project, std::string_view prefix,
                  int count) {
  auto insert = db.prepare(
      "INSERT INTO time_entry (id, client_id, project_id, entry_description, start_time, end_time, duration, "
      "is_running, created_at, updated_at) VALUES (?1, ?2, ?3, 'work', ?4, ?5, 60, 0, ?4, ?5)");
  check(insert.has_value(), "prepare seed insert");
  for (int i = 0; i < count; ++i) {
    const Instant start =
        *Instant::from_unix(1577836800 + static_cast<std::int64_t>(i / 4) * 86400 + (i % 4) * 7200 + 28800);
    const Instant end = *Instant::from_unix(start.unix_seconds() + 3600);
    insert->bind(1, fmt::format("{}{}", prefix, i))
        .bind(2, client)
        .bind(3, project)
        .bind(4, tavo_core::format_db_timestamp(start))
        .bind(5, tavo_core::format_db_timestamp(end));
    check(insert->run().has_value(), "seed insert");
    check(insert->reset().has_value(), "seed reset");
  }
}

// A store file with a client, a project and `size` finished entries.
void seed_store(sqlite::Connection& db, int size, int linked) {
  check(db.exec("BEGIN; INSERT INTO client (id, name, zg_org_id) VALUES ('c1', 'Acme', NULL);"
                "INSERT INTO project (id, client_id, name) VALUES ('p1', 'c1', 'Site');"
                "INSERT INTO client (id, name, zg_org_id) VALUES ('c9', 'Gone', 'ORG-GONE');"
                "INSERT INTO project (id, client_id, name) VALUES ('p9', 'c9', 'Old work');")
            .has_value(),
        "seed catalog");
  seed_entries(db, "c1", "p1", "e", size);
  seed_entries(db, "c9", "p9", "gone-", linked);
  check(db.exec("COMMIT").has_value(), "seed commit");
}

class AcceptingRegistrar : public tavo_storage::CatalogSourceRegistrar {
 public:
  zarvo_graph::GraphStatus register_catalog_source(const fs::path&, const fs::path&) override { return tavo_core::ok; }
};

class TimerStore {
 public:
  TimerStore(Road road, int size, int linked) {
    auto opened = tavo_storage::db::open_or_recover(dir_.path() / "tavo.sqlite", tavo_core::zones::find("Europe/Berlin"));
    check(opened.has_value(), "open store");
    store_.emplace(std::move(opened->store));
    {
      auto connection = store_->lock_connection();
      seed_store(*connection, size, linked);
    }
    // As in the application, a listener hears every change.
    store_->add_change_listener([](const tavo_storage::StoreChangeSet& set) { benchmark::DoNotOptimize(set.rows.size()); });
    if (road == Road::Local) return;
    const fs::path container = dir_.path() / "suite";
    if (road == Road::SuiteWithDeletedItem) {
      auto core = zarvo_graph::core_store::CoreStore::open(container);
      check(core.has_value(), "open core store");
      auto states = sqlite::Connection::open(container / "core.sqlite");
      check(states.has_value(), "open core states");
      check(states->exec("INSERT INTO meta (key, value) VALUES ('catalog.state.zarvo:core/org/org-gone', 'deleted'),"
                         "('catalog.state.zarvo:core/org/old-customer', 'archived')")
                .has_value(),
            "write core states");
    }
    AcceptingRegistrar registrar;
    check(store_->attach_suite_container(container, registrar).has_value(), "attach suite container");
  }
  TimerStore(const TimerStore&) = delete;
  TimerStore& operator=(const TimerStore&) = delete;

  const tavo_storage::Store& store() const { return *store_; }

 private:
  tavo_testing::TempDir dir_;  // before store_, so the store closes first
  std::optional<tavo_storage::Store> store_;
};

// The same table and indexes, reached by a plain connection with the store's journal mode and
// synchronous setting and nothing else: no capture triggers, no locks, no reads.
class FloorTable {
 public:
  explicit FloorTable(int size) {
    constexpr int linked = kLinkedDefault;
    const fs::path file = dir_.path() / "floor.sqlite";
    {
      auto prepared = tavo_storage::db::open_store(file);
      check(prepared.has_value(), "create floor file");
      seed_store(*prepared, size, linked);
    }
    auto opened = sqlite::Connection::open(file);
    check(opened.has_value(), "open floor");
    db_.emplace(std::move(*opened));
    check(db_->query_text("PRAGMA journal_mode = WAL").has_value(), "floor journal mode");
    check(db_->exec("PRAGMA synchronous = NORMAL").has_value(), "floor synchronous");
    auto insert = db_->prepare(
        "INSERT INTO time_entry (id, client_id, project_id, entry_description, notes, start_time, end_time, duration, "
        "is_running, is_manual, billable, zg_invoice_ref, frozen_earnings, last_heartbeat, created_at, updated_at) "
        "VALUES (?1, 'c1', 'p1', 'bench', NULL, ?2, NULL, 0, 1, 0, 1, NULL, NULL, ?2, ?2, ?2)");
    auto update = db_->prepare(
        "UPDATE time_entry SET end_time = ?2, duration = 0, is_running = 0, updated_at = ?2 WHERE id = ?1");
    check(insert.has_value() && update.has_value(), "prepare floor statements");
    insert_.emplace(std::move(*insert));
    update_.emplace(std::move(*update));
  }

  bool start_and_stop(std::int64_t n, const std::string& stamp) {
    const std::string id = fmt::format("floor-{}", n);
    const bool inserted = insert_->bind(1, id).bind(2, stamp).run().has_value() && insert_->reset().has_value();
    const bool updated = update_->bind(1, id).bind(2, stamp).run().has_value() && update_->reset().has_value();
    return inserted && updated;
  }

 private:
  tavo_testing::TempDir dir_;
  std::optional<sqlite::Connection> db_;  // after dir_, so it closes first
  std::optional<sqlite::Statement> insert_;
  std::optional<sqlite::Statement> update_;
};

struct Key {
  Road road;
  int size;
  int linked;
  auto operator<=>(const Key&) const = default;
};

template <class T>
T& fixture(const Key& key) {
  static std::map<Key, std::unique_ptr<T>> made;
  auto& slot = made[key];
  if (!slot) slot = std::make_unique<T>(key.road, key.size, key.linked);
  return *slot;
}

// The suite container without a core store at 50,000 entries stands in the summary's table.
constexpr int kSummaryPairs = 2'000;
bool is_summary_row(const Key& key) { return key == Key{Road::SuiteWithoutCore, 50'000, kLinkedDefault}; }

// Per-pair medians of each repetition, by road, size and linked entries, for the ratios.
std::map<Key, std::vector<double>>& medians() {
  static std::map<Key, std::vector<double>> all;
  return all;
}

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

struct FloorFixture : FloorTable {
  FloorFixture(Road, int size, int) : FloorTable(size) {}
};

using Clock = std::chrono::steady_clock;

// `floor_pairs`: the floor's pairs timed in turn with this benchmark's own, so that both meet
// the same load of the machine; none for the floor itself, whose median is then the one of
// its own benchmark at the same store size.
void record(benchmark::State& state, const Key& key, std::vector<double> pairs, std::vector<double> floor_pairs = {}) {
  if (pairs.empty()) return;
  double sum = 0;
  for (double pair : pairs) sum += pair;
  const double mid = median(std::move(pairs));
  medians()[key].push_back(mid);
  state.counters["entries"] = key.size;
  state.counters["linked"] = key.linked;
  state.counters["median_us"] = mid * 1e6;
  state.counters["mean_us"] = sum / static_cast<double>(state.iterations()) * 1e6;
  const double floor =
      floor_pairs.empty() ? median(medians()[Key{Road::Floor, key.size, kLinkedDefault}]) : median(std::move(floor_pairs));
  state.counters["floor_median_us"] = floor * 1e6;
  if (key.road == Road::Floor) return;
  if (floor > 0) state.counters["x_floor"] = mid / floor;
  if (is_summary_row(key) && floor > 0) {
    namespace summary = tavo_testing::bench_summary;
    summary::add_row("timer start+stop through the suite container, 50k", summary::microseconds(mid),
                     summary::microseconds(floor), mid / floor, "ratio <= 3.5");
  }
  const double empty = median(medians()[Key{key.road, 0, key.linked}]);
  if (empty > 0) state.counters["x_empty"] = mid / empty;
}

double seconds_since(Clock::time_point began) { return std::chrono::duration<double>(Clock::now() - began).count(); }

void floor_start_stop(benchmark::State& state, int size) {
  const Key key{Road::Floor, size, kLinkedDefault};
  auto& table = fixture<FloorFixture>(key);
  const std::string stamp = tavo_core::format_db_timestamp(*Instant::from_unix(2000000000));
  static std::int64_t n = 0;
  std::vector<double> pairs;
  for (auto _ : state) {
    const auto began = Clock::now();
    if (!table.start_and_stop(++n, stamp)) state.SkipWithError("floor write failed");
    pairs.push_back(seconds_since(began));
  }
  record(state, key, std::move(pairs));
}

void timer_start_stop(benchmark::State& state, Road road, int size, int linked) {
  const Key key{road, size, linked};
  const auto& store = fixture<TimerStore>(key).store();
  auto& floor_table = fixture<FloorFixture>(Key{Road::Floor, size, kLinkedDefault});
  const Instant now = *Instant::from_unix(2000000000);
  const std::string stamp = tavo_core::format_db_timestamp(now);
  static std::int64_t floor_n = 1'000'000'000;  // apart from the floor benchmark's own ids
  std::vector<double> pairs;
  std::vector<double> floor_pairs;
  for (auto _ : state) {
    const auto floor_began = Clock::now();
    if (!floor_table.start_and_stop(++floor_n, stamp)) {
      state.SkipWithError("floor write failed");
      break;
    }
    floor_pairs.push_back(seconds_since(floor_began));
    const auto began = Clock::now();
    auto started = store.start_timer("p1", "bench", now, false, now);
    if (!started) {
      state.SkipWithError(started.error().message().c_str());
      break;
    }
    auto ended = store.end_entry(started->entry.entry.id, now, now);
    if (!ended) {
      state.SkipWithError(ended.error().message().c_str());
      break;
    }
    benchmark::DoNotOptimize(ended);
    pairs.push_back(seconds_since(began));
  }
  record(state, key, std::move(pairs), std::move(floor_pairs));
}

// Registered size by size, the floor first, so that each ratio compares runs made side by side.
[[maybe_unused]] const bool registered = [] {
  // The migrations of each new store would log between the result lines.
  tavo_core::log::set_min_level(tavo_core::log::Level::warn);
  for (int size : kSizes) {
    benchmark::RegisterBenchmark(fmt::format("{}/{}", road_name(Road::Floor), size).c_str(), floor_start_stop, size)
        ->Unit(benchmark::kMicrosecond);
    for (Road road : {Road::Local, Road::SuiteWithoutCore}) {
      auto* registered = benchmark::RegisterBenchmark(fmt::format("{}/{}", road_name(road), size).c_str(),
                                                      timer_start_stop, road, size, kLinkedDefault)
                             ->Unit(benchmark::kMicrosecond);
      // A fixed count for the summary's row: without the runs that find the count, each
      // repetition adds exactly one row.
      if (is_summary_row(Key{road, size, kLinkedDefault})) registered->Iterations(kSummaryPairs);
    }
    for (int linked : kLinkedCounts) {
      benchmark::RegisterBenchmark(fmt::format("{}/{}/linked:{}", road_name(Road::SuiteWithDeletedItem), size, linked).c_str(),
                                   timer_start_stop, Road::SuiteWithDeletedItem, size, linked)
          ->Unit(benchmark::kMicrosecond);
    }
  }
  return true;
}();

}  // namespace
