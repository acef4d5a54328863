#include <gtest/gtest.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include <string>

#include "backup_fakes.hpp"
#include "store_writes_support.hpp"
#include "tavo_core/log.hpp"
#include "tavo_storage/backup/summary_json.hpp"
#include "tavo_storage/backup/support.hpp"

namespace tavo_storage {
namespace {

namespace fs = std::filesystem;
using testing::at;

class BackupSupport : public testing::StoreFixture {};

TEST_F(BackupSupport, SummaryOfAnEmptyStore) {
  auto summary = backup::backup_summary(store(), "0.19.2", at(9, 26, 53, 250'000'000));
  ASSERT_TRUE(summary) << summary.error().message();
  EXPECT_EQ(summary->entries, 0);
  nlohmann::ordered_json j = *summary;
  EXPECT_EQ(j.dump(),
            R"({"clients":0,"projects":0,"entries":0,"createdAt":"2025-03-07T09:26:53Z","appVersion":"0.19.2","modelVersion":"tavo-sqlite-1"})");
  auto back = backup::parse_backup_summary(nlohmann::json::parse(j.dump()));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->created_at, at(9, 26, 53));
}

TEST_F(BackupSupport, BoundsPassOverEntriesWithoutAReadableStart) {
  exec("INSERT INTO time_entry (id, entry_description, start_time, is_running) VALUES "
       "('none', 'x', NULL, 0), ('junk', 'x', 'yesterday', 0), "
       "('a', 'x', '2025-03-07 09:00:00.000', 0), ('b', 'x', '2025-03-08 10:00:00.000', 0)");
  auto summary = backup::backup_summary(store(), "1", at(12, 0));
  ASSERT_TRUE(summary);
  EXPECT_EQ(summary->entries, 4);
  EXPECT_EQ(summary->earliest, at(9, 0));
  EXPECT_EQ(summary->latest, testing::utc(2025, 3, 8, 10, 0));
  nlohmann::ordered_json j = *summary;
  EXPECT_EQ(j["earliest"], "2025-03-07T09:00:00Z");
}

TEST_F(BackupSupport, ASummaryTimeOutsideFourDigitYearsIsNoTimeAndEverySummaryReadsBack) {
  // Found by fuzzing: 23:59:59 at -01:00 on the last day of 9999 is 00:59:59 UTC in 10000,
  // which the writer can only put as "+10000-01-01T00:59:59Z".
  struct Case {
    const char* key;
    const char* time;
    bool readable;
  };
  const Case cases[] = {
      {"createdAt", "9999-12-31T23:59:59-01:00", false},
      {"earliest", "9999-12-31T23:59:59-01:00", false},
      {"latest", "0000-01-01T00:30:00+01:00", false},
      {"createdAt", "9999-12-31T22:59:59-01:00", true},
      {"latest", "0000-01-01T00:30:00Z", true},
  };
  for (const auto& c : cases) {
    nlohmann::json j = {{"clients", 0}, {"projects", 0}, {"entries", 0}, {"createdAt", "2025-03-07T09:26:53Z"},
                        {"appVersion", "1"}, {"modelVersion", "m"}};
    j[c.key] = c.time;
    auto read = backup::parse_backup_summary(j);
    ASSERT_EQ(read.has_value(), c.readable) << c.key << " " << c.time;
    if (!read) {
      EXPECT_EQ(read.error(), std::string("summary: ") + c.key + " is no date-time");
      continue;
    }
    nlohmann::ordered_json written = *read;
    EXPECT_TRUE(backup::parse_backup_summary(nlohmann::json::parse(written.dump()))) << written.dump();
  }

  // A stored start the header could not carry is passed over like an unreadable one.
  exec("INSERT INTO time_entry (id, entry_description, start_time, is_running) VALUES "
       "('late', 'x', '9999-12-31T23:59:59-01:00', 0), ('a', 'x', '2025-03-07 09:00:00.000', 0)");
  auto summary = backup::backup_summary(store(), "1", at(12, 0));
  ASSERT_TRUE(summary);
  EXPECT_EQ(summary->latest, at(9, 0));
  nlohmann::ordered_json j = *summary;
  EXPECT_TRUE(backup::parse_backup_summary(nlohmann::json::parse(j.dump()))) << j.dump();
}

TEST_F(BackupSupport, TheSnapshotIsOneSelfContainedFile) {
  exec("INSERT INTO client (id, name) VALUES ('acme', 'Acme')");
  const fs::path target = dir_.path() / "copy.sqlite";
  ASSERT_TRUE(tavo_core::file_io::write_atomically(target, "old content"));
  ASSERT_TRUE(backup::snapshot_database(store(), target));
  EXPECT_FALSE(fs::exists(dir_.path() / "copy.sqlite-wal"));
  auto copy = zarvo_graph::sqlite::Connection::open(target, zarvo_graph::sqlite::Connection::Mode::read_only);
  ASSERT_TRUE(copy);
  EXPECT_EQ(**copy->query_text("SELECT name FROM client"), "Acme");
  EXPECT_EQ(**copy->query_text("PRAGMA journal_mode"), "delete");

  backup::StoreSnapshotter snapshotter;
  auto reset = store().reset_all_entries(at(12, 0), snapshotter);
  ASSERT_TRUE(reset) << reset.error().message();
  ASSERT_TRUE(reset->copy);
  EXPECT_TRUE(fs::exists(*reset->copy));
}

TEST(BackupModelCheck, MessagesInOrder) {
  backup::coredata::CoreDataProbe none;
  EXPECT_TRUE(backup::check_backup_model(none));

  backup::coredata::CoreDataProbe quiet;
  quiet.unknown_tables = {{"ZEMPTY", 0}};
  quiet.unknown_columns = {{"ZCLIENT", "ZNULLS", 0}};
  EXPECT_TRUE(backup::check_backup_model(quiet));

  backup::coredata::CoreDataProbe f;
  const std::string seventy(70, 'M');
  f.claimed_text = seventy;
  f.newer_than_claimed = {"ZACTIVITYSAMPLE"};
  for (int i = 0; i < 14; ++i) f.unknown_tables.push_back({"T" + std::to_string(i), 1});
  auto refused = backup::check_backup_model(f);
  ASSERT_FALSE(refused);
  ASSERT_NE(refused.error().backup(), nullptr);
  EXPECT_EQ(refused.error().backup()->kind, BackupError::Kind::UnknownCoreDataModel);
  EXPECT_EQ(refused.error().backup()->text,
            "das Backup nennt das Datenmodell „" + std::string(60, 'M') + "…“, das diese Version nicht kennt; " +
                "die Struktur gehört zu einem neueren Modell als „" + seventy + "“ im Backup-Kopf: ZACTIVITYSAMPLE; " +
                "unbekannte Tabellen mit Daten: T0 (1 Zeilen), T1 (1 Zeilen), T2 (1 Zeilen), T3 (1 Zeilen), T4 (1 "
                "Zeilen), T5 (1 Zeilen), T6 (1 Zeilen), T7 (1 Zeilen), T8 (1 Zeilen), T9 (1 Zeilen), … (+4)");

  backup::coredata::CoreDataProbe rest;
  rest.missing_first_model_tables = {"ZPROJECT"};
  rest.tables_without_pk = {"ZCLIENT"};
  rest.unknown_columns = {{"ZCLIENT", "ZEXTRA", 3}};
  auto second = backup::check_backup_model(rest);
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().backup()->text,
            "der Name „QuorvelLedgerSchema“ gilt nur zusammen mit den Tabellen des ersten Modells, es fehlen ZPROJECT; "
            "ohne Z_PK-Spalte: ZCLIENT; unbekannte Spalten mit Daten: ZCLIENT.ZEXTRA (3 Werte)");
}

class AutomaticBackup : public testing::StoreFixture {
 protected:
  fs::path folder() const { return dir_.path() / "backups"; }
  void touch(const std::string& name, int minutes_old) {
    const fs::path path = folder() / name;
    ASSERT_TRUE(tavo_core::file_io::write_atomically(path, "x"));
    const auto when = fs::file_time_type::clock::now() - std::chrono::minutes(minutes_old);
    fs::last_write_time(path, when);
  }
};

// The automatic name of a backup written `day` days into June 2026.
std::string automatic_name(int day) { return fmt::format("Tavo-2026-06-{:02}-080000.tavobackup", day); }

TEST_F(AutomaticBackup, RotationKeepsTheNewestAutomaticBackups) {
  fs::create_directories(folder());
  for (int i = 0; i < 12; ++i) touch(automatic_name(1 + i), 100 - i);
  touch("notes.txt", 500);
  touch("Tavo-caps.TAVOBACKUP", 500);
  testing::CopyingWriter writer;
  const auto now = *tavo_core::Instant::from_civil(2026, 6, 24, 7, 5, 9);
  auto written = backup::create_automatic_backup(store(), folder(), std::nullopt, 10, "1", now, writer);
  ASSERT_TRUE(written) << written.error().message();
  EXPECT_EQ(*written, folder() / "Tavo-2026-06-24-090509.tavobackup");
  EXPECT_TRUE(fs::exists(*written));
  // The new file and the nine newest others stay.
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(fs::exists(folder() / automatic_name(1 + i))) << i;
  EXPECT_TRUE(fs::exists(folder() / automatic_name(4)));
  EXPECT_TRUE(fs::exists(folder() / "notes.txt"));
  EXPECT_TRUE(fs::exists(folder() / "Tavo-caps.TAVOBACKUP"));
}

TEST_F(AutomaticBackup, OnlyAutomaticNamesAreCountedAndTheNewFileIsKept) {
  fs::create_directories(folder());
  for (int i = 0; i < 6; ++i) touch(automatic_name(1 + i), 100 - i);
  touch("Archiv.tavobackup", 1);  // a manual backup saved here
  touch("Tavo-2026-06-01-080000 Kopie.tavobackup", 500);
  touch("Tavo-2026-06-01-080000.TAVOBACKUP", 500);
  testing::CopyingWriter writer;
  const auto now = *tavo_core::Instant::from_civil(2026, 6, 24, 7, 5, 9);
  auto written = backup::create_automatic_backup(store(), folder(), std::nullopt, 5, "1", now, writer);
  ASSERT_TRUE(written);
  std::vector<std::string> names;
  for (const auto& item : fs::directory_iterator(folder())) names.push_back(item.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Archiv.tavobackup", "Tavo-2026-06-01-080000 Kopie.tavobackup",
                                             "Tavo-2026-06-01-080000.TAVOBACKUP", automatic_name(3), automatic_name(4),
                                             automatic_name(5), automatic_name(6), "Tavo-2026-06-24-090509.tavobackup"}));

  // After a clock set back the new file is the oldest; it stays all the same.
  for (int i = 0; i < 6; ++i) touch(automatic_name(10 + i), -100 - i);
  const auto earlier = *tavo_core::Instant::from_civil(2026, 6, 2, 7, 0, 0);
  auto again = backup::create_automatic_backup(store(), folder(), std::nullopt, 2, "1", earlier, writer);
  ASSERT_TRUE(again);
  EXPECT_TRUE(fs::exists(*again));
  std::size_t automatic = 0;
  for (const auto& item : fs::directory_iterator(folder())) {
    const std::string name = item.path().filename().string();
    if (name.ends_with("0.tavobackup") || name.ends_with("9.tavobackup")) ++automatic;
  }
  EXPECT_EQ(automatic, 2u);
  EXPECT_TRUE(fs::exists(folder() / "Archiv.tavobackup"));

  // A count below 1 deletes nothing.
  for (const int keep : {0, -1}) {
    std::size_t before = std::distance(fs::directory_iterator(folder()), fs::directory_iterator());
    ASSERT_TRUE(backup::create_automatic_backup(store(), folder(), std::nullopt, keep, "1", *now.plus_seconds(keep + 5), writer));
    EXPECT_EQ(static_cast<std::size_t>(std::distance(fs::directory_iterator(folder()), fs::directory_iterator())), before + 1);
  }
}

TEST_F(AutomaticBackup, AFailedRotationStillReportsTheWrittenBackup) {
  fs::create_directories(folder());
  testing::CopyingWriter writer;
  // The folder turns into a file right after the backup was written, so it cannot be listed.
  writer.after_write = [&] {
    fs::rename(folder(), dir_.path() / "moved");
    ASSERT_TRUE(tavo_core::file_io::write_atomically(folder(), "not a folder"));
  };
  tavo_core::log::Capture capture;
  auto written = backup::create_automatic_backup(store(), folder(), std::nullopt, 10, "1", at(9, 0), writer);
  ASSERT_TRUE(written) << written.error().message();
  EXPECT_EQ(writer.written, 1);
  EXPECT_TRUE(fs::exists(dir_.path() / "moved" / written->filename()));
  EXPECT_TRUE(capture.contains(tavo_core::log::Level::warn, "tavo_storage::backup", "not rotated"));

  auto failing = backup::create_automatic_backup(store(), dir_.path() / "missing", std::nullopt, 10, "1", at(9, 0),
                                                 writer);
  EXPECT_FALSE(failing);  // the writer's own failure is returned unchanged
}

}  // namespace
}  // namespace tavo_storage
