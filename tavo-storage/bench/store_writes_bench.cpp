// Speed of a hot store read on a store of 50,000 entries: one month of entries_between. The
// timer's start and stop have their own benchmark beside the SQLite floor
// (timer_start_stop_bench.cpp).

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <date/tz.h>

#include <filesystem>
#include <optional>
#include <string>

#include "tavo_core/zones.hpp"
#include "tavo_core/instant.hpp"
#include "tavo_core/time.hpp"
#include "tavo_storage/db.hpp"
#include "tavo_storage/store.hpp"
#include "tavo_testing/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using tavo_core::Instant;

constexpr int kEntries = 50'000;

class BenchStore {
 public:
  BenchStore() {
    auto opened = tavo_storage::db::open_or_recover(dir() / "tavo.sqlite", tavo_core::zones::find("Europe/Berlin"));
    store_.emplace(std::move(opened->store));
    seed();
  }
  BenchStore(const BenchStore&) = delete;
  BenchStore& operator=(const BenchStore&) = delete;
  const tavo_storage::Store& store() const { return *store_; }
  const fs::path& dir() const { return dir_.path(); }

  static Instant start_of_entry(int i) {
    // Four entries a day, an hour each, from 2020-01-01 on: about 34 years of history.
    return *Instant::from_unix(1577836800 + static_cast<std::int64_t>(i / 4) * 86400 + (i % 4) * 7200 + 28800);
  }

 private:
  void seed() {
    auto connection = store_->lock_connection();
    (void)connection->exec(
        "BEGIN; INSERT INTO client (id, name) VALUES ('c1', 'Acme');"
        "INSERT INTO project (id, client_id, name) VALUES ('p1', 'c1', 'Site');");
    {
    auto insert = connection->prepare(
        "INSERT INTO time_entry (id, client_id, project_id, entry_description, start_time, end_time, duration, "
        "is_running) VALUES (?1, 'c1', 'p1', 'work', ?2, ?3, 60, 0)");
    for (int i = 0; i < kEntries; ++i) {
      const Instant start = start_of_entry(i);
      const Instant end = *Instant::from_unix(start.unix_seconds() + 3600);
      const std::string id = fmt::format("e{}", i);
      insert->bind(1, id)
          .bind(2, tavo_core::format_db_timestamp(start))
          .bind(3, tavo_core::format_db_timestamp(end));
      (void)insert->run();
      (void)insert->reset();
    }
    }
    (void)connection->exec("COMMIT");
  }

  tavo_testing::TempDir dir_;  // before store_, so the store closes first
  std::optional<tavo_storage::Store> store_;
};

BenchStore& local_store() {
  static BenchStore store;
  return store;
}

void BM_EntriesBetweenOneMonth(benchmark::State& state) {
  const auto& store = local_store().store();
  const Instant from = *Instant::from_civil(2030, 6, 1, 0, 0, 0);
  const Instant to = *Instant::from_civil(2030, 7, 1, 0, 0, 0);
  std::size_t rows = 0;
  for (auto _ : state) {
    auto entries = store.entries_between(from, to);
    if (!entries) state.SkipWithError(entries.error().message().c_str());
    rows = entries->size();
    benchmark::DoNotOptimize(entries);
  }
  state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_EntriesBetweenOneMonth)->Unit(benchmark::kMicrosecond);

}  // namespace
