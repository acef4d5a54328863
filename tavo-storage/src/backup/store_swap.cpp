#include "backup/log_target.hpp"
#include "backup/store_swap.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include <array>

#include "tavo_core/file_io.hpp"
#include "tavo_core/log.hpp"
#include "tavo_storage/db.hpp"
#include "tavo_storage/store.hpp"
#include "zarvo_graph/error.hpp"
#include "zarvo_graph/sqlite.hpp"

namespace tavo_storage::backup {

namespace {

namespace fs = std::filesystem;
namespace sqlite = zarvo_graph::sqlite;

constexpr std::string_view kRecoveryName = "pre-restore-recovery.sqlite";
constexpr std::array<std::string_view, 3> kSuffixes = {"", "-wal", "-shm"};
constexpr std::array<std::string_view, 2> kJournals = {"-wal", "-shm"};

fs::path with_suffix(const fs::path& path, std::string_view suffix) {
  fs::path out = path;
  out += std::string(suffix);
  return out;
}

bool file_exists(const fs::path& path) {
  std::error_code ignored;
  return fs::exists(path, ignored);
}

// The file's bytes to a temporary sibling of the target, flushed and renamed over it, so the
// target is either its old self or the whole copy.
std::error_code copy_atomically(const fs::path& from, const fs::path& to) {
  auto bytes = tavo_core::file_io::read_file(from);
  if (!bytes) return bytes.error();
  auto written = tavo_core::file_io::write_atomically(to, *bytes);
  return written ? std::error_code() : written.error();
}

// Flushes a file, or a folder's entries, to the disk; false when that fails.
bool flush_to_disk(const fs::path& path, int flags) {
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
  if (fd < 0) return false;
  const bool flushed = ::fsync(fd) == 0;
  return ::close(fd) == 0 && flushed;
}

StoreError io_failed(std::string text) { return StoreError(BackupError::io_failed(std::move(text))); }

// Saves the live files as the recovery copy. The main file is replaced whole first; journals
// follow, and a journal the live database lacks is removed from the copy.
StoreResult<std::optional<fs::path>> make_recovery_copy(const fs::path& store_path) {
  const fs::path folder = recovery_dir(store_path);
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) return tavo_core::err(io_failed(error.message()));
  if (!file_exists(store_path)) return std::optional<fs::path>();
  const fs::path recovery = folder / kRecoveryName;
  for (const auto suffix : kSuffixes) {
    const fs::path source = with_suffix(store_path, suffix);
    const fs::path target = with_suffix(recovery, suffix);
    if (!file_exists(source)) {
      std::error_code ignored;
      fs::remove(target, ignored);
      continue;
    }
    if (const auto failed = copy_atomically(source, target)) {
      return tavo_core::err(io_failed("Recovery-Sicherung fehlgeschlagen: " + failed.message()));
    }
  }
  if (!file_exists(recovery)) {
    return tavo_core::err(io_failed(
        "Recovery-Sicherung fehlgeschlagen — Wiederherstellung abgebrochen, bestehender Stand bleibt unverändert"));
  }
  return std::optional<fs::path>(recovery);
}

// Copies the recovery files back over the store's; a journal the copy lacks is removed. Every
// file is tried; the first failure is returned, none when all succeeded.
std::error_code put_back(const fs::path& recovery, const fs::path& store_path) {
  std::error_code first;
  for (const auto suffix : kSuffixes) {
    const fs::path source = with_suffix(recovery, suffix);
    const fs::path target = with_suffix(store_path, suffix);
    std::error_code error;
    if (file_exists(source)) {
      error = copy_atomically(source, target);
    } else {
      fs::remove(target, error);
    }
    if (error && !first) first = error;
  }
  return first;
}

std::string put_back_text(const std::optional<fs::path>& recovery, bool put_back_done, const std::string& cause) {
  if (!recovery) return "Wiederherstellung fehlgeschlagen: " + cause;
  if (put_back_done) return "Wiederherstellung fehlgeschlagen — vorheriger Stand zurückgespielt: " + cause;
  return fmt::format("Wiederherstellung fehlgeschlagen — vorheriger Stand konnte nicht zurückgespielt werden (Sicherung: {}): {}",
                     recovery->string(), cause);
}

// Replaces the store file by the replacement; on a failed copy the recovery copy goes back.
StoreStatus replace_store_file(const fs::path& store_path, const fs::path& replacement,
                               const std::optional<fs::path>& recovery) {
  for (const auto suffix : kJournals) {
    const fs::path journal = with_suffix(store_path, suffix);
    std::error_code error;
    if (file_exists(journal) && !fs::remove(journal, error) && error) {
      return tavo_core::err(io_failed(fmt::format(
          "Altes Journal ({}) konnte nicht entfernt werden — Wiederherstellung abgebrochen, bestehender Stand bleibt "
          "unverändert: {}",
          suffix, error.message())));
    }
  }
  // The replacement lies in the work folder beside the store file, on the same file system,
  // flushed before the lock was taken: one rename puts it in the store file's place.
  std::error_code failed;
  fs::rename(replacement, store_path, failed);
  if (!failed) {
    (void)flush_to_disk(store_path.parent_path(), O_RDONLY | O_DIRECTORY);
    return tavo_core::ok;
  }
  const bool restored = recovery && !put_back(*recovery, store_path);
  return tavo_core::err(io_failed(put_back_text(recovery, restored, failed.message())));
}

// Leaves the store on a connection that refuses every statement with the failure's text until
// the program restarts, so that no write lands in memory and is lost; returns the failure.
StoreError refuse_until_restart(sqlite::Connection& connection, StoreError failure) {
  // The failure's own words, without the prefix a store error's message adds to them.
  std::string reason = failure.message();
  if (const auto* backup = failure.backup()) reason = backup->text;
  if (const auto* sqlite = failure.sqlite_error()) reason = zarvo_graph::sqlite_error_text(*sqlite);
  auto refusing = sqlite::Connection::open_refusing(std::move(reason));
  if (refusing) connection = std::move(*refusing);
  return failure;
}

}  // namespace

StoreResult<std::optional<fs::path>> swap_store_file(const Store& store, const fs::path& replacement) {
  const fs::path store_path = *store.path();
  // Flushed here, so that the lock is held for the recovery copy and a rename, not a flush.
  if (!flush_to_disk(replacement, O_RDONLY)) {
    return tavo_core::err(io_failed(tavo_core::file_io::last_os_error().message()));
  }
  auto connection = store.lock_connection();
  (void)connection->exec("PRAGMA wal_checkpoint(TRUNCATE)");  // a failure leaves the journal for the copy
  auto memory = sqlite::Connection::open_memory();
  if (!memory) return tavo_core::err(StoreError(memory.error()));
  {
    // Closed here, so that no handle of the program keeps the database file open.
    const sqlite::Connection live = std::move(*connection);
    *connection = std::move(*memory);
  }

  std::optional<fs::path> recovery;
  std::optional<StoreError> failure;
  if (auto copied = make_recovery_copy(store_path); copied) {
    recovery = *copied;
    if (auto replaced = replace_store_file(store_path, replacement, recovery); !replaced) failure = replaced.error();
  } else {
    failure = copied.error();
  }

  auto reopened = db::open_store(store_path);
  if (reopened) {
    *connection = std::move(*reopened);
    if (failure) return tavo_core::err(std::move(*failure));
    return recovery;
  }
  const StoreError reopen_error = std::move(reopened.error().error);
  tavo_core::log::error(kBackupLogTarget, "tavo-storage restore: reopening the store failed: {}", reopen_error.message());
  if (!recovery) return tavo_core::err(refuse_until_restart(*connection, reopen_error));
  // The replacement will not open: the old data goes back and is opened instead.
  std::string cause;
  if (const auto failed = put_back(*recovery, store_path)) {
    cause = failed.message();
  } else if (auto again = db::open_store(store_path); again) {
    *connection = std::move(*again);
    return tavo_core::err(io_failed(put_back_text(recovery, true, reopen_error.message())));
  } else {
    cause = again.error().error.message();
    tavo_core::log::error(kBackupLogTarget, "tavo-storage restore: reopening the previous store failed: {}", cause);
  }
  return tavo_core::err(refuse_until_restart(*connection, io_failed(put_back_text(recovery, false, cause))));
}

}  // namespace tavo_storage::backup
