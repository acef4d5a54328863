#pragma once
// Readers of one column of a row of the macOS edition's Core Data store, which another program
// wrote: any column may be missing, NULL or of the wrong kind. They never fail; what cannot be
// taken over reads as absent (or clamped) and is counted per table and column. The store is
// opened read-only, and only the known entity tables are read.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tavo_core/instant.hpp"
#include "tavo_storage/backup/macos/import_report.hpp"
#include "tavo_storage/error.hpp"
#include "zarvo_graph/sqlite.hpp"

namespace tavo_storage::backup::macos {

// Core Data dates count seconds from 2001-01-01 00:00:00 UTC.
inline constexpr std::int64_t kCoreDataEpochMillis = 978'307'200'000;

struct ReadingContext {
  const zarvo_graph::sqlite::Statement& row;
  std::string table;
  LossyCounts& lossy;
};

std::optional<std::string> read_text_column(ReadingContext& context, std::string_view column);
std::optional<double> read_real_column(ReadingContext& context, std::string_view column);
std::optional<std::int64_t> read_i64_column(ReadingContext& context, std::string_view column);
// A value outside 32 bits is counted and clamped.
std::optional<std::int32_t> read_i32_column(ReadingContext& context, std::string_view column);
// One of the accepted texts, compared exactly; NULL or empty is none without a loss, any other
// text none and a loss.
std::optional<std::string> read_enum_column(ReadingContext& context, std::string_view column,
                                            std::span<const std::string_view> accepted);
// The row's Z_PK; an error when it is missing or no integer.
StoreResult<std::int64_t> read_z_pk(const ReadingContext& context);
// Millisecond precision; outside 0000-12-30 to 9999-12-31 it is counted and absent.
std::optional<tavo_core::Instant> core_data_date(ReadingContext& context, std::string_view column);

struct IdReassignment {
  std::string new_id;
  std::optional<std::string> own_id;  // none when the row had no id or an empty one
  std::string table_tag;
  bool taken = false;  // the own id was used already (else it was missing)
};

struct IdClaim {
  std::string id;
  std::optional<IdReassignment> reassignment;
};

// The row keeps its own id when no earlier row took it (ignoring ASCII case); otherwise it gets
// a fresh lower-case UUID. `used` holds lower-cased ids and grows by the one given out.
IdClaim claim_unique_id(std::set<std::string>& used, std::string_view table_tag,
                        const std::optional<std::string>& own_id);

// Opens the file read-only and checks that it is an SQLite database that is_core_data_store
// recognises; anything else gives Backup UnsupportedPayload.
StoreResult<zarvo_graph::sqlite::Connection> open_core_data_store(const std::filesystem::path& path);
// The names of the store's tables.
StoreResult<std::vector<std::string>> core_data_tables(zarvo_graph::sqlite::Connection& connection);
// Every row of a known entity table (by entity name) in Z_PK order; the first error of a visit
// ends the walk with it. An unknown entity reads no row; a table the store does not have reads
// none either.
StoreStatus for_each_entity_row(zarvo_graph::sqlite::Connection& connection, std::string_view entity,
                                LossyCounts& lossy, const std::function<StoreStatus(ReadingContext&)>& visit);

}  // namespace tavo_storage::backup::macos
