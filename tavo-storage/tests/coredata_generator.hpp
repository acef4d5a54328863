#pragma once
// Core Data stores of each model version, generated from the entity table: the bookkeeping
// tables, Z_PK, Z_ENT and Z_OPT, and each entity's typed columns up to the model, with
// tables, columns or keys left out and extra statements on request. Built by the sqlite3 tool.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tavo_core/child_process.hpp"
#include "tavo_storage/backup/coredata.hpp"

namespace tavo_storage::testing {

struct GeneratedStore {
  backup::coredata::CoreDataModel model = backup::coredata::CoreDataModel::V1;
  std::set<std::string> without_tables{};
  std::set<std::string> without_columns{};  // "<table>.<column>"
  std::set<std::string> without_pk{};       // tables
  bool with_metadata = true;
  std::string extra_sql{};
};

inline const char* sql_type(backup::coredata::ColumnKind kind) {
  using K = backup::coredata::ColumnKind;
  switch (kind) {
    case K::Integer:
    case K::Reference: return "INTEGER";
    case K::Date: return "TIMESTAMP";
    case K::Decimal: return "DECIMAL";
    case K::Text: return "VARCHAR";
  }
  return "BLOB";
}

inline std::string core_data_sql(const GeneratedStore& spec) {
  std::string sql = "CREATE TABLE Z_PRIMARYKEY (Z_ENT INTEGER PRIMARY KEY, Z_NAME VARCHAR, Z_SUPER INTEGER, Z_MAX INTEGER);\n";
  if (spec.with_metadata) sql += "CREATE TABLE Z_METADATA (Z_VERSION INTEGER PRIMARY KEY, Z_UUID VARCHAR(255), Z_PLIST BLOB);\n";
  sql += "CREATE TABLE Z_MODELCACHE (Z_CONTENT BLOB);\n";
  int ent = 0;
  for (const auto& entity : backup::coredata::KNOWN_ENTITIES) {
    ++ent;
    if (entity.first_model > spec.model) continue;
    sql += "INSERT INTO Z_PRIMARYKEY VALUES (" + std::to_string(ent) + ", '" + std::string(entity.entity) + "', 0, 0);\n";
    const std::string table(entity.table);
    if (spec.without_tables.contains(table)) continue;
    std::string columns = spec.without_pk.contains(table) ? "Z_ROW INTEGER" : "Z_PK INTEGER PRIMARY KEY";
    columns += ", Z_ENT INTEGER, Z_OPT INTEGER";
    for (const auto& column : entity.columns) {
      if (column.first_model > spec.model || spec.without_columns.contains(table + "." + std::string(column.name))) continue;
      columns += ", " + std::string(column.name) + " " + sql_type(column.kind);
    }
    sql += "CREATE TABLE " + table + " (" + columns + ");\n";
  }
  return sql + spec.extra_sql;
}

inline void build_core_data_store(const std::filesystem::path& path, const GeneratedStore& spec) {
  auto run = tavo_core::child_process::run({"sqlite3", path.string(), core_data_sql(spec)});
  ASSERT_TRUE(run.has_value());
  ASSERT_EQ(run->exit_code, 0) << core_data_sql(spec);
}

}  // namespace tavo_storage::testing
