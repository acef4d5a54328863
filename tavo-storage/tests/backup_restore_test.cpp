#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "backup/store_swap.hpp"
#include "coredata_generator.hpp"
#include "migrations.hpp"
#include "tavo_core/child_process.hpp"
#include "tavo_core/file_io.hpp"
#include "tavo_core/log.hpp"
#include "tavo_storage/backup/create.hpp"
#include "tavo_storage/backup/file_format.hpp"
#include "tavo_storage/backup/restore.hpp"
#include "test_support.hpp"

namespace tavo_storage {
namespace {

namespace fs = std::filesystem;
using testing::at;

class BackupRestore : public testing::StoreFixture {
 protected:
  void SetUp() override {
    exec("INSERT INTO client (id, name) VALUES ('acme', 'Acme')");
    exec("INSERT INTO time_entry (id, client_id, entry_description, start_time, is_running) VALUES "
         "('e1', 'acme', 'first', '2025-03-07 08:00:00.000', 0)");
  }
  fs::path backup(const std::string& name, const std::optional<std::string>& password = std::nullopt) {
    const fs::path path = dir_.path() / name;
    auto written = backup::create_backup(store(), path, password, "0.19.2", at(9, 0));
    EXPECT_TRUE(written) << (written ? "" : written.error().message());
    return path;
  }
  // A backup whose payload is the database file at `database`.
  fs::path wrap(const fs::path& database, const std::string& model = "tavo-sqlite-1") {
    backup::BackupHeader header;
    header.summary.created_at = at(9, 0);
    header.summary.app_version = "0.19.2";
    header.summary.model_version = model;
    auto bytes = tavo_core::file_io::read_file(database);
    EXPECT_TRUE(bytes);
    const fs::path path = dir_.path() / (database.filename().string() + ".tavobackup");
    EXPECT_TRUE(tavo_core::file_io::write_atomically(path, *backup::encode_backup_file(header, *bytes)));
    return path;
  }
  // A copy of the live store changed by the sqlite3 tool.
  fs::path crafted(const std::string& name, const std::string& sql) {
    const fs::path copy = dir_.path() / name;
    EXPECT_TRUE(backup::snapshot_database(store(), copy));
    auto run = tavo_core::child_process::run({"sqlite3", copy.string(), sql});
    EXPECT_TRUE(run && run->exit_code == 0) << sql;
    return copy;
  }
  const BackupError* failure(const StoreResult<backup::RestoreOutcome>& restored) {
    return restored ? nullptr : restored.error().backup();
  }
  std::vector<std::string> work_folders() {
    std::vector<std::string> names;
    for (const auto& item : fs::directory_iterator(dir_.path())) {
      if (item.path().filename().string().starts_with(".tavo-restore-")) names.push_back(item.path().filename().string());
    }
    return names;
  }
  std::string store_bytes() { return *tavo_core::file_io::read_file(store_path()); }
};

TEST_F(BackupRestore, ARestoreBringsTheBackedUpDataBackAndKeepsARecoveryCopy) {
  const fs::path file = backup("one.tavobackup");
  exec("DELETE FROM time_entry");
  exec("INSERT INTO client (id, name) VALUES ('late', 'Later')");
  int notified = 0;
  store().add_change_listener([&](const StoreChangeSet& change) { notified += change.areas.size() == 6 ? 1 : 0; });

  auto restored = backup::restore_backup(store(), file, std::nullopt, at(12, 0));
  ASSERT_TRUE(restored) << restored.error().message();
  EXPECT_EQ(query_int("SELECT COUNT(*) FROM time_entry"), 1);
  EXPECT_EQ(query_int("SELECT COUNT(*) FROM client WHERE id = 'late'"), 0);
  EXPECT_EQ(notified, 1);
  ASSERT_TRUE(restored->running);
  EXPECT_TRUE(restored->running->fresh.empty());
  EXPECT_FALSE(restored->macos);
  ASSERT_TRUE(restored->recovery_path);
  EXPECT_EQ(*restored->recovery_path, dir_.path() / "recovery" / "pre-restore-recovery.sqlite");
  auto saved = tavo_core::child_process::run(
      {"sqlite3", restored->recovery_path->string(), "SELECT COUNT(*) FROM client WHERE id = 'late'"});
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->output, "1\n");
  EXPECT_TRUE(work_folders().empty());
  // The store is writable again.
  exec("INSERT INTO client (id, name) VALUES ('after', 'After')");
}

// The report's open-work index is the store's own: a backup leaves it out, so the payload holds
// the five migrations' schema that every reader of backups knows, and a restored store has it again.
TEST_F(BackupRestore, TheOpenWorkIndexStaysOutOfTheBackupAndComesBackWithTheRestore) {
  const std::string index_count = "SELECT COUNT(*) FROM sqlite_master WHERE name = 'time_entry_open_work'";
  ASSERT_EQ(query_int(index_count), 1);
  const fs::path copy = dir_.path() / "copy.sqlite";
  ASSERT_TRUE(backup::snapshot_database(store(), copy));
  auto in_copy = tavo_core::child_process::run({"sqlite3", copy.string(), index_count});
  ASSERT_TRUE(in_copy);
  EXPECT_EQ(in_copy->output, "0\n");

  for (const bool with_index : {false, true}) {
    const fs::path payload = crafted(with_index ? "with.sqlite" : "without.sqlite",
                                     with_index ? "CREATE INDEX \"time_entry_open_work\" ON \"time_entry\"(\"start_time\", "
                                                  "\"client_id\", \"project_id\", \"duration\", \"is_running\", \"billable\", "
                                                  "\"zg_invoice_ref\", \"frozen_earnings\", \"id\") WHERE billable != 0 AND "
                                                  "is_running = 0 AND (zg_invoice_ref IS NULL OR zg_invoice_ref = '');"
                                                : "SELECT 1;");
    auto restored = backup::restore_backup(store(), wrap(payload), std::nullopt, at(12, 0));
    ASSERT_TRUE(restored) << with_index << ": " << restored.error().message();
    EXPECT_EQ(query_int(index_count), 1) << with_index;
    EXPECT_EQ(query_int("SELECT COUNT(*) FROM time_entry"), 1) << with_index;
  }
}

TEST_F(BackupRestore, TwoRestoresKeepTheStateBetweenThem) {
  const fs::path file = backup("one.tavobackup");
  exec("INSERT INTO client (id, name) VALUES ('between', 'Between')");
  ASSERT_TRUE(backup::restore_backup(store(), file, std::nullopt, at(12, 0)));
  exec("INSERT INTO client (id, name) VALUES ('second', 'Second')");
  auto again = backup::restore_backup(store(), file, std::nullopt, at(12, 0));
  ASSERT_TRUE(again);
  auto saved = tavo_core::child_process::run(
      {"sqlite3", again->recovery_path->string(), "SELECT group_concat(id) FROM (SELECT id FROM client ORDER BY id)"});
  EXPECT_EQ(saved->output, "acme,second\n");
}

TEST_F(BackupRestore, PasswordsOfSealedAndPlainBackups) {
  const fs::path sealed = backup("sealed.tavobackup", std::string("geheim"));
  const fs::path plain = backup("plain.tavobackup");
  struct Case {
    fs::path file;
    std::optional<std::string> password;
    std::optional<BackupError::Kind> failure;
  };
  const Case cases[] = {
      {sealed, std::nullopt, BackupError::Kind::PasswordRequired},
      {sealed, std::string(), BackupError::Kind::PasswordRequired},
      {sealed, std::string("falsch"), BackupError::Kind::WrongPassword},
      {sealed, std::string("geheim"), std::nullopt},
      {plain, std::string("anything"), std::nullopt},
      {plain, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    auto restored = backup::restore_backup(store(), c.file, c.password, at(12, 0));
    if (!c.failure) {
      EXPECT_TRUE(restored) << c.file << " " << (restored ? "" : restored.error().message());
      continue;
    }
    ASSERT_NE(failure(restored), nullptr) << c.file;
    EXPECT_EQ(failure(restored)->kind, *c.failure) << c.file;
    EXPECT_TRUE(work_folders().empty());
    EXPECT_FALSE(fs::exists(dir_.path() / "recovery"));
  }
}

TEST_F(BackupRestore, WhatIsNoBackupOfOursIsRefusedAndTheLiveDataStays) {
  const fs::path not_backup = dir_.path() / "note.tavobackup";
  ASSERT_TRUE(tavo_core::file_io::write_atomically(not_backup, "just a note"));
  const fs::path text = dir_.path() / "text.sqlite";
  ASSERT_TRUE(tavo_core::file_io::write_atomically(text, "SQLite format 3 but not really"));
  const fs::path other = dir_.path() / "other.sqlite";
  ASSERT_EQ(tavo_core::child_process::run({"sqlite3", other.string(), "CREATE TABLE notes (x);"})->exit_code, 0);
  const fs::path entries_only = dir_.path() / "entries-only.sqlite";
  ASSERT_EQ(tavo_core::child_process::run({"sqlite3", entries_only.string(), "CREATE TABLE time_entry (id TEXT);"})->exit_code,
            0);
  struct Case {
    std::string name;
    fs::path file;
    BackupError::Kind kind;
  };
  const std::vector<Case> cases = {
      {"no backup", not_backup, BackupError::Kind::Archive},
      {"no database", wrap(text), BackupError::Kind::UnsupportedPayload},
      {"neither kind", wrap(other), BackupError::Kind::UnsupportedPayload},
      {"time_entry without grdb_migrations", wrap(entries_only), BackupError::Kind::UnsupportedPayload},
      {"a trigger", wrap(crafted("trigger.sqlite", "CREATE TRIGGER t AFTER INSERT ON client BEGIN DELETE FROM time_entry; END;")),
       BackupError::Kind::UnsupportedPayload},
      {"a view", wrap(crafted("view.sqlite", "CREATE VIEW v AS SELECT * FROM client;")), BackupError::Kind::UnsupportedPayload},
      {"an extra table", wrap(crafted("extra.sqlite", "CREATE TABLE extra (x);")), BackupError::Kind::UnsupportedPayload},
      {"a virtual table", wrap(crafted("virtual.sqlite", "CREATE VIRTUAL TABLE v USING fts5(x);")),
       BackupError::Kind::UnsupportedPayload},
      {"a check with a function",
       wrap(crafted("check.sqlite",
                    "PRAGMA writable_schema = ON; UPDATE sqlite_master SET sql = substr(sql, 1, length(sql) - 1) || "
                    "', CHECK (length(hex(randomblob(4))) > 0))' WHERE name = 'client';")),
       BackupError::Kind::UnsupportedPayload},
      {"a new column", wrap(crafted("column.sqlite", "ALTER TABLE client ADD COLUMN extra TEXT;")),
       BackupError::Kind::UnsupportedPayload},
  };
  const std::string before = store_bytes();
  for (const auto& c : cases) {
    auto restored = backup::restore_backup(store(), c.file, std::nullopt, at(12, 0));
    ASSERT_NE(failure(restored), nullptr) << c.name << (restored ? "" : " " + restored.error().message());
    EXPECT_EQ(failure(restored)->kind, c.kind) << c.name;
    EXPECT_EQ(store_bytes(), before) << c.name;
    EXPECT_TRUE(work_folders().empty()) << c.name;
  }
  EXPECT_FALSE(fs::exists(dir_.path() / "recovery"));
  exec("INSERT INTO client (id, name) VALUES ('still', 'Still writable')");
}

TEST_F(BackupRestore, ANewerMigrationIsRefusedAndAnOlderBackupIsMigrated) {
  const fs::path newer = wrap(crafted("newer.sqlite", "INSERT INTO grdb_migrations VALUES ('v6_future');"));
  auto refused = backup::restore_backup(store(), newer, std::nullopt, at(12, 0));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind(), StoreError::Kind::NewerStore);
  EXPECT_EQ(refused.error().text(), "v6_future");

  // A database of the first four migrations, as a version before the fifth wrote it.
  const fs::path old = dir_.path() / "old.sqlite";
  std::string sql = "CREATE TABLE IF NOT EXISTS grdb_migrations (identifier TEXT NOT NULL PRIMARY KEY);";
  for (std::size_t i = 0; i < 4; ++i) {
    sql += std::string(migrations::MIGRATIONS[i].sql) + ";INSERT INTO grdb_migrations VALUES ('" +
           std::string(migrations::MIGRATIONS[i].identifier) + "');";
  }
  sql += "INSERT INTO client (id, name) VALUES ('old', 'Old');";
  ASSERT_EQ(tavo_core::child_process::run({"sqlite3", old.string(), sql})->exit_code, 0);
  auto restored = backup::restore_backup(store(), wrap(old), std::nullopt, at(12, 0));
  ASSERT_TRUE(restored) << restored.error().message();
  EXPECT_EQ(query_int("SELECT COUNT(*) FROM grdb_migrations"), static_cast<std::int64_t>(migrations::MIGRATIONS.size()));
  EXPECT_EQ(query_text("SELECT name FROM client"), "Old");
}

TEST_F(BackupRestore, WithoutAStoreFileNoRecoveryCopyIsMade) {
  const fs::path file = backup("one.tavobackup");
  store().lock_connection()->exec("PRAGMA wal_checkpoint(TRUNCATE)").value();
  for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(store_path().string() + suffix);
  auto restored = backup::restore_backup(store(), file, std::nullopt, at(12, 0));
  ASSERT_TRUE(restored) << restored.error().message();
  EXPECT_FALSE(restored->recovery_path);
  EXPECT_EQ(query_int("SELECT COUNT(*) FROM time_entry"), 1);
}

TEST_F(BackupRestore, AFailedCopyPutsTheOldStateBack) {
  exec("INSERT INTO client (id, name) VALUES ('kept', 'Kept')");
  // A folder flushes like a file but cannot be renamed over one: the swap fails after the
  // recovery copy was made.
  const fs::path folder = dir_.path() / "folder.sqlite";
  fs::create_directories(folder / "inside");
  auto swapped = backup::swap_store_file(store(), folder);
  ASSERT_FALSE(swapped);
  EXPECT_EQ(swapped.error().backup()->text,
            "Wiederherstellung fehlgeschlagen — vorheriger Stand zurückgespielt: Not a directory");
  EXPECT_EQ(query_int("SELECT COUNT(*) FROM client WHERE id = 'kept'"), 1);
  exec("INSERT INTO client (id, name) VALUES ('writable', 'Writable')");
}

// A recovery copy larger than the process may write fails midway in a child that swaps
// under that limit; the store file the sqlite3 tool reads afterwards is the old one, and no
// temporary is left beside it or the recovery copy.
TEST_F(BackupRestore, ACopyThatFailsMidwayLeavesTheOldFile) {
  exec("INSERT INTO client (id, name) VALUES ('kept', 'Kept')");
  store().lock_connection()->exec("PRAGMA wal_checkpoint(TRUNCATE)").value();
  const fs::path replacement = crafted("replacement.sqlite", "DELETE FROM client;");
  const auto limit = static_cast<rlim_t>(fs::file_size(store_path()) / 2);
  const auto swap_under_the_limit = [&] {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit cap{limit, limit};
    setrlimit(RLIMIT_FSIZE, &cap);
    auto swapped = backup::swap_store_file(store(), replacement);
    std::fprintf(stderr, "[%s]\n", swapped ? "swapped" : swapped.error().backup()->text.c_str());
    std::_Exit(0);
  };
  EXPECT_EXIT(swap_under_the_limit(), ::testing::ExitedWithCode(0),
              "\\[Recovery-Sicherung fehlgeschlagen: File too large\\]");
  auto read = tavo_core::child_process::run(
      {"sqlite3", "-readonly", store_path().string(), "SELECT COUNT(*) FROM client WHERE id = 'kept'; PRAGMA quick_check;"});
  ASSERT_TRUE(read);
  EXPECT_EQ(read->output, "1\nok\n");
  for (const auto& folder : {dir_.path(), dir_.path() / "recovery"}) {
    for (const auto& item : fs::directory_iterator(folder)) {
      const std::string name = item.path().filename().string();
      EXPECT_FALSE(name.starts_with(".tavo.sqlite") || name.starts_with(".pre-restore-recovery")) << item.path();
    }
  }
}

TEST_F(BackupRestore, AReplacementThatWillNotOpenLeavesTheOldDataWritable) {
  const fs::path broken = dir_.path() / "broken.sqlite";
  const std::string good = *tavo_core::file_io::read_file(store_path());
  ASSERT_TRUE(tavo_core::file_io::write_atomically(broken, good.substr(0, 100) + std::string(4096, '\x7f')));
  tavo_core::log::Capture capture;
  auto swapped = backup::swap_store_file(store(), broken);
  ASSERT_FALSE(swapped);
  EXPECT_TRUE(swapped.error().backup()->text.starts_with(
      "Wiederherstellung fehlgeschlagen — vorheriger Stand zurückgespielt: "))
      << swapped.error().message();
  EXPECT_TRUE(capture.contains(tavo_core::log::Level::error, "tavo_storage::backup",
                               "tavo-storage restore: reopening the store failed"));
  EXPECT_EQ(query_int("SELECT COUNT(*) FROM time_entry"), 1);
  exec("INSERT INTO client (id, name) VALUES ('writable', 'Writable')");
  EXPECT_EQ(query_int("SELECT COUNT(*) FROM client"), 2);
}

// The store refuses every operation, backups among them, with the restore's failure text
// instead of taking writes into memory or copying an empty database.
void expect_refused_until_restart(Store& store, const fs::path& folder, const std::string& text) {
  const auto refused_with_text = [&](const StoreError& error, std::string_view what) {
    ASSERT_NE(error.sqlite_error(), nullptr) << what << ": " << error.message();
    EXPECT_EQ(error.sqlite_error()->message, text) << what;
    EXPECT_EQ(error.message(), "database error: " + text) << what;
  };
  refused_with_text(store.lock_connection()->exec("INSERT INTO client (id, name) VALUES ('lost', 'Lost')").error(),
                    "a statement");
  refused_with_text(store.list_clients().error(), "a read");
  refused_with_text(store.set_entry_ignored("e1", true, at(12, 0)).error(),
                    "a write");
  refused_with_text(store.checkpoint().error(), "the checkpoint");
  refused_with_text(backup::snapshot_database(store, folder / "empty.sqlite").error(), "a snapshot");
  auto backed_up = backup::create_backup(store, folder / "empty.tavobackup", std::nullopt, "0.19.2", at(12, 0));
  ASSERT_FALSE(backed_up);
  refused_with_text(backed_up.error(), "a backup");
  EXPECT_FALSE(fs::exists(folder / "empty.tavobackup"));
}

// The old data was written by a newer version since it was opened, so it will not reopen
// after a replacement that will not open either; the text names the recovery copy and why the
// old data did not come back.
TEST_F(BackupRestore, WhenNeitherTheReplacementNorTheOldDataOpensTheStoreRefusesEverything) {
  exec("INSERT INTO grdb_migrations VALUES ('v6_future')");
  const fs::path broken = dir_.path() / "broken.sqlite";
  const std::string good = store_bytes();
  ASSERT_TRUE(tavo_core::file_io::write_atomically(broken, good.substr(0, 100) + std::string(4096, '\x7f')));
  tavo_core::log::Capture capture;
  auto swapped = backup::swap_store_file(store(), broken);
  ASSERT_FALSE(swapped);
  const std::string recovery = (dir_.path() / "recovery" / "pre-restore-recovery.sqlite").string();
  const std::string text =
      "Wiederherstellung fehlgeschlagen — vorheriger Stand konnte nicht zurückgespielt werden (Sicherung: " + recovery +
      "): the data store was written by a newer Tavo (migration v6_future) — update Tavo to open it";
  ASSERT_NE(swapped.error().backup(), nullptr) << swapped.error().message();
  EXPECT_EQ(swapped.error().backup()->text, text);
  EXPECT_TRUE(capture.contains(tavo_core::log::Level::error, "tavo_storage::backup",
                               "tavo-storage restore: reopening the store failed"));
  EXPECT_TRUE(capture.contains(tavo_core::log::Level::error, "tavo_storage::backup",
                               "tavo-storage restore: reopening the previous store failed: the data store was written "
                               "by a newer Tavo (migration v6_future)"));
  expect_refused_until_restart(store(), dir_.path(), text);
  EXPECT_TRUE(fs::exists(recovery));
}

// Without a store file there is no recovery copy to name: the reopen error itself is the text.
TEST_F(BackupRestore, AReplacementThatWillNotOpenWithoutAStoreFileRefusesWithTheReopenError) {
  const fs::path broken = dir_.path() / "broken.sqlite";
  const std::string good = store_bytes();
  ASSERT_TRUE(tavo_core::file_io::write_atomically(broken, good.substr(0, 100) + std::string(4096, '\x7f')));
  ASSERT_TRUE(store().checkpoint());
  for (const std::string suffix : {"", "-wal", "-shm"}) fs::remove(store_path().string() + suffix);
  auto swapped = backup::swap_store_file(store(), broken);
  ASSERT_FALSE(swapped);
  ASSERT_NE(swapped.error().sqlite_error(), nullptr) << swapped.error().message();
  EXPECT_EQ(swapped.error().sqlite_error()->message, "database disk image is malformed");
  EXPECT_FALSE(fs::exists(dir_.path() / "recovery" / "pre-restore-recovery.sqlite"));
  expect_refused_until_restart(store(), dir_.path(), "database disk image is malformed");
}

TEST_F(BackupRestore, ABlockedRecoveryFolderStopsTheSwapWithTheDataUnchanged) {
  const fs::path file = backup("one.tavobackup");
  exec("INSERT INTO client (id, name) VALUES ('live', 'Live')");
  ASSERT_TRUE(tavo_core::file_io::write_atomically(dir_.path() / "recovery", "a file in the way"));
  auto restored = backup::restore_backup(store(), file, std::nullopt, at(12, 0));
  ASSERT_NE(failure(restored), nullptr);
  EXPECT_EQ(failure(restored)->kind, BackupError::Kind::IoFailed);
  EXPECT_EQ(query_int("SELECT COUNT(*) FROM client WHERE id = 'live'"), 1);
  exec("INSERT INTO client (id, name) VALUES ('writable', 'Writable')");
}

TEST_F(BackupRestore, AMacosBackupIsConverted) {
  const fs::path source = dir_.path() / "macos.sqlite";
  testing::GeneratedStore spec{.model = backup::coredata::CoreDataModel::V7};
  spec.extra_sql = "INSERT INTO ZCLIENT (Z_PK, ZID, ZNAME) VALUES (1, 'M-1', 'From the Mac');"
                   "INSERT INTO ZTIMEENTRY (Z_PK, ZID, ZCLIENT, ZSTARTTIME, ZISRUNNING) VALUES (1, 'ME-1', 1, 0, 1);"
                   "INSERT INTO ZWEBHOOKCONFIG (Z_PK, ZID, ZNAME, ZSECRET) VALUES (1, 'W-1', 'Hook', 'legacy-secret');";
  testing::build_core_data_store(source, spec);
  tavo_core::log::Capture capture;
  auto restored = backup::restore_backup(store(), wrap(source, "7"), std::nullopt, at(12, 0));
  ASSERT_TRUE(restored) << restored.error().message();
  EXPECT_TRUE(restored->macos);
  ASSERT_TRUE(restored->macos_report);
  EXPECT_EQ(restored->macos_report->clients, 1u);
  EXPECT_EQ(restored->macos_report->legacy_webhook_secrets.size(), 1u);
  EXPECT_EQ(query_text("SELECT name FROM client"), "From the Mac");
  ASSERT_TRUE(restored->running);
  EXPECT_EQ(restored->running->fresh.size() + restored->running->stale.size(), 1u);
  EXPECT_TRUE(capture.contains(tavo_core::log::Level::info, "tavo_storage::backup",
                               "tavo-storage: macOS backup converted (1 clients, 0 projects, 1 entries)"));
  for (const auto& record : capture.records()) EXPECT_EQ(record.message.find("legacy-secret"), std::string::npos);
  EXPECT_TRUE(work_folders().empty());
}

}  // namespace
}  // namespace tavo_storage
