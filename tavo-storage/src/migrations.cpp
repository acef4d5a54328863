#include "migrations.hpp"

#include <algorithm>

#include "tavo_core/log.hpp"

namespace tavo_storage::migrations {

namespace sqlite = zarvo_graph::sqlite;

namespace {

constexpr std::string_view kLogTarget = "tavo_storage::migrations";

constexpr std::string_view kV1Schema = R"sql(
CREATE TABLE "client" (
  "id" TEXT PRIMARY KEY NOT NULL COLLATE NOCASE,
  "name" TEXT,
  "color" TEXT,
  "currency_code" TEXT,
  "hourly_rate" DOUBLE NOT NULL DEFAULT 0,
  "is_active" BOOLEAN NOT NULL DEFAULT 1,
  "zg_org_id" TEXT,
  "rounding_increment_minutes" INTEGER NOT NULL DEFAULT 0,
  "rounding_mode" TEXT,
  "created_at" DATETIME,
  "updated_at" DATETIME
);
CREATE TABLE "project" (
  "id" TEXT PRIMARY KEY NOT NULL COLLATE NOCASE,
  "client_id" TEXT COLLATE NOCASE REFERENCES "client"("id") ON DELETE CASCADE,
  "name" TEXT,
  "project_description" TEXT,
  "hourly_rate" DOUBLE NOT NULL DEFAULT 0,
  "billable_default" BOOLEAN NOT NULL DEFAULT 1,
  "is_active" BOOLEAN NOT NULL DEFAULT 1,
  "zg_engagement_id" TEXT,
  "rounding_increment_minutes" INTEGER NOT NULL DEFAULT 0,
  "rounding_mode" TEXT,
  "budget_type" TEXT,
  "budget_amount" DOUBLE NOT NULL DEFAULT 0,
  "budget_period" TEXT,
  "created_at" DATETIME,
  "updated_at" DATETIME
);
CREATE INDEX "project_on_client_id" ON "project"("client_id");
CREATE TABLE "time_entry" (
  "id" TEXT PRIMARY KEY NOT NULL COLLATE NOCASE,
  "client_id" TEXT COLLATE NOCASE REFERENCES "client"("id") ON DELETE CASCADE,
  "project_id" TEXT COLLATE NOCASE REFERENCES "project"("id") ON DELETE CASCADE,
  "entry_description" TEXT,
  "notes" TEXT,
  "start_time" DATETIME,
  "end_time" DATETIME,
  "duration" INTEGER NOT NULL DEFAULT 0,
  "is_running" BOOLEAN NOT NULL DEFAULT 0,
  "is_manual" BOOLEAN NOT NULL DEFAULT 0,
  "billable" BOOLEAN NOT NULL DEFAULT 1,
  "zg_invoice_ref" TEXT,
  "frozen_earnings" DOUBLE,
  "last_heartbeat" DATETIME,
  "created_at" DATETIME,
  "updated_at" DATETIME
);
CREATE INDEX "time_entry_by_is_running" ON "time_entry"("is_running");
CREATE INDEX "time_entry_by_start_time" ON "time_entry"("start_time");
CREATE INDEX "time_entry_on_project_id" ON "time_entry"("project_id");
CREATE INDEX "time_entry_on_client_id" ON "time_entry"("client_id");
CREATE TABLE "webhook_config" (
  "id" TEXT PRIMARY KEY NOT NULL,
  "name" TEXT,
  "url" TEXT,
  "events" TEXT,
  "is_active" BOOLEAN NOT NULL DEFAULT 1,
  "retry_attempts" INTEGER NOT NULL DEFAULT 3,
  "timeout" INTEGER NOT NULL DEFAULT 30000,
  "created_at" DATETIME,
  "updated_at" DATETIME
);
CREATE TABLE "webhook_delivery" (
  "id" TEXT PRIMARY KEY NOT NULL,
  "webhook_id" TEXT REFERENCES "webhook_config"("id") ON DELETE CASCADE,
  "event" TEXT,
  "payload" TEXT,
  "response_body" TEXT,
  "response_code" INTEGER,
  "status" TEXT,
  "attempts" INTEGER NOT NULL DEFAULT 0,
  "created_at" DATETIME,
  "last_attempt_at" DATETIME,
  "next_retry_at" DATETIME
);
CREATE INDEX "webhook_delivery_by_status_next_retry" ON "webhook_delivery"("status", "next_retry_at");
CREATE INDEX "webhook_delivery_on_webhook_id" ON "webhook_delivery"("webhook_id");
CREATE TABLE "activity_sample" (
  "id" INTEGER PRIMARY KEY AUTOINCREMENT,
  "app_bundle_id" TEXT,
  "app_name" TEXT,
  "timestamp" DATETIME
);
CREATE INDEX "activity_sample_by_timestamp" ON "activity_sample"("timestamp");
)sql";

constexpr std::string_view kV2IgnoredEntries = R"sql(
CREATE TABLE "ignored_entry" (
  "entry_id" TEXT PRIMARY KEY NOT NULL COLLATE NOCASE REFERENCES "time_entry"("id") ON DELETE CASCADE,
  "ignored_at" DATETIME
);
)sql";

constexpr std::string_view kV3SavedFilters = R"sql(
CREATE TABLE "saved_filter" (
  "id" TEXT PRIMARY KEY NOT NULL COLLATE NOCASE,
  "name" TEXT NOT NULL,
  "chip" TEXT NOT NULL DEFAULT 'all',
  "query" TEXT NOT NULL DEFAULT '',
  "client_id" TEXT COLLATE NOCASE,
  "period" TEXT NOT NULL DEFAULT 'thisMonth',
  "created_at" DATETIME,
  "updated_at" DATETIME
);
)sql";

constexpr std::string_view kV4DayReview = R"sql(
CREATE TABLE "dismissed_proposal" (
  "day" TEXT NOT NULL,
  "key" TEXT NOT NULL COLLATE NOCASE,
  "dismissed_at" DATETIME,
  PRIMARY KEY ("day", "key")
);
CREATE TABLE "open_ai_review" (
  "entry_id" TEXT PRIMARY KEY NOT NULL COLLATE NOCASE REFERENCES "time_entry"("id") ON DELETE CASCADE,
  "active_end" DATETIME,
  "active_minutes" INTEGER NOT NULL DEFAULT 0,
  "wallclock_minutes" INTEGER NOT NULL DEFAULT 0,
  "created_at" DATETIME
);
)sql";

constexpr std::string_view kV5ActivityTitle = R"sql(
ALTER TABLE "activity_sample" ADD COLUMN "window_title" TEXT;
)sql";

// The billable work not invoiced yet, which the report lists over all time: only those rows,
// in the order of their starts, with every column the report reads of them, so that reading
// them neither steps through every entry nor visits the table's pages they lie scattered on.
// Its condition is the report's own, word for word, which SQLite needs to use it. It is no
// migration: stores and backups keep the schema of the five migrations that every reader of
// them knows, and each open makes the index again where it is missing.
constexpr std::string_view kOpenWorkIndex = R"sql(
CREATE INDEX IF NOT EXISTS "time_entry_open_work" ON "time_entry"("start_time", "client_id", "project_id", "duration",
  "is_running", "billable", "zg_invoice_ref", "frozen_earnings", "id")
  WHERE billable != 0 AND is_running = 0 AND (zg_invoice_ref IS NULL OR zg_invoice_ref = '');
)sql";

bool is_known(std::string_view identifier) {
  return std::any_of(MIGRATIONS.begin(), MIGRATIONS.end(),
                     [&](const Migration& m) { return m.identifier == identifier; });
}

bool contains(const std::vector<std::string>& applied, std::string_view identifier) {
  return std::find(applied.begin(), applied.end(), identifier) != applied.end();
}

sqlite::Status apply(sqlite::Connection& connection, const Migration& migration) {
  TAVO_ASSIGN_OR_RETURN(auto transaction, sqlite::Transaction::begin(connection, sqlite::Transaction::Kind::immediate));
  TAVO_TRY(connection.exec(migration.sql));
  TAVO_ASSIGN_OR_RETURN(auto insert, connection.prepare("INSERT INTO grdb_migrations (identifier) VALUES (?1)"));
  insert.bind(1, migration.identifier);
  TAVO_TRY(insert.run());
  TAVO_TRY(transaction.commit());
  tavo_core::log::info(kLogTarget, "tavo-storage: applied migration {}", migration.identifier);
  return tavo_core::ok;
}

}  // namespace

const std::array<Migration, 5> MIGRATIONS = {{
    {"v1_schema", kV1Schema},
    {"v2_ignored_entries", kV2IgnoredEntries},
    {"v3_saved_filters", kV3SavedFilters},
    {"v4_day_review", kV4DayReview},
    {"v5_activity_title", kV5ActivityTitle},
}};

sqlite::Result<std::vector<std::string>> applied_migrations(sqlite::Connection& connection) {
  if (auto created = connection.exec("CREATE TABLE IF NOT EXISTS grdb_migrations (identifier TEXT NOT NULL PRIMARY KEY)");
      !created) {
    return tavo_core::err(created.error());
  }
  TAVO_ASSIGN_OR_RETURN(auto stmt, connection.prepare("SELECT identifier FROM grdb_migrations"));
  std::vector<std::string> identifiers;
  for (;;) {
    TAVO_ASSIGN_OR_RETURN(auto row, stmt.step());
    if (!row) break;
    identifiers.push_back(stmt.get_text(0));
  }
  return identifiers;
}

std::optional<std::string> first_unknown_migration(const std::vector<std::string>& applied) {
  for (const auto& identifier : applied) {
    if (!is_known(identifier)) return identifier;
  }
  return std::nullopt;
}

bool has_pending_migrations(const std::vector<std::string>& applied) {
  return std::any_of(MIGRATIONS.begin(), MIGRATIONS.end(),
                     [&](const Migration& m) { return !contains(applied, m.identifier); });
}

sqlite::Status run_migrations(sqlite::Connection& connection) {
  TAVO_ASSIGN_OR_RETURN(auto applied, applied_migrations(connection));
  for (const auto& migration : MIGRATIONS) {
    if (contains(applied, migration.identifier)) continue;
    TAVO_TRY(apply(connection, migration));
  }
  return connection.exec(kOpenWorkIndex);
}

}  // namespace tavo_storage::migrations

namespace tavo_storage::db {

zarvo_graph::sqlite::Result<bool> table_exists(zarvo_graph::sqlite::Connection& connection, std::string_view name) {
  TAVO_ASSIGN_OR_RETURN(auto stmt, connection.prepare("SELECT EXISTS (SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1)"));
  stmt.bind(1, name);
  TAVO_ASSIGN_OR_RETURN(auto row, stmt.step());
  return row && stmt.get_int64(0) != 0;
}

}  // namespace tavo_storage::db
