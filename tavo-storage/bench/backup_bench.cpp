// Speed of a backup and a restore of a store with 50,000 entries beside SQLite's own online
// backup into a file and a plain file copy, and of one key derivation of the default rounds,
// which a sealed backup adds on top.

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <sqlite3.h>

#include <filesystem>
#include <optional>
#include <string>

#include "tavo_core/instant.hpp"
#include "tavo_core/time.hpp"
#include "tavo_core/zones.hpp"
#include "tavo_storage/backup/create.hpp"
#include "tavo_storage/backup/crypto.hpp"
#include "tavo_storage/backup/restore.hpp"
#include "tavo_storage/backup/summary.hpp"
#include "tavo_storage/db.hpp"
#include "tavo_storage/store.hpp"
#include "tavo_testing/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
namespace backup = tavo_storage::backup;
using tavo_core::Instant;

constexpr int kBackupBenchEntries = 50'000;
const Instant kBackupBenchNow = *Instant::from_unix(1'800'000'000);

class BackupBenchStore {
 public:
  BackupBenchStore() {
    auto opened = tavo_storage::db::open_or_recover(store_file(), tavo_core::zones::find("Europe/Berlin"));
    store_.emplace(std::move(opened->store));
    seed();
  }
  BackupBenchStore(const BackupBenchStore&) = delete;
  BackupBenchStore& operator=(const BackupBenchStore&) = delete;
  const tavo_storage::Store& store() const { return *store_; }
  fs::path store_file() const { return dir_.path() / "tavo.sqlite"; }
  fs::path file(std::string_view name) const { return dir_.path() / "out" / name; }

 private:
  void seed() {
    fs::create_directories(dir_.path() / "out");
    auto connection = store_->lock_connection();
    (void)connection->exec(
        "BEGIN; INSERT INTO client (id, name) VALUES ('c1', 'Acme');"
        "INSERT INTO project (id, client_id, name) VALUES ('p1', 'c1', 'Site');");
    {
      auto insert = connection->prepare(
          "INSERT INTO time_entry (id, client_id, project_id, entry_description, start_time, end_time, duration, "
          "is_running) VALUES (?1, 'c1', 'p1', 'work on the site', ?2, ?3, 60, 0)");
      for (int i = 0; i < kBackupBenchEntries; ++i) {
        const Instant start = *Instant::from_unix(1577836800 + static_cast<std::int64_t>(i / 4) * 86400 + (i % 4) * 7200);
        const Instant end = *Instant::from_unix(start.unix_seconds() + 3600);
        insert->bind(1, fmt::format("e{}", i))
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

BackupBenchStore& bench_store() {
  static BackupBenchStore store;
  return store;
}

void BM_CreateBackupUnsealed(benchmark::State& state) {
  auto& s = bench_store();
  for (auto _ : state) {
    auto done = backup::create_backup(s.store(), s.file("plain.tavobackup"), std::nullopt, "bench", kBackupBenchNow);
    if (!done) state.SkipWithError(done.error().message().c_str());
  }
  state.counters["bytes"] = static_cast<double>(fs::file_size(s.file("plain.tavobackup")));
}
BENCHMARK(BM_CreateBackupUnsealed)->Unit(benchmark::kMillisecond);

void BM_CreateBackupSealed(benchmark::State& state) {
  auto& s = bench_store();
  for (auto _ : state) {
    auto done = backup::create_backup(s.store(), s.file("sealed.tavobackup"), std::string("correct horse"), "bench",
                                      kBackupBenchNow);
    if (!done) state.SkipWithError(done.error().message().c_str());
  }
}
BENCHMARK(BM_CreateBackupSealed)->Unit(benchmark::kMillisecond);

// SQLite's online backup of the live file, as the sqlite3 shell's ".backup" makes it.
void BM_SqliteOnlineBackup(benchmark::State& state) {
  auto& s = bench_store();
  const std::string from = s.store_file().string();
  const std::string to = s.file("online.sqlite").string();
  for (auto _ : state) {
    sqlite3* source = nullptr;
    sqlite3* target = nullptr;
    sqlite3_open_v2(from.c_str(), &source, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_open_v2(to.c_str(), &target, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    sqlite3_backup* copy = sqlite3_backup_init(target, "main", source, "main");
    if (!copy || sqlite3_backup_step(copy, -1) != SQLITE_DONE) state.SkipWithError(sqlite3_errmsg(target));
    sqlite3_backup_finish(copy);
    sqlite3_close(target);
    sqlite3_close(source);
  }
}
BENCHMARK(BM_SqliteOnlineBackup)->Unit(benchmark::kMillisecond);

void BM_PlainFileCopy(benchmark::State& state) {
  auto& s = bench_store();
  for (auto _ : state) {
    std::error_code failed;
    fs::copy_file(s.store_file(), s.file("copy.sqlite"), fs::copy_options::overwrite_existing, failed);
    if (failed) state.SkipWithError(failed.message().c_str());
  }
}
BENCHMARK(BM_PlainFileCopy)->Unit(benchmark::kMillisecond);

void BM_RestoreBackupUnsealed(benchmark::State& state) {
  auto& s = bench_store();
  auto made = backup::create_backup(s.store(), s.file("restore.tavobackup"), std::nullopt, "bench", kBackupBenchNow);
  if (!made) {
    state.SkipWithError(made.error().message().c_str());
    return;
  }
  for (auto _ : state) {
    auto done = backup::restore_backup(s.store(), s.file("restore.tavobackup"), std::nullopt, kBackupBenchNow);
    if (!done) state.SkipWithError(done.error().message().c_str());
  }
}
BENCHMARK(BM_RestoreBackupUnsealed)->Unit(benchmark::kMillisecond);

void BM_DeriveKeyDefaultRounds(benchmark::State& state) {
  const std::string salt(16, 's');
  for (auto _ : state) {
    auto key = backup::derive_backup_key("correct horse", salt, backup::kDefaultIterations);
    benchmark::DoNotOptimize(key);
  }
}
BENCHMARK(BM_DeriveKeyDefaultRounds)->Unit(benchmark::kMillisecond);

}  // namespace
