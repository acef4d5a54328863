#include "tavo_storage/backup/coredata.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "migrations.hpp"
#include "zarvo_graph/sqlite.hpp"

namespace tavo_storage::backup::coredata {

namespace {

namespace sqlite = zarvo_graph::sqlite;

constexpr std::size_t kMaxListedTexts = 10;
constexpr std::array<std::string_view, 3> kBookkeepingColumns = {"Z_PK", "Z_ENT", "Z_OPT"};
constexpr std::array<std::string_view, 3> kBookkeepingTables = {"Z_METADATA", "Z_PRIMARYKEY", "Z_MODELCACHE"};

template <class List>
bool contains(const List& list, std::string_view name) {
  return std::find(list.begin(), list.end(), name) != list.end();
}

StoreResult<bool> has_table(sqlite::Connection& connection, std::string_view name) {
  auto exists = db::table_exists(connection, name);
  if (!exists) return tavo_core::err(StoreError(exists.error()));
  return *exists;
}

// Every value of the first column of a query without parameters.
StoreResult<std::vector<std::string>> texts_of(sqlite::Connection& connection, std::string_view sql,
                                               std::optional<std::string_view> bound = std::nullopt) {
  auto statement = connection.prepare(sql);
  if (!statement) return tavo_core::err(StoreError(statement.error()));
  if (bound) statement->bind(1, *bound);
  std::vector<std::string> texts;
  for (;;) {
    auto more = statement->step();
    if (!more) return tavo_core::err(StoreError(more.error()));
    if (!*more) return texts;
    texts.push_back(statement->get_text(0));
  }
}

StoreResult<std::uint64_t> count_of(sqlite::Connection& connection, const std::string& sql) {
  auto count = connection.query_int64(sql);
  if (!count) return tavo_core::err(StoreError(count.error()));
  return static_cast<std::uint64_t>(std::max<std::int64_t>(0, count->value_or(0)));
}

std::string dotted(std::string_view table, std::string_view column) { return fmt::format("{}.{}", table, column); }

// One known table of the walk: its rows, its columns against the descriptor.
StoreStatus probe_known_table(sqlite::Connection& connection, const EntityDescriptor& entity, std::size_t slot,
                              CoreDataProbe& probe) {
  const auto claimed = probe.claimed_model;
  if (claimed && entity.first_model > *claimed) probe.newer_than_claimed.emplace_back(entity.table);
  probe.detected_model = std::max(probe.detected_model, entity.first_model);
  TAVO_ASSIGN_OR_RETURN(probe.source_rows[slot], count_rows(connection, entity.table));
  TAVO_ASSIGN_OR_RETURN(const auto columns, table_columns(connection, entity.table));
  if (!contains(columns, "Z_PK")) probe.tables_without_pk.emplace_back(entity.table);
  for (const auto& column : columns) {
    if (contains(kBookkeepingColumns, column)) continue;
    const auto known = std::find_if(entity.columns.begin(), entity.columns.end(),
                                    [&](const ColumnDescriptor& d) { return d.name == column; });
    if (known != entity.columns.end()) {
      probe.detected_model = std::max(probe.detected_model, known->first_model);
      if (claimed && entity.first_model <= *claimed && known->first_model > *claimed) {
        probe.newer_than_claimed.push_back(dotted(entity.table, column));
      }
      continue;
    }
    TAVO_ASSIGN_OR_RETURN(const auto values,
                          count_of(connection, fmt::format("SELECT COUNT(*) FROM {} WHERE {} IS NOT NULL",
                                                           quote_identifier(entity.table), quote_identifier(column))));
    probe.unknown_columns.push_back(UnknownColumn{std::string(entity.table), column, values});
  }
  if (!claimed) return tavo_core::ok;
  for (const auto& d : entity.columns) {
    if (d.first_model <= *claimed && !contains(columns, d.name)) probe.missing_columns.push_back(dotted(entity.table, d.name));
  }
  return tavo_core::ok;
}

}  // namespace

std::string_view model_name(CoreDataModel model) {
  static constexpr std::array<std::string_view, 7> kNames = {"V1", "V2", "V3", "V4", "V5", "V6", "V7"};
  return kNames[static_cast<std::size_t>(model)];
}

std::optional<CoreDataModel> parse_claimed_model(std::string_view text) {
  if (text.empty() || text == kFirstModelName) return CoreDataModel::V1;
  if (text.size() == 1 && text[0] >= '2' && text[0] <= '7') return static_cast<CoreDataModel>(text[0] - '1');
  return std::nullopt;
}

StoreResult<bool> is_core_data_store(sqlite::Connection& connection) {
  TAVO_ASSIGN_OR_RETURN(const bool entries, has_table(connection, "ZTIMEENTRY"));
  if (entries) return true;
  return has_table(connection, "Z_METADATA");
}

std::string quote_identifier(std::string_view name) {
  std::string quoted = "\"";
  for (const char c : name) {
    quoted.push_back(c);
    if (c == '"') quoted.push_back('"');
  }
  quoted.push_back('"');
  return quoted;
}

std::string join_limited(std::span<const std::string> texts) {
  std::string out;
  for (std::size_t i = 0; i < texts.size() && i < kMaxListedTexts; ++i) out += (i ? ", " : "") + texts[i];
  if (texts.size() > kMaxListedTexts) out += fmt::format(", … (+{})", texts.size() - kMaxListedTexts);
  return out;
}

StoreResult<std::uint64_t> count_rows(sqlite::Connection& connection, std::string_view table) {
  return count_of(connection, fmt::format("SELECT COUNT(*) FROM {}", quote_identifier(table)));
}

StoreResult<std::vector<std::string>> table_columns(sqlite::Connection& connection, std::string_view table) {
  return texts_of(connection, "SELECT name FROM pragma_table_info(?1) ORDER BY cid", table);
}

StoreResult<CoreDataProbe> probe_store(sqlite::Connection& connection, const std::optional<std::string>& claimed_text) {
  CoreDataProbe probe;
  probe.claimed_text = claimed_text;
  if (claimed_text) probe.claimed_model = parse_claimed_model(*claimed_text);
  const auto claimed = probe.claimed_model;

  TAVO_ASSIGN_OR_RETURN(const auto tables,
                        texts_of(connection, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"));
  for (const auto& table : tables) {
    if (table.starts_with("sqlite_") || contains(kBookkeepingTables, table)) continue;
    const auto known = std::find_if(KNOWN_ENTITIES.begin(), KNOWN_ENTITIES.end(),
                                    [&](const EntityDescriptor& e) { return e.table == table; });
    if (known != KNOWN_ENTITIES.end()) {
      TAVO_TRY(probe_known_table(connection, *known, static_cast<std::size_t>(known - KNOWN_ENTITIES.begin()), probe));
      continue;
    }
    TAVO_ASSIGN_OR_RETURN(const auto rows, count_rows(connection, table));
    probe.unknown_tables.push_back(UnknownTable{table, rows});
  }

  if (claimed) {
    for (const auto& entity : KNOWN_ENTITIES) {
      if (entity.first_model <= *claimed && !contains(tables, entity.table)) probe.missing_tables.emplace_back(entity.table);
    }
    if (*claimed == CoreDataModel::V1) probe.missing_first_model_tables = tables_not_found(FIRST_MODEL_TABLES, tables);
  }

  if (contains(tables, "Z_PRIMARYKEY")) {
    TAVO_ASSIGN_OR_RETURN(const auto columns, table_columns(connection, "Z_PRIMARYKEY"));
    if (has_z_name_column(columns)) {
      TAVO_ASSIGN_OR_RETURN(const auto names,
                            texts_of(connection, "SELECT Z_NAME FROM Z_PRIMARYKEY WHERE Z_NAME IS NOT NULL ORDER BY Z_ENT"));
      for (const auto& name : names) {
        if (!is_known_entity(name)) probe.unknown_entities.push_back(name);
      }
    }
  }
  return probe;
}

bool has_z_name_column(std::span<const std::string> columns) { return contains(columns, "Z_NAME"); }

bool is_known_entity(std::string_view entity) {
  return std::any_of(KNOWN_ENTITIES.begin(), KNOWN_ENTITIES.end(),
                     [&](const EntityDescriptor& known) { return known.entity == entity; });
}

std::vector<std::string> tables_not_found(std::span<const std::string_view> required, std::span<const std::string> found) {
  std::vector<std::string> missing;
  for (const auto name : required) {
    if (!contains(found, name)) missing.emplace_back(name);
  }
  return missing;
}

}  // namespace tavo_storage::backup::coredata
