#include "tavo_storage/second_connection.hpp"

#include <fmt/format.h>
#include <sqlite3.h>

#include <string_view>
#include <utility>

#include "db/guarded_write.hpp"
#include "tavo_core/time.hpp"
#include "tavo_core/unicode.hpp"
#include "utf8_text.hpp"

namespace tavo_storage {

namespace {

namespace fs = std::filesystem;
namespace sqlite = zarvo_graph::sqlite;

constexpr int kBusyTimeoutMs = 5000;

// The value bound to one placeholder.
using Bound = std::variant<std::monostate, std::string, std::int64_t, double>;

void bind_value(sqlite::Statement& statement, int index, const Bound& value) {
  std::visit(
      [&](const auto& v) {
        if constexpr (std::is_same_v<std::decay_t<decltype(v)>, std::monostate>) statement.bind_null(index);
        else statement.bind(index, v);
      },
      value);
}

Bound text_or_null(const std::optional<std::string>& text) { return text ? Bound(*text) : Bound(); }
Bound stamp_or_null(const std::optional<tavo_core::Instant>& t) {
  return t ? Bound(tavo_core::format_db_timestamp(tavo_core::truncate_to_millis(*t))) : Bound();
}
Bound flag(bool value) { return Bound(std::int64_t{value ? 1 : 0}); }

// Statements stay prepared on the connection: a sweep repeats the same few texts thousands of times.
StoreResult<std::int64_t> run_bound(sqlite::Connection& db, std::string_view sql, const std::vector<Bound>& values) {
  auto statement = db.prepare_cached(sql);
  if (!statement) return tavo_core::err(StoreError(statement.error()));
  for (std::size_t i = 0; i < values.size(); ++i) bind_value(*statement, static_cast<int>(i + 1), values[i]);
  if (auto done = statement->run(); !done) return tavo_core::err(StoreError(done.error()));
  return static_cast<std::int64_t>(db.changes());
}

StoreResult<bool> exists(sqlite::Connection& db, std::string_view sql, const std::string& id) {
  auto statement = db.prepare_cached(sql);
  if (!statement) return tavo_core::err(StoreError(statement.error()));
  statement->bind(1, id);
  auto row = statement->step();
  if (!row) return tavo_core::err(StoreError(row.error()));
  return *row && statement->get_int64(0) != 0;
}

StoreError still_referenced(std::string_view what, const std::string& id) {
  return StoreError(sqlite::SqliteError{SQLITE_ERROR, SQLITE_ERROR,
                                        fmt::format("invalid query: {} {} is still referenced", what, id)});
}

// The given columns of one row, in the caller's order; a column whose value is absent is left out.
class UpdateBuilder {
 public:
  template <class T>
  void set(std::string_view column, const std::optional<T>& value, Bound (*to_bound)(const T&)) {
    if (value) columns_.emplace_back(column, to_bound(*value));
  }
  void set_bound(std::string_view column, Bound value) { columns_.emplace_back(column, std::move(value)); }

  // "UPDATE {} SET {} WHERE id = ?{}"; no statement and no change without a column.
  StoreResult<std::int64_t> run(sqlite::Connection& db, std::string_view table, const std::string& id) const {
    if (columns_.empty()) return std::int64_t{0};
    std::string assignments;
    std::vector<Bound> values;
    for (std::size_t i = 0; i < columns_.size(); ++i) {
      assignments += fmt::format("{}{} = ?{}", i ? ", " : "", columns_[i].first, i + 1);
      values.push_back(columns_[i].second);
    }
    values.emplace_back(id);
    return run_bound(db, fmt::format("UPDATE {} SET {} WHERE id = ?{}", table, assignments, values.size()), values);
  }

 private:
  std::vector<std::pair<std::string_view, Bound>> columns_;
};

Bound of_text(const std::string& v) { return Bound(v); }
Bound of_bool(const bool& v) { return flag(v); }
Bound of_real(const double& v) { return Bound(v); }
Bound of_stamp(const tavo_core::Instant& v) { return stamp_or_null(v); }

template <class T>
void set_change(UpdateBuilder& update, std::string_view column, const ColumnChange<T>& change, Bound (*to_bound)(const T&)) {
  if (!change) return;
  update.set_bound(column, *change ? to_bound(**change) : Bound());
}

StoreResult<std::int64_t> apply_one(sqlite::Connection& db, const DeleteClient& change) {
  TAVO_ASSIGN_OR_RETURN(const bool used,
                        exists(db,
                               "SELECT EXISTS(SELECT 1 FROM time_entry WHERE client_id=?1 COLLATE NOCASE) OR "
                               "EXISTS(SELECT 1 FROM project WHERE client_id=?1 COLLATE NOCASE)",
                               change.id));
  if (used) return tavo_core::err(still_referenced("client", change.id));
  return run_bound(db, "DELETE FROM client WHERE id=?", {Bound(change.id)});
}

StoreResult<std::int64_t> apply_one(sqlite::Connection& db, const DeleteProject& change) {
  TAVO_ASSIGN_OR_RETURN(const bool used,
                        exists(db, "SELECT EXISTS(SELECT 1 FROM time_entry WHERE project_id=? COLLATE NOCASE)", change.id));
  if (used) return tavo_core::err(still_referenced("project", change.id));
  return run_bound(db, "DELETE FROM project WHERE id=?", {Bound(change.id)});
}

StoreResult<std::int64_t> apply_one(sqlite::Connection& db, const InsertClient& change) {
  const auto& c = change.client;
  TAVO_TRY(require_utf8({{"Client id", c.id}, {"Client name", c.name ? std::optional<std::string_view>(*c.name) : std::nullopt}}));
  return run_bound(db,
                   "INSERT INTO client (id, name, color, currency_code, hourly_rate, is_active, zg_org_id, "
                   "rounding_increment_minutes, rounding_mode, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, "
                   "?7, ?8, ?9, ?10, ?11)",
                   {Bound(c.id), text_or_null(c.name), text_or_null(c.color), text_or_null(c.currency_code),
                    Bound(c.hourly_rate), flag(c.is_active), text_or_null(c.zg_org_id),
                    Bound(std::int64_t{c.rounding_increment_minutes}), text_or_null(c.rounding_mode),
                    stamp_or_null(c.created_at), stamp_or_null(c.updated_at)});
}

StoreResult<std::int64_t> apply_one(sqlite::Connection& db, const InsertProject& change) {
  const auto& p = change.project;
  TAVO_TRY(require_utf8({{"Project id", p.id}, {"Project name", p.name ? std::optional<std::string_view>(*p.name) : std::nullopt}}));
  return run_bound(
      db,
      "INSERT INTO project (id, client_id, name, project_description, hourly_rate, billable_default, is_active, "
      "zg_engagement_id, rounding_increment_minutes, rounding_mode, budget_type, budget_amount, budget_period, "
      "created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15)",
      {Bound(p.id), p.client_id.empty() ? Bound() : Bound(p.client_id), text_or_null(p.name),
       text_or_null(p.project_description), Bound(p.hourly_rate), flag(p.billable_default), flag(p.is_active),
       text_or_null(p.zg_engagement_id), Bound(std::int64_t{p.rounding_increment_minutes}),
       text_or_null(p.rounding_mode), text_or_null(p.budget_type), Bound(p.budget_amount),
       text_or_null(p.budget_period), stamp_or_null(p.created_at), stamp_or_null(p.updated_at)});
}

StoreResult<std::int64_t> apply_one(sqlite::Connection& db, const UpdateClient& change) {
  UpdateBuilder update;
  update.set("is_active", change.is_active, of_bool);
  update.set("name", change.name, of_text);
  update.set("color", change.color, of_text);
  update.set("zg_org_id", change.zg_org_id, of_text);
  update.set("updated_at", change.updated_at, of_stamp);
  return update.run(db, "client", change.id);
}

StoreResult<std::int64_t> apply_one(sqlite::Connection& db, const UpdateProject& change) {
  UpdateBuilder update;
  update.set("name", change.name, of_text);
  update.set("is_active", change.is_active, of_bool);
  update.set("hourly_rate", change.hourly_rate, of_real);
  update.set("client_id", change.client_id, of_text);
  update.set("zg_engagement_id", change.zg_engagement_id, of_text);
  update.set("updated_at", change.updated_at, of_stamp);
  return update.run(db, "project", change.id);
}

StoreResult<std::int64_t> apply_one(sqlite::Connection& db, const UpdateTimeEntry& change) {
  UpdateBuilder update;
  set_change(update, "project_id", change.project_id, of_text);
  set_change(update, "client_id", change.client_id, of_text);
  update.set("billable", change.billable, of_bool);
  set_change(update, "zg_invoice_ref", change.zg_invoice_ref, of_text);
  set_change(update, "frozen_earnings", change.frozen_earnings, of_real);
  update.set("updated_at", change.updated_at, of_stamp);
  return update.run(db, "time_entry", change.id);
}

}  // namespace

StoreResult<bool> apply_catalog_changes_tx(const fs::path& store_file, const std::optional<fs::path>& suite_container,
                                           const std::vector<CatalogChange>& changes) {
  auto connection = db::open_connection(store_file);
  if (!connection) return tavo_core::err(StoreError(connection.error()));
  return db::separate_connection_write(*connection, suite_container,
                                       [&](sqlite::Connection& db) -> StoreResult<std::int64_t> {
                                         std::int64_t total = 0;
                                         for (const auto& change : changes) {
                                           TAVO_ASSIGN_OR_RETURN(
                                               const std::int64_t changed,
                                               std::visit([&](const auto& c) { return apply_one(db, c); }, change));
                                           total += changed;
                                         }
                                         return total;
                                       });
}

StoreStatus insert_webhook_tx(const fs::path& store_file, const std::optional<fs::path>& suite_container,
                              const tavo_core::WebhookConfig& webhook) {
  auto connection = db::open_connection(store_file);
  if (!connection) return tavo_core::err(StoreError(connection.error()));
  auto inserted = db::separate_connection_write(
      *connection, suite_container, [&](sqlite::Connection& db) -> StoreResult<std::int64_t> {
        auto view = [](const std::optional<std::string>& t) {
          return t ? std::optional<std::string_view>(*t) : std::nullopt;
        };
        TAVO_TRY(require_utf8({{"Webhook id", webhook.id},
                               {"Webhook name", view(webhook.name)},
                               {"Webhook URL", view(webhook.url)},
                               {"Webhook events", view(webhook.events)}}));
        return run_bound(db,
                         "INSERT INTO webhook_config (id, name, url, events, is_active, retry_attempts, timeout, "
                         "created_at, updated_at)\n                 VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)",
                         {Bound(webhook.id), text_or_null(webhook.name), text_or_null(webhook.url),
                          text_or_null(webhook.events), flag(webhook.is_active),
                          Bound(std::int64_t{webhook.retry_attempts}), Bound(std::int64_t{webhook.timeout}),
                          stamp_or_null(webhook.created_at), stamp_or_null(webhook.updated_at)});
      });
  if (!inserted) return tavo_core::err(std::move(inserted).error());
  return tavo_core::ok;
}

StoreResult<bool> apply_catalog_changes_reporting(const StoreLocation& location,
                                                  const std::vector<CatalogChange>& changes) {
  return db::with_catalog_lock(location.suite_container, [&] {
    return apply_catalog_changes_tx(location.store_file, location.suite_container, changes);
  });
}

tavo_core::Result<bool, std::string> apply_catalog_changes(const StoreLocation& location,
                                                           const std::vector<CatalogChange>& changes) {
  auto applied = apply_catalog_changes_reporting(location, changes);
  if (!applied) return tavo_core::err(applied.error().message());
  return *applied;
}

tavo_core::Result<void, std::string> insert_webhook(const StoreLocation& location,
                                                    const tavo_core::WebhookConfig& webhook) {
  auto inserted = db::with_catalog_lock(location.suite_container, [&]() -> StoreResult<bool> {
    TAVO_TRY(insert_webhook_tx(location.store_file, location.suite_container, webhook));
    return true;
  });
  if (!inserted) return tavo_core::err(inserted.error().message());
  return tavo_core::ok;
}

}  // namespace tavo_storage

namespace tavo_storage::db {

sqlite::Result<sqlite::Connection> open_connection(const fs::path& store_file) {
  const std::string text = store_file.string();
  if (text.find('\0') != std::string::npos) {
    return tavo_core::err(sqlite::SqliteError{SQLITE_CANTOPEN, SQLITE_CANTOPEN, "path contains a NUL byte"});
  }
  if (!tavo_core::unicode::is_valid_utf8(text)) {
    return tavo_core::err(sqlite::SqliteError{SQLITE_CANTOPEN, SQLITE_CANTOPEN, "invalid path: not UTF-8 text"});
  }
  // A plain file name: URI parsing would let a path beginning with "file:" open something else.
  auto connection = sqlite::Connection::open(store_file, sqlite::Connection::Mode::read_write_create, SQLITE_OPEN_NOMUTEX);
  if (!connection) return connection;
  connection->set_busy_timeout(kBusyTimeoutMs);
  if (auto keys = connection->exec("PRAGMA foreign_keys = ON"); !keys) return tavo_core::err(keys.error());
  return connection;
}

}  // namespace tavo_storage::db
