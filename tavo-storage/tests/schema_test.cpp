// The schema a fresh store gets, read back with the sqlite3 command-line tool and compared with
// the table, index and reference lists the application relies on.

#include <sqlite3.h>
#include <stdio.h>

#include <array>
#include <string>

#include <gtest/gtest.h>

#include "test_support.hpp"
#include "migrations.hpp"

namespace tavo_storage {
namespace {

namespace sqlite = zarvo_graph::sqlite;
using testing::StoreFixture;

std::string sqlite3_cli(const std::filesystem::path& db, const std::string& sql) {
  const std::string command = "sqlite3 -batch -separator '|' '" + db.string() + "' \"" + sql + "\" 2>&1";
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return "<popen failed>";
  std::array<char, 4096> buffer{};
  while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe)) out.append(buffer.data(), n);
  ::pclose(pipe);
  return out;
}

constexpr const char* kColumns = R"(activity_sample|id|INTEGER|0||1
activity_sample|app_bundle_id|TEXT|0||0
activity_sample|app_name|TEXT|0||0
activity_sample|timestamp|DATETIME|0||0
activity_sample|window_title|TEXT|0||0
client|id|TEXT|1||1
client|name|TEXT|0||0
client|color|TEXT|0||0
client|currency_code|TEXT|0||0
client|hourly_rate|DOUBLE|1|0|0
client|is_active|BOOLEAN|1|1|0
client|zg_org_id|TEXT|0||0
client|rounding_increment_minutes|INTEGER|1|0|0
client|rounding_mode|TEXT|0||0
client|created_at|DATETIME|0||0
client|updated_at|DATETIME|0||0
dismissed_proposal|day|TEXT|1||1
dismissed_proposal|key|TEXT|1||2
dismissed_proposal|dismissed_at|DATETIME|0||0
grdb_migrations|identifier|TEXT|1||1
ignored_entry|entry_id|TEXT|1||1
ignored_entry|ignored_at|DATETIME|0||0
open_ai_review|entry_id|TEXT|1||1
open_ai_review|active_end|DATETIME|0||0
open_ai_review|active_minutes|INTEGER|1|0|0
open_ai_review|wallclock_minutes|INTEGER|1|0|0
open_ai_review|created_at|DATETIME|0||0
project|id|TEXT|1||1
project|client_id|TEXT|0||0
project|name|TEXT|0||0
project|project_description|TEXT|0||0
project|hourly_rate|DOUBLE|1|0|0
project|billable_default|BOOLEAN|1|1|0
project|is_active|BOOLEAN|1|1|0
project|zg_engagement_id|TEXT|0||0
project|rounding_increment_minutes|INTEGER|1|0|0
project|rounding_mode|TEXT|0||0
project|budget_type|TEXT|0||0
project|budget_amount|DOUBLE|1|0|0
project|budget_period|TEXT|0||0
project|created_at|DATETIME|0||0
project|updated_at|DATETIME|0||0
saved_filter|id|TEXT|1||1
saved_filter|name|TEXT|1||0
saved_filter|chip|TEXT|1|'all'|0
saved_filter|query|TEXT|1|''|0
saved_filter|client_id|TEXT|0||0
saved_filter|period|TEXT|1|'thisMonth'|0
saved_filter|created_at|DATETIME|0||0
saved_filter|updated_at|DATETIME|0||0
sqlite_sequence|name||0||0
sqlite_sequence|seq||0||0
time_entry|id|TEXT|1||1
time_entry|client_id|TEXT|0||0
time_entry|project_id|TEXT|0||0
time_entry|entry_description|TEXT|0||0
time_entry|notes|TEXT|0||0
time_entry|start_time|DATETIME|0||0
time_entry|end_time|DATETIME|0||0
time_entry|duration|INTEGER|1|0|0
time_entry|is_running|BOOLEAN|1|0|0
time_entry|is_manual|BOOLEAN|1|0|0
time_entry|billable|BOOLEAN|1|1|0
time_entry|zg_invoice_ref|TEXT|0||0
time_entry|frozen_earnings|DOUBLE|0||0
time_entry|last_heartbeat|DATETIME|0||0
time_entry|created_at|DATETIME|0||0
time_entry|updated_at|DATETIME|0||0
webhook_config|id|TEXT|1||1
webhook_config|name|TEXT|0||0
webhook_config|url|TEXT|0||0
webhook_config|events|TEXT|0||0
webhook_config|is_active|BOOLEAN|1|1|0
webhook_config|retry_attempts|INTEGER|1|3|0
webhook_config|timeout|INTEGER|1|30000|0
webhook_config|created_at|DATETIME|0||0
webhook_config|updated_at|DATETIME|0||0
webhook_delivery|id|TEXT|1||1
webhook_delivery|webhook_id|TEXT|0||0
webhook_delivery|event|TEXT|0||0
webhook_delivery|payload|TEXT|0||0
webhook_delivery|response_body|TEXT|0||0
webhook_delivery|response_code|INTEGER|0||0
webhook_delivery|status|TEXT|0||0
webhook_delivery|attempts|INTEGER|1|0|0
webhook_delivery|created_at|DATETIME|0||0
webhook_delivery|last_attempt_at|DATETIME|0||0
webhook_delivery|next_retry_at|DATETIME|0||0
)";

// Index name, table, column, collation; the automatic indexes of text keys show the keys'
// collation.
constexpr const char* kIndexes = R"(activity_sample_by_timestamp|activity_sample|timestamp|BINARY
sqlite_autoindex_client_1|client|id|NOCASE
sqlite_autoindex_dismissed_proposal_1|dismissed_proposal|day|BINARY
sqlite_autoindex_dismissed_proposal_1|dismissed_proposal|key|NOCASE
sqlite_autoindex_grdb_migrations_1|grdb_migrations|identifier|BINARY
sqlite_autoindex_ignored_entry_1|ignored_entry|entry_id|NOCASE
sqlite_autoindex_open_ai_review_1|open_ai_review|entry_id|NOCASE
project_on_client_id|project|client_id|NOCASE
sqlite_autoindex_project_1|project|id|NOCASE
sqlite_autoindex_saved_filter_1|saved_filter|id|NOCASE
sqlite_autoindex_time_entry_1|time_entry|id|NOCASE
time_entry_by_is_running|time_entry|is_running|BINARY
time_entry_by_start_time|time_entry|start_time|BINARY
time_entry_on_client_id|time_entry|client_id|NOCASE
time_entry_on_project_id|time_entry|project_id|NOCASE
time_entry_open_work|time_entry|start_time|BINARY
time_entry_open_work|time_entry|client_id|NOCASE
time_entry_open_work|time_entry|project_id|NOCASE
time_entry_open_work|time_entry|duration|BINARY
time_entry_open_work|time_entry|is_running|BINARY
time_entry_open_work|time_entry|billable|BINARY
time_entry_open_work|time_entry|zg_invoice_ref|BINARY
time_entry_open_work|time_entry|frozen_earnings|BINARY
time_entry_open_work|time_entry|id|NOCASE
sqlite_autoindex_webhook_config_1|webhook_config|id|BINARY
sqlite_autoindex_webhook_delivery_1|webhook_delivery|id|BINARY
webhook_delivery_by_status_next_retry|webhook_delivery|status|BINARY
webhook_delivery_by_status_next_retry|webhook_delivery|next_retry_at|BINARY
webhook_delivery_on_webhook_id|webhook_delivery|webhook_id|BINARY
)";

constexpr const char* kReferences = R"(ignored_entry|entry_id|time_entry|id|CASCADE
open_ai_review|entry_id|time_entry|id|CASCADE
project|client_id|client|id|CASCADE
time_entry|project_id|project|id|CASCADE
time_entry|client_id|client|id|CASCADE
webhook_delivery|webhook_id|webhook_config|id|CASCADE
)";

class SchemaTest : public StoreFixture {};

TEST_F(SchemaTest, FreshStoreHasTheFullSchemaAsSeenByTheCommandLineTool) {
  store();  // creates and migrates the file
  const auto db = store_path();
  EXPECT_EQ(sqlite3_cli(db, "SELECT identifier FROM grdb_migrations ORDER BY rowid"),
            "v1_schema\nv2_ignored_entries\nv3_saved_filters\nv4_day_review\nv5_activity_title\n");
  EXPECT_EQ(sqlite3_cli(db,
                        "SELECT m.name, p.name, p.type, p.\\\"notnull\\\", p.dflt_value, p.pk FROM sqlite_master m "
                        "JOIN pragma_table_info(m.name) p WHERE m.type = 'table' ORDER BY m.name, p.cid"),
            kColumns);
  EXPECT_EQ(sqlite3_cli(db,
                        "SELECT m.name, m.tbl_name, x.name, x.coll FROM sqlite_master m JOIN pragma_index_xinfo(m.name) x "
                        "WHERE m.type = 'index' AND x.key = 1 ORDER BY m.tbl_name, m.name, x.seqno"),
            kIndexes);
  EXPECT_EQ(sqlite3_cli(db,
                        "SELECT m.name, f.\\\"from\\\", f.\\\"table\\\", f.\\\"to\\\", f.on_delete FROM sqlite_master m "
                        "JOIN pragma_foreign_key_list(m.name) f WHERE m.type = 'table' ORDER BY m.name, f.id"),
            kReferences);
  EXPECT_EQ(sqlite3_cli(db, "PRAGMA journal_mode"), "wal\n");
}

TEST_F(SchemaTest, IdentifiersCompareIgnoringCaseWhereTheColumnsSaySo) {
  exec("INSERT INTO client (id, name) VALUES ('abc', 'A')");
  exec("INSERT INTO saved_filter (id, name, client_id) VALUES ('f', 'F', 'abc')");
  exec("INSERT INTO webhook_config (id) VALUES ('hook')");
  EXPECT_EQ(query_int("SELECT COUNT(*) FROM client WHERE id = 'ABC'"), 1);
  EXPECT_EQ(query_int("SELECT COUNT(*) FROM saved_filter WHERE client_id = 'ABC'"), 1);
  EXPECT_EQ(query_int("SELECT COUNT(*) FROM webhook_config WHERE id = 'HOOK'"), 0);
}

TEST_F(SchemaTest, DeletesCascadeWhileForeignKeysAreOn) {
  exec("INSERT INTO client (id) VALUES ('c')");
  exec("INSERT INTO project (id, client_id) VALUES ('p', 'c')");
  exec("INSERT INTO time_entry (id, client_id, project_id) VALUES ('e1', 'c', 'p'), ('e2', NULL, NULL)");
  exec("INSERT INTO ignored_entry (entry_id) VALUES ('e2')");
  exec("INSERT INTO open_ai_review (entry_id) VALUES ('e2')");
  exec("DELETE FROM time_entry WHERE id = 'e2'");
  EXPECT_EQ(query_int("SELECT COUNT(*) FROM ignored_entry"), 0);
  EXPECT_EQ(query_int("SELECT COUNT(*) FROM open_ai_review"), 0);
  exec("DELETE FROM client WHERE id = 'C'");
  EXPECT_EQ(query_int("SELECT COUNT(*) FROM project"), 0);
  EXPECT_EQ(query_int("SELECT COUNT(*) FROM time_entry"), 0);
  // A saved filter may name a client that is gone.
  exec("INSERT INTO saved_filter (id, name, client_id) VALUES ('f', 'F', 'nobody')");
  EXPECT_EQ(query_int("SELECT COUNT(*) FROM saved_filter"), 1);
}

// A connection on a new file with the given migrations applied and recorded.
sqlite::Connection store_at_level(const std::filesystem::path& path, std::size_t applied) {
  auto connection = sqlite::Connection::open(path);
  EXPECT_TRUE(connection.has_value());
  EXPECT_TRUE(migrations::applied_migrations(*connection).has_value());
  EXPECT_TRUE(connection->exec("BEGIN").has_value());
  for (std::size_t i = 0; i < applied; ++i) {
    const auto& m = migrations::MIGRATIONS[i];
    EXPECT_TRUE(connection->exec(m.sql).has_value());
    EXPECT_TRUE(connection->exec("INSERT INTO grdb_migrations VALUES ('" + std::string(m.identifier) + "')").has_value());
  }
  EXPECT_TRUE(connection->exec("COMMIT").has_value());
  return std::move(*connection);
}

TEST(MigrationsTest, AnOlderStoreGetsOnlyTheMissingMigrations) {
  testing::TempDir dir;
  auto connection = store_at_level(dir.path() / "t.sqlite", 3);
  ASSERT_TRUE(connection.exec("INSERT INTO client (id, name) VALUES ('c', 'Kept')").has_value());
  ASSERT_TRUE(migrations::run_migrations(connection).has_value());
  auto applied = migrations::applied_migrations(connection);
  ASSERT_TRUE(applied.has_value());
  EXPECT_EQ(applied->size(), migrations::MIGRATIONS.size());
  EXPECT_FALSE(migrations::has_pending_migrations(*applied));
  EXPECT_EQ(*connection.query_text("SELECT name FROM client"), std::optional<std::string>("Kept"));
  for (const char* table : {"dismissed_proposal", "open_ai_review"}) {
    EXPECT_TRUE(*db::table_exists(connection, table)) << table;
  }
  EXPECT_TRUE(connection.exec("SELECT window_title FROM activity_sample").has_value());
}

TEST(MigrationsTest, AFailingMigrationRollsBackAndKeepsTheEarlierOnes) {
  testing::TempDir dir;
  auto connection = store_at_level(dir.path() / "t.sqlite", 4);
  ASSERT_TRUE(connection.exec("ALTER TABLE activity_sample ADD COLUMN window_title TEXT").has_value());
  auto status = migrations::run_migrations(connection);
  ASSERT_FALSE(status.has_value());
  EXPECT_NE(status.error().message.find("duplicate column"), std::string::npos) << status.error().message;
  EXPECT_FALSE(connection.in_transaction());
  EXPECT_EQ(migrations::applied_migrations(connection)->size(), 4u);
}

TEST(MigrationsTest, KnownAndUnknownIdentifiers) {
  using V = std::vector<std::string>;
  EXPECT_EQ(migrations::first_unknown_migration(V{"v1_schema", "V2_ignored_entries", "v9"}),
            std::optional<std::string>("V2_ignored_entries"));
  EXPECT_EQ(migrations::first_unknown_migration(V{"v1_schema"}), std::nullopt);
  EXPECT_TRUE(migrations::has_pending_migrations(V{}));
  EXPECT_FALSE(migrations::has_pending_migrations(V{"v5_activity_title", "v4_day_review", "v3_saved_filters",
                                                      "v2_ignored_entries", "v1_schema", "extra"}));
}

TEST(MigrationsTest, TableExistsAsksTheMainSchema) {
  testing::TempDir dir;
  auto connection = store_at_level(dir.path() / "t.sqlite", 1);
  EXPECT_TRUE(*db::table_exists(connection, "client"));
  EXPECT_FALSE(*db::table_exists(connection, "saved_filter"));
  EXPECT_FALSE(*db::table_exists(connection, "x' OR '1'='1"));
}

}  // namespace
}  // namespace tavo_storage
