#include <sqlite3.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <fmt/format.h>

#include <algorithm>

#include "columns.hpp"
#include "span_math.hpp"
#include "tavo_core/time.hpp"
#include "tavo_core/unicode.hpp"
#include "ops/checks.hpp"
#include "../rows.hpp"  // the row mappers, not ops/rows.hpp beside this file

namespace tavo_storage::ops {

namespace sqlite = zarvo_graph::sqlite;
using VK = ValidationError::Kind;

namespace {

constexpr std::size_t kMaxNameChars = 100;
constexpr std::int64_t kMaxEntryMillis = 86'400'000;

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [&](char x, char y) { return lower(x) == lower(y); });
}

// The checks run inside every entry and catalog write: their statements come from the
// connection's cache.
StoreResult<sqlite::Statement> prepare_bound(sqlite::Connection& connection, std::string_view sql,
                                             const std::vector<std::string>& parameters) {
  TAVO_ASSIGN_OR_RETURN(auto stmt, connection.prepare_cached(sql));
  for (std::size_t i = 0; i < parameters.size(); ++i) stmt.bind(static_cast<int>(i + 1), parameters[i]);
  return stmt;
}

StoreStatus check_name(std::string_view name, const char* field) {
  if (tavo_core::unicode::trim(name).empty()) return tavo_core::err(StoreError(ValidationError::missing_field(field)));
  if (tavo_core::unicode::char_count(name) > kMaxNameChars) {
    return tavo_core::err(StoreError(ValidationError::field_too_long(field, kMaxNameChars)));
  }
  return tavo_core::ok;
}

// Fails with the validation error when the row does not exist.
StoreStatus require_row(sqlite::Connection& connection, std::string_view sql, const std::vector<std::string>& params,
                        VK missing) {
  TAVO_ASSIGN_OR_RETURN(auto exists, row_exists(connection, sql, params));
  if (!exists) return tavo_core::err(StoreError(missing));
  return tavo_core::ok;
}

}  // namespace

std::string fold_text(std::string_view text, bool strip_marks) {
  std::string lower = tavo_core::unicode::to_lower(text);
  if (!strip_marks) return lower;
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
  if (U_FAILURE(status)) return lower;
  icu::UnicodeString decomposed =
      nfd->normalize(icu::UnicodeString::fromUTF8(icu::StringPiece(lower.data(), static_cast<std::int32_t>(lower.size()))),
                     status);
  if (U_FAILURE(status)) return lower;
  icu::UnicodeString kept;
  for (std::int32_t i = 0; i < decomposed.length();) {
    const UChar32 c = decomposed.char32At(i);
    if ((U_GET_GC_MASK(c) & U_GC_M_MASK) == 0) kept.append(c);
    i += U16_LENGTH(c);
  }
  std::string out;
  kept.toUTF8String(out);
  return out;
}

StoreResult<bool> name_taken(sqlite::Connection& connection, std::string_view sql,
                             const std::vector<std::string>& parameters, std::string_view candidate,
                             std::optional<std::string_view> excluded_id) {
  TAVO_ASSIGN_OR_RETURN(auto stmt, prepare_bound(connection, sql, parameters));
  const std::string wanted = fold_text(candidate, false);
  for (;;) {
    TAVO_ASSIGN_OR_RETURN(auto more, stmt.step());
    if (!more) return false;
    TAVO_ASSIGN_OR_RETURN(auto id, columns::text(stmt, 0));
    TAVO_ASSIGN_OR_RETURN(auto name, columns::optional_text(stmt, 1));
    if (excluded_id && equals_ignoring_ascii_case(id, *excluded_id)) continue;
    if (!name) continue;
    if (fold_text(*name, false) == wanted) return true;
  }
}

StoreResult<bool> row_exists(sqlite::Connection& connection, std::string_view sql,
                             const std::vector<std::string>& parameters) {
  TAVO_ASSIGN_OR_RETURN(auto stmt, prepare_bound(connection, sql, parameters));
  TAVO_ASSIGN_OR_RETURN(auto row, stmt.step());
  if (!row) {
    return tavo_core::err(StoreError(sqlite::SqliteError{SQLITE_NOTFOUND, SQLITE_NOTFOUND, "query returned no rows"}));
  }
  TAVO_ASSIGN_OR_RETURN(auto count, columns::int64(stmt, 0));
  return count > 0;
}

StoreStatus check_currency_code(const std::optional<std::string>& code) {
  if (!code || code->empty()) return tavo_core::ok;
  const bool letters = code->size() == 3 && std::all_of(code->begin(), code->end(), [](char c) { return c >= 'A' && c <= 'Z'; });
  if (!letters) return tavo_core::err(StoreError(VK::InvalidCurrencyCode));
  return tavo_core::ok;
}

StoreStatus check_client_name(sqlite::Connection& connection, std::string_view name,
                              std::optional<std::string_view> excluded_id) {
  TAVO_TRY(check_name(name, "Client name"));
  TAVO_ASSIGN_OR_RETURN(auto taken, name_taken(connection, "SELECT id, name FROM client", {}, name, excluded_id));
  if (taken) return tavo_core::err(StoreError(VK::DuplicateClientName));
  return tavo_core::ok;
}

StoreStatus check_project_name(sqlite::Connection& connection, std::string_view name, std::string_view client_id,
                               std::optional<std::string_view> excluded_id) {
  TAVO_TRY(check_name(name, "Project name"));
  if (client_id.empty()) return tavo_core::err(StoreError(ValidationError::missing_field("Client ID")));
  const std::vector<std::string> client{std::string(client_id)};
  if (auto status = require_row(connection, "SELECT COUNT(*) FROM client WHERE id = ?1", client, VK::ClientNotFound);
      !status) {
    return status;
  }
  TAVO_ASSIGN_OR_RETURN(auto taken, name_taken(connection, "SELECT id, name FROM project WHERE client_id = ?1", client, name, excluded_id));
  if (taken) return tavo_core::err(StoreError(VK::DuplicateProjectName));
  return tavo_core::ok;
}

StoreResult<std::optional<tavo_core::SavedFilterRow>> find_saved_filter_by_name(sqlite::Connection& connection,
                                                                     std::string_view name) {
  auto key_of = [](std::string_view text) { return tavo_core::unicode::to_lower(tavo_core::unicode::trim(text)); };
  const std::string key = key_of(name);
  TAVO_ASSIGN_OR_RETURN(auto stmt, connection.prepare(fmt::format("SELECT {} FROM saved_filter", rows::SAVED_FILTER_COLUMNS)));
  std::vector<tavo_core::SavedFilterRow> filters;
  for (;;) {
    TAVO_ASSIGN_OR_RETURN(auto more, stmt.step());
    if (!more) break;
    TAVO_ASSIGN_OR_RETURN(auto filter, saved_filters::map_saved_filter_row(stmt));
    filters.push_back(std::move(filter));
  }
  for (auto& filter : filters) {
    if (key_of(filter.name) == key) return std::optional<tavo_core::SavedFilterRow>(std::move(filter));
  }
  return std::optional<tavo_core::SavedFilterRow>();
}

StoreStatus check_entry_refs(sqlite::Connection& connection, std::string_view client_id, std::string_view project_id,
                             std::string_view description) {
  if (client_id.empty()) return tavo_core::err(StoreError(ValidationError::missing_field("Client ID")));
  if (project_id.empty()) return tavo_core::err(StoreError(ValidationError::missing_field("Project ID")));
  if (tavo_core::unicode::trim(description).empty()) {
    return tavo_core::err(StoreError(ValidationError::missing_field("Description")));
  }
  const std::string client(client_id);
  const std::string project(project_id);
  if (auto s = require_row(connection, "SELECT COUNT(*) FROM client WHERE id = ?1", {client}, VK::ClientNotFound); !s) {
    return s;
  }
  if (auto s = require_row(connection, "SELECT COUNT(*) FROM project WHERE id = ?1", {project}, VK::ProjectNotFound); !s) {
    return s;
  }
  return require_row(connection, "SELECT COUNT(*) FROM project WHERE id = ?1 AND client_id = ?2", {project, client},
                     VK::ProjectDoesNotBelongToClient);
}

StoreStatus check_overlap(sqlite::Connection& connection, std::string_view client_id, std::string_view project_id,
                          std::string_view description, tavo_core::Instant start, tavo_core::Instant end,
                          tavo_core::Instant now) {
  TAVO_TRY(check_entry_refs(connection, client_id, project_id, description));
  if (end <= start) return tavo_core::err(StoreError(VK::InvalidTimeRange));
  if (span_math::millis_between(start, end) > kMaxEntryMillis) return tavo_core::err(StoreError(VK::DurationTooLong));
  if (start > now) return tavo_core::err(StoreError(VK::StartTimeInFuture));
  return count_overlapping(connection, project_id, start, end);
}

StoreStatus count_overlapping(sqlite::Connection& connection, std::string_view project_id, tavo_core::Instant start,
                              tavo_core::Instant end) {
  TAVO_ASSIGN_OR_RETURN(auto overlapping, row_exists(
      connection, "SELECT COUNT(*) FROM time_entry WHERE project_id = ?1 AND start_time < ?2 AND end_time > ?3",
      {std::string(project_id), tavo_core::format_db_timestamp(end), tavo_core::format_db_timestamp(start)}));
  if (overlapping) return tavo_core::err(StoreError(VK::OverlappingTimeEntries));
  return tavo_core::ok;
}

}  // namespace tavo_storage::ops
