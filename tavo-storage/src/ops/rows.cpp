#include <fmt/format.h>

#include <unordered_map>
#include <utility>

#include "tavo_core/internal_client.hpp"
#include "tavo_core/random_uuid.hpp"
#include "tavo_core/time.hpp"
#include "ops/rows.hpp"
#include "utf8_text.hpp"
#include "../rows.hpp"  // the row mappers, not ops/rows.hpp beside this file

namespace tavo_storage {

namespace sqlite = zarvo_graph::sqlite;

std::string new_record_id() { return tavo_core::random_uuid_text(); }


}  // namespace tavo_storage

namespace tavo_storage::ops {

namespace {

// "INSERT INTO t (cols) VALUES (?1,...,?n)\nON CONFLICT(id) DO UPDATE SET c=excluded.c, ..."
// built from the fixed column lists; no value ever enters the text.
std::string upsert_sql(std::string_view table, std::string_view column_list) {
  std::vector<std::string_view> columns;
  for (std::size_t start = 0; start <= column_list.size();) {
    std::size_t end = column_list.find(',', start);
    if (end == std::string_view::npos) end = column_list.size();
    std::string_view column = column_list.substr(start, end - start);
    while (!column.empty() && column.front() == ' ') column.remove_prefix(1);
    columns.push_back(column);
    start = end + 1;
  }
  std::string params;
  std::string assignments;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    params += fmt::format("{}?{}", i ? "," : "", i + 1);
    if (i == 0) continue;
    assignments += fmt::format("{}{}=excluded.{}", i > 1 ? ", " : "", columns[i], columns[i]);
  }
  return fmt::format("INSERT INTO {} ({}) VALUES ({})\nON CONFLICT(id) DO UPDATE SET {}", table, column_list, params,
                     assignments);
}

// Binds a time stamp: the instant as store text, else a kept text of that column, else NULL.
void bind_timestamp(sqlite::Statement& stmt, int index, const std::optional<tavo_core::Instant>& value,
                    const tavo_core::KeptValues& kept, std::string_view column) {
  if (value) {
    stmt.bind(index, tavo_core::format_db_timestamp(*value));
    return;
  }
  auto it = kept.find(column);
  if (it != kept.end()) {
    if (const auto* text = std::get_if<std::string>(&it->second)) {
      stmt.bind(index, *text);
      return;
    }
  }
  stmt.bind_null(index);
}

// The duration: the minutes, else a kept number, else the column's default 0.
void bind_duration(sqlite::Statement& stmt, int index, const tavo_core::TimeEntry& entry) {
  if (entry.duration) {
    stmt.bind(index, *entry.duration);
    return;
  }
  auto it = entry.kept.find("duration");
  if (it != entry.kept.end()) {
    if (const auto* number = std::get_if<std::int64_t>(&it->second)) {
      stmt.bind(index, *number);
      return;
    }
  }
  stmt.bind(index, std::int64_t{0});
}

bool of_internal_client(const std::optional<std::string>& client_id) {
  return client_id && tavo_core::is_internal_client_id(*client_id);
}

std::optional<std::string> non_empty(const std::string& text) {
  return text.empty() ? std::nullopt : std::optional<std::string>(text);
}

// Lookups and upserts run in every write, so their statements come from the connection's cache.
template <class Record, class Mapper>
StoreResult<std::optional<Record>> get_by_id(sqlite::Connection& connection, std::string_view sql, std::string_view id,
                                             Mapper map) {
  TAVO_ASSIGN_OR_RETURN(auto stmt, connection.prepare_cached(sql));
  stmt.bind(1, id);
  TAVO_ASSIGN_OR_RETURN(auto row, stmt.step());
  if (!row) return std::optional<Record>();
  TAVO_ASSIGN_OR_RETURN(auto record, map(stmt));
  return std::optional<Record>(std::move(record));
}

StoreStatus run(sqlite::Statement& stmt) {
  TAVO_TRY(stmt.run());
  return tavo_core::ok;
}

// Text that is not UTF-8 would make every later read of the row fail, so it never reaches a
// column.
struct TextField {
  const char* field;
  const std::optional<std::string>* value;
};

StoreStatus check_texts(std::initializer_list<TextField> fields) {
  for (const auto& [field, value] : fields) {
    const std::optional<std::string_view> text = *value ? std::optional<std::string_view>(**value) : std::nullopt;
    TAVO_TRY(require_utf8({{field, text}}));
  }
  return tavo_core::ok;
}

std::optional<std::string> as_optional(const std::string& text) { return text; }

std::string select_by_id(std::string_view columns, std::string_view table) {
  return fmt::format("SELECT {} FROM {} WHERE id = ?1 LIMIT 1", columns, table);
}

}  // namespace

StoreResult<std::optional<tavo_core::Client>> get_client(sqlite::Connection& connection, std::string_view id) {
  static const std::string sql = select_by_id(rows::CLIENT_COLUMNS, "client");
  return get_by_id<tavo_core::Client>(connection, sql, id, rows::map_client_row);
}

StoreResult<std::optional<tavo_core::Project>> get_project(sqlite::Connection& connection, std::string_view id) {
  static const std::string sql = select_by_id(rows::PROJECT_COLUMNS, "project");
  return get_by_id<tavo_core::Project>(connection, sql, id, rows::map_project_row);
}

StoreResult<std::optional<tavo_core::TimeEntry>> get_entry(sqlite::Connection& connection, std::string_view id) {
  static const std::string sql = select_by_id(rows::ENTRY_COLUMNS, "time_entry");
  return get_by_id<tavo_core::TimeEntry>(connection, sql, id, rows::map_entry_row);
}

StoreResult<std::optional<tavo_core::WebhookConfig>> get_webhook(sqlite::Connection& connection, std::string_view id) {
  static const std::string sql = select_by_id(rows::WEBHOOK_COLUMNS, "webhook_config");
  return get_by_id<tavo_core::WebhookConfig>(connection, sql, id, rows::map_webhook_row);
}

StoreResult<tavo_core::Client> require_client(sqlite::Connection& connection, std::string_view id) {
  TAVO_ASSIGN_OR_RETURN(auto client, get_client(connection, id));
  if (!client) return tavo_core::err(StoreError(ClientError::NotFound));
  return std::move(*client);
}

StoreResult<tavo_core::Project> require_project(sqlite::Connection& connection, std::string_view id) {
  TAVO_ASSIGN_OR_RETURN(auto project, get_project(connection, id));
  if (!project) return tavo_core::err(StoreError(ProjectError::NotFound));
  return std::move(*project);
}

StoreResult<tavo_core::TimeEntry> require_entry(sqlite::Connection& connection, std::string_view id) {
  TAVO_ASSIGN_OR_RETURN(auto entry, get_entry(connection, id));
  if (!entry) return tavo_core::err(StoreError(TimeEntryError::Kind::NotFound));
  return std::move(*entry);
}

StoreStatus write_client(sqlite::Connection& connection, const tavo_core::Client& c) {
  const auto id = as_optional(c.id);
  TAVO_TRY(check_texts({{"Client ID", &id}, {"Client name", &c.name}, {"Color", &c.color},
                        {"Currency code", &c.currency_code}, {"Rounding mode", &c.rounding_mode},
                        {"Organization ID", &c.zg_org_id}}));
  static const std::string sql = upsert_sql("client", rows::CLIENT_COLUMNS);
  TAVO_ASSIGN_OR_RETURN(auto stmt, connection.prepare_cached(sql));
  stmt.bind(1, c.id).bind(2, c.name).bind(3, c.color).bind(4, c.currency_code).bind(5, c.hourly_rate);
  stmt.bind(6, c.is_active).bind(7, c.zg_org_id).bind(8, c.rounding_increment_minutes).bind(9, c.rounding_mode);
  bind_timestamp(stmt, 10, c.created_at, c.kept, "created_at");
  bind_timestamp(stmt, 11, c.updated_at, c.kept, "updated_at");
  return run(stmt);
}

StoreStatus write_project(sqlite::Connection& connection, const tavo_core::Project& p) {
  const auto id = as_optional(p.id);
  const auto client = as_optional(p.client_id);
  TAVO_TRY(check_texts({{"Project ID", &id}, {"Client ID", &client}, {"Project name", &p.name},
                        {"Project description", &p.project_description}, {"Rounding mode", &p.rounding_mode},
                        {"Budget type", &p.budget_type}, {"Budget period", &p.budget_period},
                        {"Engagement ID", &p.zg_engagement_id}}));
  static const std::string sql = upsert_sql("project", rows::PROJECT_COLUMNS);
  TAVO_ASSIGN_OR_RETURN(auto stmt, connection.prepare_cached(sql));
  const auto client_id = non_empty(p.client_id);
  stmt.bind(1, p.id).bind(2, client_id).bind(3, p.name).bind(4, p.project_description).bind(5, p.hourly_rate);
  stmt.bind(6, p.billable_default && !of_internal_client(client_id)).bind(7, p.is_active).bind(8, p.zg_engagement_id);
  stmt.bind(9, p.rounding_increment_minutes).bind(10, p.rounding_mode).bind(11, p.budget_type);
  stmt.bind(12, p.budget_amount).bind(13, p.budget_period);
  bind_timestamp(stmt, 14, p.created_at, p.kept, "created_at");
  bind_timestamp(stmt, 15, p.updated_at, p.kept, "updated_at");
  return run(stmt);
}

StoreStatus write_entry(sqlite::Connection& connection, const tavo_core::TimeEntry& e) {
  const auto id = as_optional(e.id);
  TAVO_TRY(check_texts({{"Time entry ID", &id}, {"Client ID", &e.client_id}, {"Project ID", &e.project_id},
                        {"Description", &e.entry_description}, {"Notes", &e.notes},
                        {"Invoice reference", &e.zg_invoice_ref}}));
  static const std::string sql = upsert_sql("time_entry", rows::ENTRY_COLUMNS);
  TAVO_ASSIGN_OR_RETURN(auto stmt, connection.prepare_cached(sql));
  stmt.bind(1, e.id).bind(2, e.client_id).bind(3, e.project_id).bind(4, e.entry_description).bind(5, e.notes);
  bind_timestamp(stmt, 6, e.start_time, e.kept, "start_time");
  bind_timestamp(stmt, 7, e.end_time, e.kept, "end_time");
  bind_duration(stmt, 8, e);
  stmt.bind(9, e.is_running).bind(10, e.is_manual).bind(11, e.billable && !of_internal_client(e.client_id));
  stmt.bind(12, e.zg_invoice_ref).bind(13, e.frozen_earnings);
  bind_timestamp(stmt, 14, e.last_heartbeat, e.kept, "last_heartbeat");
  bind_timestamp(stmt, 15, e.created_at, e.kept, "created_at");
  bind_timestamp(stmt, 16, e.updated_at, e.kept, "updated_at");
  return run(stmt);
}

StoreStatus write_webhook(sqlite::Connection& connection, const tavo_core::WebhookConfig& w) {
  const auto id = as_optional(w.id);
  TAVO_TRY(check_texts({{"Webhook ID", &id}, {"Name", &w.name}, {"URL", &w.url}, {"Events", &w.events}}));
  static const std::string sql = upsert_sql("webhook_config", rows::WEBHOOK_COLUMNS);
  TAVO_ASSIGN_OR_RETURN(auto stmt, connection.prepare_cached(sql));
  stmt.bind(1, w.id).bind(2, w.name).bind(3, w.url).bind(4, w.events).bind(5, w.is_active);
  stmt.bind(6, w.retry_attempts).bind(7, w.timeout);
  bind_timestamp(stmt, 8, w.created_at, w.kept, "created_at");
  bind_timestamp(stmt, 9, w.updated_at, w.kept, "updated_at");
  return run(stmt);
}

StoreStatus write_webhook_delivery(sqlite::Connection& connection, const tavo_core::WebhookDelivery& d) {
  static const std::string sql = upsert_sql("webhook_delivery", rows::DELIVERY_COLUMNS);
  TAVO_ASSIGN_OR_RETURN(auto stmt, connection.prepare_cached(sql));
  stmt.bind(1, d.id).bind(2, d.webhook_id).bind(3, d.event).bind(4, d.payload).bind(5, d.response_body);
  stmt.bind(6, d.response_code).bind(7, d.status).bind(8, d.attempts);
  bind_timestamp(stmt, 9, d.created_at, d.kept, "created_at");
  bind_timestamp(stmt, 10, d.last_attempt_at, d.kept, "last_attempt_at");
  bind_timestamp(stmt, 11, d.next_retry_at, d.kept, "next_retry_at");
  return run(stmt);
}

StoreResult<EntryWithRelations> entry_with_relations(sqlite::Connection& connection, const tavo_core::TimeEntry& entry) {
  EntryWithRelations out{entry, std::nullopt, std::nullopt};
  if (entry.client_id) {
    TAVO_ASSIGN_OR_RETURN(auto client, get_client(connection, *entry.client_id));
    out.client = std::move(client);
  }
  if (entry.project_id) {
    TAVO_ASSIGN_OR_RETURN(auto project, get_project(connection, *entry.project_id));
    out.project = std::move(project);
  }
  return out;
}

StoreResult<std::vector<EntryWithRelations>> entries_with_relations(sqlite::Connection& connection,
                                                                    const std::vector<tavo_core::TimeEntry>& entries) {
  auto ascii_lower = [](std::string id) {
    for (char& c : id) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return id;
  };
  std::unordered_map<std::string, std::optional<tavo_core::Client>> clients;
  std::unordered_map<std::string, std::optional<tavo_core::Project>> projects;
  std::vector<EntryWithRelations> out;
  out.reserve(entries.size());
  for (const auto& entry : entries) {
    EntryWithRelations item{entry, std::nullopt, std::nullopt};
    if (entry.client_id) {
      const std::string key = ascii_lower(*entry.client_id);
      auto it = clients.find(key);
      if (it == clients.end()) {
        TAVO_ASSIGN_OR_RETURN(auto client, get_client(connection, *entry.client_id));
        it = clients.emplace(key, std::move(client)).first;
      }
      item.client = it->second;
    }
    if (entry.project_id) {
      const std::string key = ascii_lower(*entry.project_id);
      auto it = projects.find(key);
      if (it == projects.end()) {
        TAVO_ASSIGN_OR_RETURN(auto project, get_project(connection, *entry.project_id));
        it = projects.emplace(key, std::move(project)).first;
      }
      item.project = it->second;
    }
    out.push_back(std::move(item));
  }
  return out;
}

}  // namespace tavo_storage::ops
