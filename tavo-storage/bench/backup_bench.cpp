// Speed of a backup and a restore of a store with 50,000 entries beside SQLite's own online
// backup into a file and a plain file copy, and of one key derivation of the default rounds,
// which a sealed backup adds on top. The headline rows set the backup beside the online backup,
// and the time each makes other store users wait (the longest wait of a thread that takes the
// store's connection over and over meanwhile) beside the work done under the lock: the online
// backup for a backup, and for a restore its recovery copy and one file copy, each flushed.

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <sqlite3.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tavo_core/instant.hpp"
#include "tavo_core/named_thread.hpp"
#include "tavo_core/time.hpp"
#include "tavo_core/zones.hpp"
#include "tavo_storage/backup/create.hpp"
#include "tavo_storage/backup/crypto.hpp"
#include "tavo_storage/backup/restore.hpp"
#include "tavo_storage/backup/summary.hpp"
#include "tavo_storage/db.hpp"
#include "tavo_storage/store.hpp"
#include "tavo_testing/bench_summary.hpp"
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

// SQLite's online backup of the live file, as the sqlite3 shell's ".backup" makes it; the
// error text when it fails.
std::optional<std::string> online_backup(const fs::path& from, const fs::path& to) {
  sqlite3* source = nullptr;
  sqlite3* target = nullptr;
  sqlite3_open_v2(from.c_str(), &source, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_open_v2(to.c_str(), &target, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  sqlite3_backup* copy = sqlite3_backup_init(target, "main", source, "main");
  std::optional<std::string> failed;
  if (!copy || sqlite3_backup_step(copy, -1) != SQLITE_DONE) failed = sqlite3_errmsg(target);
  sqlite3_backup_finish(copy);
  sqlite3_close(target);
  sqlite3_close(source);
  return failed;
}

void BM_SqliteOnlineBackup(benchmark::State& state) {
  auto& s = bench_store();
  for (auto _ : state) {
    if (auto failed = online_backup(s.store_file(), s.file("online.sqlite"))) state.SkipWithError(failed->c_str());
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

using BenchClock = std::chrono::steady_clock;

double seconds_since(BenchClock::time_point start) {
  return std::chrono::duration<double>(BenchClock::now() - start).count();
}

template <class Work>
double timed(Work&& work) {
  const auto start = BenchClock::now();
  work();
  return seconds_since(start);
}

double median_of(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

// The longest a thread that takes the store's connection over and over waited for it while the
// work ran: what the work made other store users wait. The waiter is running before the work.
template <class Work>
double longest_lock_wait(const tavo_storage::Store& store, Work&& work) {
  std::atomic<bool> done{false};
  std::atomic<bool> waiting{false};
  double longest = 0;
  auto waiter = tavo_core::NamedThread::start("bench-waiter", [&] {
    while (!done.load()) {
      const auto asked = BenchClock::now();
      { const auto connection = store.lock_connection(); }
      longest = std::max(longest, seconds_since(asked));
      waiting = true;
    }
  });
  if (!waiter) return -1;
  while (!waiting.load()) {
  }
  work();
  done = true;
  waiter->join();
  return longest;
}

// A plain copy flushed to the disk, as the restore's copies are.
bool flushed_copy(const fs::path& from, const fs::path& to) {
  std::error_code failed;
  fs::copy_file(from, to, fs::copy_options::overwrite_existing, failed);
  if (failed) return false;
  const int fd = ::open(to.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool flushed = ::fsync(fd) == 0;
  return ::close(fd) == 0 && flushed;
}

namespace summary = tavo_testing::bench_summary;

void BM_BackupBesideOnlineBackup(benchmark::State& state) {
  auto& s = bench_store();
  std::vector<double> backups, holds, online, backup_ratios, hold_ratios;
  for (auto _ : state) {
    bool ok = true;
    const double peer = timed([&] { ok = !online_backup(s.store_file(), s.file("online.sqlite")); });
    const auto back_up = [&] {
      ok = ok && backup::create_backup(s.store(), s.file("plain.tavobackup"), std::nullopt, "bench", kBackupBenchNow);
    };
    // Timed alone: the waiter of the second run takes turns at the lock between its steps.
    const double took = timed(back_up);
    const double hold = longest_lock_wait(s.store(), back_up);
    if (!ok || hold < 0) {
      state.SkipWithError("a backup failed");
      return;
    }
    backups.push_back(took);
    holds.push_back(hold);
    online.push_back(peer);
    backup_ratios.push_back(took / peer);
    hold_ratios.push_back(hold / peer);
  }
  state.counters["backup_ms"] = median_of(backups) * 1e3;
  state.counters["lock_hold_ms"] = median_of(holds) * 1e3;
  state.counters["online_backup_ms"] = median_of(online) * 1e3;
  summary::add_row("backup, unsealed, 50,000 entries", summary::milliseconds(median_of(backups)),
                   "sqlite3 .backup " + summary::milliseconds(median_of(online)), median_of(backup_ratios),
                   "ratio <= 2.00");
  summary::add_row("the backup's store-lock hold, 50,000 entries", summary::milliseconds(median_of(holds)),
                   "sqlite3 .backup " + summary::milliseconds(median_of(online)), median_of(hold_ratios),
                   "ratio <= 1.20");
}
BENCHMARK(BM_BackupBesideOnlineBackup)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_RestoreLockHoldBesideFileCopies(benchmark::State& state) {
  auto& s = bench_store();
  if (!backup::create_backup(s.store(), s.file("restore.tavobackup"), std::nullopt, "bench", kBackupBenchNow)) {
    state.SkipWithError("no backup to restore");
    return;
  }
  std::vector<double> holds, copies, ratios;
  for (auto _ : state) {
    bool ok = true;
    const double peer = timed([&] {
      ok = flushed_copy(s.store_file(), s.file("recovery.sqlite")) && flushed_copy(s.store_file(), s.file("copy.sqlite"));
    });
    const double hold = longest_lock_wait(s.store(), [&] {
      ok = ok && backup::restore_backup(s.store(), s.file("restore.tavobackup"), std::nullopt, kBackupBenchNow);
    });
    if (!ok || hold < 0) {
      state.SkipWithError("a restore failed");
      return;
    }
    holds.push_back(hold);
    copies.push_back(peer);
    ratios.push_back(hold / peer);
  }
  state.counters["lock_hold_ms"] = median_of(holds) * 1e3;
  state.counters["two_copies_ms"] = median_of(copies) * 1e3;
  summary::add_row("the restore's store-lock hold, 50,000 entries", summary::milliseconds(median_of(holds)),
                   "two flushed copies " + summary::milliseconds(median_of(copies)), median_of(ratios), "ratio <= 1.20");
}
BENCHMARK(BM_RestoreLockHoldBesideFileCopies)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_SealedBackupExtraBesideKeyDerivation(benchmark::State& state) {
  auto& s = bench_store();
  const std::string salt(16, 's');
  std::vector<double> extras, derivations, ratios;
  for (auto _ : state) {
    bool ok = true;
    const double plain = timed([&] {
      ok = !!backup::create_backup(s.store(), s.file("plain.tavobackup"), std::nullopt, "bench", kBackupBenchNow);
    });
    const double sealed = timed([&] {
      ok = ok && backup::create_backup(s.store(), s.file("sealed.tavobackup"), std::string("correct horse"), "bench",
                                       kBackupBenchNow);
    });
    const double derivation =
        timed([&] { benchmark::DoNotOptimize(backup::derive_backup_key("correct horse", salt, backup::kDefaultIterations)); });
    if (!ok) {
      state.SkipWithError("a backup failed");
      return;
    }
    extras.push_back(sealed - plain);
    derivations.push_back(derivation);
    ratios.push_back((sealed - plain) / derivation);
  }
  summary::add_row("a sealed backup's extra time, 50,000 entries", summary::milliseconds(median_of(extras)),
                   "one key derivation " + summary::milliseconds(median_of(derivations)), median_of(ratios), "");
}
BENCHMARK(BM_SealedBackupExtraBesideKeyDerivation)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
