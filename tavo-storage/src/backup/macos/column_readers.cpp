#include "tavo_storage/backup/macos/column_readers.hpp"

#include <fmt/format.h>
#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "ops/rows.hpp"
#include "tavo_core/unicode.hpp"
#include "tavo_storage/backup/coredata.hpp"

namespace tavo_storage::backup::macos {

namespace {

namespace sqlite = zarvo_graph::sqlite;

// 0000-12-30 00:00:00 and 9999-12-31 23:59:59 UTC in seconds from the Core Data epoch.
constexpr double kEarliestSeconds = -63114076800.0;
constexpr double kLatestSeconds = 252423993599.0;

std::optional<int> column_index(const sqlite::Statement& row, std::string_view column) {
  for (int i = 0; i < row.column_count(); ++i) {
    if (row.column_name(i) == column) return i;
  }
  return std::nullopt;
}

void count_loss(ReadingContext& context, std::string_view column) {
  ++context.lossy[{context.table, std::string(column)}];
}

StoreError unsupported() { return StoreError(BackupError::Kind::UnsupportedPayload); }

}  // namespace

std::optional<std::string> read_text_column(ReadingContext& context, std::string_view column) {
  const auto index = column_index(context.row, column);
  if (!index || context.row.is_null(*index)) return std::nullopt;
  if (context.row.column_type(*index) == SQLITE_TEXT) {
    std::string text = context.row.get_text(*index);
    if (tavo_core::unicode::is_valid_utf8(text)) return text;
  }
  count_loss(context, column);
  return std::nullopt;
}

std::optional<double> read_real_column(ReadingContext& context, std::string_view column) {
  const auto index = column_index(context.row, column);
  if (!index || context.row.is_null(*index)) return std::nullopt;
  const int type = context.row.column_type(*index);
  if (type == SQLITE_INTEGER) return static_cast<double>(context.row.get_int64(*index));
  if (type == SQLITE_FLOAT) {
    const double value = context.row.get_double(*index);
    if (std::isfinite(value)) return value;
  }
  count_loss(context, column);
  return std::nullopt;
}

std::optional<std::int64_t> read_i64_column(ReadingContext& context, std::string_view column) {
  const auto index = column_index(context.row, column);
  if (!index || context.row.is_null(*index)) return std::nullopt;
  if (context.row.column_type(*index) == SQLITE_INTEGER) return context.row.get_int64(*index);
  count_loss(context, column);
  return std::nullopt;
}

std::optional<std::int32_t> read_i32_column(ReadingContext& context, std::string_view column) {
  const auto value = read_i64_column(context, column);
  if (!value) return std::nullopt;
  constexpr auto kMin = std::numeric_limits<std::int32_t>::min();
  constexpr auto kMax = std::numeric_limits<std::int32_t>::max();
  if (*value < kMin || *value > kMax) {
    count_loss(context, column);
    return *value < kMin ? kMin : kMax;
  }
  return static_cast<std::int32_t>(*value);
}

std::optional<std::string> read_enum_column(ReadingContext& context, std::string_view column,
                                            std::span<const std::string_view> accepted) {
  auto text = read_text_column(context, column);
  if (!text || text->empty()) return std::nullopt;
  if (std::find(accepted.begin(), accepted.end(), *text) != accepted.end()) return text;
  count_loss(context, column);
  return std::nullopt;
}

StoreResult<std::int64_t> read_z_pk(const ReadingContext& context) {
  const auto index = column_index(context.row, "Z_PK");
  if (!index || context.row.column_type(*index) != SQLITE_INTEGER) {
    return tavo_core::err(StoreError(
        sqlite::SqliteError{SQLITE_MISMATCH, SQLITE_MISMATCH, fmt::format("{}: Z_PK is not an integer", context.table)}));
  }
  return context.row.get_int64(*index);
}

std::optional<tavo_core::Instant> core_data_date(ReadingContext& context, std::string_view column) {
  const auto seconds = read_real_column(context, column);
  if (!seconds) return std::nullopt;
  if (*seconds < kEarliestSeconds || *seconds > kLatestSeconds) {
    count_loss(context, column);
    return std::nullopt;
  }
  // Within the bounds the product is far inside the 64-bit range; std::round rounds halves away
  // from zero.
  const auto millis = static_cast<std::int64_t>(std::round(*seconds * 1000.0));
  std::int64_t unix_millis = 0;
  std::optional<tavo_core::Instant> instant;
  if (!__builtin_add_overflow(millis, kCoreDataEpochMillis, &unix_millis)) {
    instant = tavo_core::Instant::from_unix_millis(unix_millis);
  }
  if (!instant) count_loss(context, column);
  return instant;
}

IdClaim claim_unique_id(std::set<std::string>& used, std::string_view table_tag,
                        const std::optional<std::string>& own_id) {
  const bool has_own = own_id && !own_id->empty();
  if (has_own && used.insert(tavo_core::unicode::ascii_lower(*own_id)).second) return IdClaim{*own_id, std::nullopt};
  std::string fresh;
  do {
    fresh = new_record_id();
  } while (!used.insert(fresh).second);
  IdReassignment record{fresh, has_own ? own_id : std::nullopt, std::string(table_tag), has_own};
  return IdClaim{fresh, std::move(record)};
}

StoreResult<sqlite::Connection> open_core_data_store(const std::filesystem::path& path) {
  auto connection = sqlite::Connection::open(path, sqlite::Connection::Mode::read_only);
  if (!connection) return tavo_core::err(unsupported());
  // A file that is no database fails at its first query, not at the open.
  auto recognised = coredata::is_core_data_store(*connection);
  if (!recognised || !*recognised) return tavo_core::err(unsupported());
  return std::move(*connection);
}

StoreResult<std::vector<std::string>> core_data_tables(sqlite::Connection& connection) {
  auto statement = connection.prepare("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name");
  if (!statement) return tavo_core::err(StoreError(statement.error()));
  std::vector<std::string> names;
  for (;;) {
    auto more = statement->step();
    if (!more) return tavo_core::err(StoreError(more.error()));
    if (!*more) return names;
    names.push_back(statement->get_text(0));
  }
}

StoreStatus for_each_entity_row(sqlite::Connection& connection, std::string_view entity, LossyCounts& lossy,
                                const std::function<StoreStatus(ReadingContext&)>& visit) {
  const auto known = std::find_if(coredata::KNOWN_ENTITIES.begin(), coredata::KNOWN_ENTITIES.end(),
                                  [&](const coredata::EntityDescriptor& e) { return e.entity == entity; });
  if (known == coredata::KNOWN_ENTITIES.end()) return tavo_core::ok;
  TAVO_ASSIGN_OR_RETURN(const auto tables, core_data_tables(connection));
  if (std::find(tables.begin(), tables.end(), known->table) == tables.end()) return tavo_core::ok;
  auto statement = connection.prepare(fmt::format("SELECT * FROM {} ORDER BY Z_PK", coredata::quote_identifier(known->table)));
  if (!statement) return tavo_core::err(StoreError(statement.error()));
  ReadingContext context{*statement, std::string(known->table), lossy};
  for (;;) {
    auto more = statement->step();
    if (!more) return tavo_core::err(StoreError(more.error()));
    if (!*more) return tavo_core::ok;
    TAVO_TRY(visit(context));
  }
}

}  // namespace tavo_storage::backup::macos
