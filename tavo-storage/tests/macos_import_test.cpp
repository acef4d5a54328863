#include <gtest/gtest.h>

#include <string>

#include "coredata_generator.hpp"
#include "migrations.hpp"
#include "tavo_core/time.hpp"
#include "tavo_storage/backup/macos/import.hpp"
#include "tavo_testing/temp_dir.hpp"
#include "zarvo_graph/sqlite.hpp"

namespace tavo_storage {
namespace {

namespace fs = std::filesystem;
namespace macos = backup::macos;
namespace sqlite = zarvo_graph::sqlite;
using backup::coredata::CoreDataModel;
using testing::GeneratedStore;

class MacosImport : public ::testing::Test {
 protected:
  void SetUp() override {
    auto destination = sqlite::Connection::open(dir_.path() / "converted.sqlite");
    ASSERT_TRUE(destination);
    destination_.emplace(std::move(*destination));
    ASSERT_TRUE(migrations::run_migrations(*destination_));
  }
  // Imports a generated store inside a transaction that commits on success.
  StoreResult<macos::MacosImportReport> import(const GeneratedStore& spec,
                                               const std::optional<backup::BackupSummary>& summary = std::nullopt) {
    const fs::path source_path = dir_.path() / "incoming.sqlite";
    std::error_code ignored;
    fs::remove(source_path, ignored);
    testing::build_core_data_store(source_path, spec);
    auto source = sqlite::Connection::open(source_path, sqlite::Connection::Mode::read_only);
    EXPECT_TRUE(source);
    EXPECT_TRUE(destination_->exec("BEGIN DEFERRED"));
    auto report = macos::import_macos_store(*source, *destination_, summary);
    EXPECT_TRUE(destination_->exec(report ? "COMMIT" : "ROLLBACK"));
    return report;
  }
  std::string text(const std::string& sql) {
    auto value = destination_->query_text(sql);
    EXPECT_TRUE(value) << sql;
    return value && *value ? **value : std::string("<null>");
  }
  std::int64_t number(const std::string& sql) {
    auto value = destination_->query_int64(sql);
    EXPECT_TRUE(value) << sql;
    return value && *value ? **value : -1;
  }
  static backup::BackupSummary summary_of(std::int64_t clients, std::int64_t projects, std::int64_t entries,
                                          std::string model) {
    backup::BackupSummary s;
    s.clients = clients;
    s.projects = projects;
    s.entries = entries;
    s.model_version = std::move(model);
    return s;
  }
  tavo_testing::TempDir dir_;
  std::optional<sqlite::Connection> destination_;
};

TEST_F(MacosImport, AStoreOfTheFirstModelsImportsWhatItHas) {
  GeneratedStore spec{.model = CoreDataModel::V3};
  spec.extra_sql =
      "INSERT INTO ZCLIENT (Z_PK, ZID, ZNAME, ZROUNDINGMODE, ZHOURLYRATE, ZCREATEDAT) VALUES "
      "(1, 'ABC', 'Acme', 'Nearest', 80, 0), (2, 'abc', 'Beta', '', NULL, 0.0005), (3, 'C-3', 'Gamma', 'up', 1, 252423993600);"
      "INSERT INTO ZPROJECT (Z_PK, ZID, ZNAME, ZCLIENT, ZROUNDINGMODE) VALUES (1, 'ABC', 'Web', 1, 'Nearest'), (2, 'P-2', 'Lost', 99, NULL);"
      "INSERT INTO ZTIMEENTRY (Z_PK, ZID, ZCLIENT, ZPROJECT, ZSTARTTIME, ZDURATION, ZISRUNNING) VALUES "
      "(1, 'ABC', 1, 1, 0, 30, 1), (2, NULL, 42, 43, 60, 3000000000, 0);";
  auto report = import(spec);
  ASSERT_TRUE(report) << report.error().message();
  EXPECT_EQ(report->clients, 3u);
  EXPECT_EQ(report->projects, 2u);
  EXPECT_EQ(report->entries, 2u);
  EXPECT_EQ(report->webhooks + report->deliveries + report->activity_samples, 0u);

  // Each table has its own ids; the second "abc" among clients gets a fresh one.
  EXPECT_EQ(number("SELECT COUNT(*) FROM client WHERE id = 'ABC'"), 1);
  const std::string beta = text("SELECT id FROM client WHERE name = 'Beta'");
  EXPECT_EQ(beta.size(), 36u);
  EXPECT_EQ(beta, text("SELECT lower(id) FROM client WHERE name = 'Beta'"));
  EXPECT_EQ(text("SELECT id FROM project WHERE name = 'Web'"), "ABC");
  EXPECT_EQ(number("SELECT COUNT(*) FROM time_entry WHERE id = 'ABC'"), 1);
  EXPECT_EQ(report->reassigned.clients, 1u);
  EXPECT_EQ(report->reassigned.entries, 1u);
  EXPECT_EQ(report->reassigned_ids, 2u);

  // Dates: 0 and half a millisecond, one beyond the last day.
  EXPECT_EQ(text("SELECT created_at FROM client WHERE id = 'ABC'"), "2001-01-01 00:00:00.000");
  EXPECT_EQ(text("SELECT created_at FROM client WHERE name = 'Beta'"), "2001-01-01 00:00:00.001");
  EXPECT_EQ(text("SELECT created_at FROM client WHERE name = 'Gamma'"), "<null>");

  // Rounding modes are exact; an empty text counts nothing.
  EXPECT_EQ(text("SELECT rounding_mode FROM client WHERE id = 'ABC'"), "<null>");
  EXPECT_EQ(text("SELECT rounding_mode FROM client WHERE name = 'Gamma'"), "up");
  EXPECT_EQ(report->lossy_values,
            (std::vector<macos::LossyColumn>{{"ZCLIENT", "ZCREATEDAT", 1},
                                             {"ZCLIENT", "ZROUNDINGMODE", 1},
                                             {"ZPROJECT", "ZROUNDINGMODE", 1},
                                             {"ZTIMEENTRY", "ZDURATION", 1}}));
  EXPECT_EQ(number("SELECT duration FROM time_entry WHERE id <> 'ABC'"), 2147483647);

  // References: a project to a missing client, an entry to a missing client and project.
  EXPECT_EQ(text("SELECT client_id FROM project WHERE id = 'ABC'"), "ABC");
  EXPECT_EQ(text("SELECT client_id FROM project WHERE id = 'P-2'"), "<null>");
  ASSERT_EQ(report->dangling_refs.size(), 3u);
  EXPECT_EQ(report->dangling_refs[0], (macos::DanglingRef{"P-2", "project", "client", 99}));
  const std::string second = text("SELECT id FROM time_entry WHERE id <> 'ABC'");
  EXPECT_EQ(report->dangling_refs[1], (macos::DanglingRef{second, "timeEntry", "client", 42}));
  EXPECT_EQ(report->dangling_refs[2], (macos::DanglingRef{second, "timeEntry", "project", 43}));
  EXPECT_EQ(report->running_entries, 1u);
  EXPECT_EQ(number("SELECT is_running FROM time_entry WHERE id = 'ABC'"), 1);
  EXPECT_EQ(report->claimed_model, std::nullopt);
  EXPECT_EQ(report->detected_model, CoreDataModel::V3);
  EXPECT_TRUE(report->needs_attention());
}

TEST_F(MacosImport, WebhooksDeliveriesAndSamples) {
  GeneratedStore spec{.model = CoreDataModel::V7};
  spec.extra_sql =
      "INSERT INTO ZWEBHOOKCONFIG (Z_PK, ZID, ZNAME, ZURL, ZSECRET, ZTIMEOUT) VALUES "
      "(1, 'W-1', 'One', 'https://a.example', 'whsec-legacy', NULL), (2, 'W-2', 'Two', 'https://b.example', '', 3000000000);"
      "INSERT INTO ZWEBHOOKDELIVERY (Z_PK, ZID, ZWEBHOOK, ZSTATUS) VALUES (1, 'D-1', 1, 'retrying'), (2, 'D-2', 2, 'pending'), "
      "(3, 'D-3', 2, 'Delivered');"
      "INSERT INTO ZACTIVITYSAMPLE (Z_PK, ZAPPBUNDLEID, ZAPPNAME, ZTIMESTAMP) VALUES (1, 'com.example', 'Example', 60);";
  auto report = import(spec, summary_of(0, 0, 0, "7"));
  ASSERT_TRUE(report) << report.error().message();
  EXPECT_EQ(report->webhooks, 2u);
  EXPECT_EQ(report->deliveries, 3u);
  EXPECT_EQ(report->activity_samples, 1u);
  EXPECT_EQ(report->open_deliveries, 2u);
  EXPECT_EQ(number("SELECT retry_attempts FROM webhook_config WHERE id = 'W-1'"), 3);
  EXPECT_EQ(number("SELECT timeout FROM webhook_config WHERE id = 'W-1'"), 30000);
  EXPECT_EQ(number("SELECT timeout FROM webhook_config WHERE id = 'W-2'"), 2147483647);
  EXPECT_EQ(text("SELECT status FROM webhook_delivery WHERE id = 'D-1'"), "retrying");
  EXPECT_EQ(text("SELECT status FROM webhook_delivery WHERE id = 'D-3'"), "<null>");
  EXPECT_EQ(text("SELECT webhook_id FROM webhook_delivery WHERE id = 'D-2'"), "W-2");
  EXPECT_EQ(text("SELECT timestamp FROM activity_sample"), "2001-01-01 00:01:00.000");
  EXPECT_EQ(text("SELECT window_title FROM activity_sample"), "<null>");
  ASSERT_EQ(report->legacy_webhook_secrets.size(), 1u);
  EXPECT_EQ(report->legacy_webhook_secrets[0].webhook_id, "W-1");
  EXPECT_EQ(report->legacy_webhook_secrets[0].secret, "whsec-legacy");
  // No column of the app store holds the secret.
  auto dump = tavo_core::child_process::run({"sqlite3", (dir_.path() / "converted.sqlite").string(), ".dump"});
  ASSERT_TRUE(dump && dump->exit_code == 0);
  EXPECT_EQ(dump->output.find("whsec-legacy"), std::string::npos);
  EXPECT_EQ(report->claimed_model, CoreDataModel::V7);
}

TEST_F(MacosImport, ASummaryThatDoesNotMatchIsOnlyReported) {
  GeneratedStore spec{.model = CoreDataModel::V2};
  for (int i = 1; i <= 9; ++i) spec.extra_sql += "INSERT INTO ZTIMEENTRY (Z_PK, ZID) VALUES (" + std::to_string(i) + ", 'E" + std::to_string(i) + "');";
  auto report = import(spec, summary_of(0, 0, 10, "2"));
  ASSERT_TRUE(report) << report.error().message();
  ASSERT_TRUE(report->summary_check);
  EXPECT_EQ(backup::join_with_comma(*report->summary_check), "entries 10 \u2260 9");
  EXPECT_TRUE(report->needs_attention());
}

TEST_F(MacosImport, ARowCountThatDoesNotAddUpUndoesTheImport) {
  ASSERT_TRUE(destination_->exec("INSERT INTO client (id, name) VALUES ('pre', 'Pre-filled')"));
  GeneratedStore spec{.model = CoreDataModel::V1};
  spec.extra_sql = "INSERT INTO ZCLIENT (Z_PK, ZID, ZNAME) VALUES (1, 'C1', 'One'), (2, 'C2', 'Two');";
  auto report = import(spec);
  ASSERT_FALSE(report);
  ASSERT_NE(report.error().backup(), nullptr);
  EXPECT_EQ(report.error().backup()->text,
            "Abgleich nach dem Import fehlgeschlagen (clients 2 \u2260 3) — nichts wurde übernommen");
  EXPECT_EQ(number("SELECT COUNT(*) FROM client"), 1);
}

TEST_F(MacosImport, AModelRefusalWritesNothing) {
  GeneratedStore spec{.model = CoreDataModel::V1};
  spec.extra_sql = "INSERT INTO ZCLIENT (Z_PK, ZID) VALUES (1, 'C1'); CREATE TABLE ZINVOICE (Z_PK INTEGER); INSERT INTO ZINVOICE VALUES (1);";
  auto report = import(spec, summary_of(1, 0, 0, ""));
  ASSERT_FALSE(report);
  EXPECT_EQ(report.error().backup()->kind, BackupError::Kind::UnknownCoreDataModel);
  EXPECT_EQ(report.error().backup()->text, "unbekannte Tabellen mit Daten: ZINVOICE (1 Zeilen)");
  EXPECT_EQ(number("SELECT COUNT(*) FROM client"), 0);
}

TEST_F(MacosImport, AKeyThatIsNoIntegerEndsTheImport) {
  GeneratedStore spec{.model = CoreDataModel::V1};
  spec.extra_sql = "DROP TABLE ZCLIENT; CREATE TABLE ZCLIENT (Z_PK, Z_ENT INTEGER, Z_OPT INTEGER, ZID VARCHAR);"
                   "INSERT INTO ZCLIENT VALUES ('one', 1, 1, 'C1');";
  auto report = import(spec);
  ASSERT_FALSE(report);
  EXPECT_NE(report.error().message().find("Z_PK is not an integer"), std::string::npos) << report.error().message();
  EXPECT_EQ(number("SELECT COUNT(*) FROM client"), 0);
}

TEST_F(MacosImport, EntriesOfTheInternalClientAreNotBillable) {
  GeneratedStore spec{.model = CoreDataModel::V3};
  spec.extra_sql = "INSERT INTO ZCLIENT (Z_PK, ZID, ZNAME) VALUES (1, 'TAVO-INTERNAL', 'Internal');"
                   "INSERT INTO ZTIMEENTRY (Z_PK, ZID, ZCLIENT, ZBILLABLE) VALUES (1, 'E1', 1, 1);";
  auto report = import(spec);
  ASSERT_TRUE(report) << report.error().message();
  EXPECT_EQ(number("SELECT billable FROM time_entry WHERE id = 'E1'"), 0);
}

}  // namespace
}  // namespace tavo_storage
