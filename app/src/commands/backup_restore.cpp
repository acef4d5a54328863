#include "tavo_app/commands/backup_restore.hpp"

#include <sqlite3.h>

#include <fmt/format.h>

#include <set>

#include "tavo_app/secrets/secret_store.hpp"
#include "tavo_app/snapshot/parts.hpp"
#include "tavo_core/log.hpp"
#include "tavo_core/time.hpp"
#include "tavo_storage/store.hpp"
#include "zarvo_graph/sqlite.hpp"

namespace tavo_app::services::data {

namespace {

bool is_ascii_ci_equal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Names are written into the statement text, so only plain identifiers may pass.
bool is_plain_identifier(std::string_view name) {
  if (name.empty() || (name.front() >= '0' && name.front() <= '9')) return false;
  for (char c : name) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!letter && !(c >= '0' && c <= '9') && c != '_') return false;
  }
  return true;
}

tavo_storage::StoreError not_an_identifier(std::string_view name) {
  return zarvo_graph::sqlite::SqliteError{SQLITE_MISUSE, SQLITE_MISUSE, fmt::format("not an SQL identifier: {}", name)};
}

void bind_value(zarvo_graph::sqlite::Statement& statement, int index, const SqlValue& value) {
  std::visit(
      [&](const auto& v) {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, std::monostate>) statement.bind_null(index);
        else if constexpr (std::is_same_v<V, SqlBlob>) statement.bind_blob(index, v.bytes.data(), v.bytes.size());
        else statement.bind(index, v);
      },
      value);
}

}  // namespace

tavo_storage::StoreResult<std::vector<std::string>> snapshot_entries(const tavo_storage::Store& store) {
  auto entries = store.list_entries();
  if (!entries) {
    tavo_core::log::warn(kLogTarget, "entry ids not read: {}", entries.error().message());
    return tavo_core::err(std::move(entries).error());
  }
  std::vector<std::string> ids;
  ids.reserve(entries->size());
  for (auto& entry : *entries) ids.push_back(std::move(entry.id));
  return ids;
}

tavo_storage::StoreResult<RestoreWithDiff> restore_with_entry_diff(BackupRestorer& restorer,
                                                                   const tavo_storage::Store& store,
                                                                   const std::filesystem::path& path,
                                                                   const std::optional<std::string>& password,
                                                                   tavo_core::Instant now) {
  // Without the list of before there is no telling what the restore removes; better not to
  // restore than to leave the suite store holding entries that are gone.
  TAVO_ASSIGN_OR_RETURN(auto before, snapshot_entries(store));
  TAVO_ASSIGN_OR_RETURN(auto report, restorer.restore_backup(store, path, password, now));
  RestoreWithDiff outcome{std::move(report), {}, true};
  auto after = snapshot_entries(store);
  if (!after) {
    // The restore is done and stays; only the list of removed entries is unknown.
    outcome.gone_known = false;
    return outcome;
  }
  const std::set<std::string> present(after->begin(), after->end());
  for (auto& id : before) {
    if (!present.contains(id)) outcome.gone.push_back(std::move(id));
  }
  return outcome;
}

std::filesystem::path ensure_backup_extension(const std::filesystem::path& path) {
  const std::string name = path.filename().string();
  const auto dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0 &&
      is_ascii_ci_equal(std::string_view(name).substr(dot + 1), tavo_storage::backup::kBackupExtension)) {
    return path;
  }
  std::filesystem::path extended = path;
  extended += ".";
  extended += std::string(tavo_storage::backup::kBackupExtension);
  return extended;
}

ipc::BackupFileInfo backup_file_info(const tavo_storage::backup::BackupFileInfo& read) {
  const auto& summary = read.header.summary;
  ipc::BackupFileInfo info;
  info.path = snapshot::display_path(read.path);
  info.encrypted = read.header.encrypted;
  info.summary = ipc::BackupSummary{summary.clients,    summary.projects,    summary.entries,
                                    summary.earliest,   summary.latest,      summary.created_at,
                                    summary.app_version, summary.model_version};
  info.source = read.needs_conversion ? ipc::BackupSource::macos : ipc::BackupSource::tavo;
  return info;
}

StoredSecrets store_imported_webhook_secrets(const secrets::WebhookSecretStore& store,
                                             const std::vector<LegacyWebhookSecret>& secrets) {
  StoredSecrets outcome;
  const auto not_stored = [&](const std::string& id, const std::string& error) {
    tavo_core::log::warn(kLogTarget, "legacy webhook secret of {} not stored: {}", id, error);
    outcome.not_stored.push_back(id);
  };
  for (const auto& item : secrets) {
    if (item.webhook_id.empty() || item.secret.empty()) continue;
    auto current = store.get(item.webhook_id);
    if (!current) {
      not_stored(item.webhook_id, current.error());
      continue;
    }
    if (*current) {
      ++outcome.kept;
      continue;
    }
    if (auto written = store.set(item.webhook_id, item.secret); !written) {
      not_stored(item.webhook_id, written.error());
      continue;
    }
    ++outcome.stored;
  }
  return outcome;
}

SqlValue date_to_db_timestamp(const std::optional<tavo_core::Instant>& instant) {
  if (!instant) return std::monostate{};
  return tavo_core::format_db_timestamp(tavo_core::truncate_to_millis(*instant));
}

tavo_storage::StoreResult<std::int64_t> update_row_columns(zarvo_graph::sqlite::Connection& connection,
                                                           std::string_view table, std::string_view row_id,
                                                           const std::vector<std::pair<std::string, SqlValue>>& columns) {
  if (columns.empty()) return std::int64_t{0};
  if (!is_plain_identifier(table)) return tavo_core::err(not_an_identifier(table));
  std::string assignments;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (!is_plain_identifier(columns[i].first)) return tavo_core::err(not_an_identifier(columns[i].first));
    assignments += fmt::format("{}{} = ?{}", i == 0 ? "" : ", ", columns[i].first, i + 1);
  }
  const std::string sql = fmt::format("UPDATE {} SET {} WHERE id = ?{}", table, assignments, columns.size() + 1);
  TAVO_ASSIGN_OR_RETURN(auto statement, connection.prepare_cached(sql));
  const int bound = static_cast<int>(columns.size()) + 1;
  if (sqlite3_bind_parameter_count(statement.raw()) != bound) {
    return tavo_core::err(tavo_storage::StoreError(
        zarvo_graph::sqlite::SqliteError{SQLITE_RANGE, SQLITE_RANGE, "invalid parameter count"}));
  }
  for (std::size_t i = 0; i < columns.size(); ++i) bind_value(statement, static_cast<int>(i) + 1, columns[i].second);
  statement.bind(bound, row_id);
  TAVO_TRY(statement.run());
  return static_cast<std::int64_t>(connection.changes());
}

}  // namespace tavo_app::services::data
