#pragma once
// What the import of the macOS edition's Core Data store knows of its seven model versions:
// the entities, their tables and typed columns with the model that brought each, and the probe
// that takes stock of a store against that description. Every name compares byte for byte: no
// trimming, no case folding. Only reads the store; any thread may call it with its own connection.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tavo_storage/error.hpp"

namespace zarvo_graph::sqlite {
class Connection;
}

namespace tavo_storage::backup::coredata {

// The name of the first model, which a backup may claim alone.
inline constexpr std::string_view kFirstModelName = "QuorvelLedgerSchema";

// The model versions of the macOS edition, in order.
enum class CoreDataModel : std::uint8_t { V1, V2, V3, V4, V5, V6, V7 };
// "V1" to "V7".
std::string_view model_name(CoreDataModel model);

// How a column is stored: booleans are integers; a reference holds the target row's Z_PK; a
// date is REAL seconds since 2001-01-01 00:00:00 UTC; a decimal is REAL.
enum class ColumnKind { Integer, Reference, Date, Decimal, Text };

struct ColumnDescriptor {
  std::string_view name;
  ColumnKind kind;
  CoreDataModel first_model;
};

struct EntityDescriptor {
  std::string_view entity;
  std::string_view table;
  CoreDataModel first_model;
  std::span<const ColumnDescriptor> columns;  // without the bookkeeping Z_PK, Z_ENT, Z_OPT
};

namespace detail {
using K = ColumnKind;
using M = CoreDataModel;
inline constexpr std::array<ColumnDescriptor, 11> kClientColumns = {{
    {"ZCOLOR", K::Text, M::V1},
    {"ZCREATEDAT", K::Date, M::V1},
    {"ZHOURLYRATE", K::Decimal, M::V1},
    {"ZID", K::Text, M::V1},
    {"ZISACTIVE", K::Integer, M::V1},
    {"ZNAME", K::Text, M::V1},
    {"ZUPDATEDAT", K::Date, M::V1},
    {"ZCURRENCYCODE", K::Text, M::V3},
    {"ZROUNDINGINCREMENTMINUTES", K::Integer, M::V3},
    {"ZROUNDINGMODE", K::Text, M::V3},
    {"ZZGORGID", K::Text, M::V5},
}};
inline constexpr std::array<ColumnDescriptor, 15> kProjectColumns = {{
    {"ZCREATEDAT", K::Date, M::V1},
    {"ZPROJECTDESCRIPTION", K::Text, M::V1},
    {"ZHOURLYRATE", K::Decimal, M::V1},
    {"ZID", K::Text, M::V1},
    {"ZISACTIVE", K::Integer, M::V1},
    {"ZNAME", K::Text, M::V1},
    {"ZUPDATEDAT", K::Date, M::V1},
    {"ZCLIENT", K::Reference, M::V1},
    {"ZBILLABLEDEFAULT", K::Integer, M::V3},
    {"ZROUNDINGINCREMENTMINUTES", K::Integer, M::V3},
    {"ZROUNDINGMODE", K::Text, M::V3},
    {"ZZGENGAGEMENTID", K::Text, M::V5},
    {"ZBUDGETAMOUNT", K::Decimal, M::V6},
    {"ZBUDGETPERIOD", K::Text, M::V6},
    {"ZBUDGETTYPE", K::Text, M::V6},
}};
inline constexpr std::array<ColumnDescriptor, 16> kTimeEntryColumns = {{
    {"ZCREATEDAT", K::Date, M::V1},
    {"ZENTRYDESCRIPTION", K::Text, M::V1},
    {"ZDURATION", K::Integer, M::V1},
    {"ZENDTIME", K::Date, M::V1},
    {"ZID", K::Text, M::V1},
    {"ZISMANUAL", K::Integer, M::V1},
    {"ZISRUNNING", K::Integer, M::V1},
    {"ZSTARTTIME", K::Date, M::V1},
    {"ZUPDATEDAT", K::Date, M::V1},
    {"ZCLIENT", K::Reference, M::V1},
    {"ZPROJECT", K::Reference, M::V1},
    {"ZBILLABLE", K::Integer, M::V3},
    {"ZLASTHEARTBEAT", K::Date, M::V3},
    {"ZNOTES", K::Text, M::V3},
    {"ZZGINVOICEREF", K::Text, M::V5},
    {"ZFROZENEARNINGS", K::Decimal, M::V7},
}};
inline constexpr std::array<ColumnDescriptor, 10> kWebhookConfigColumns = {{
    {"ZCREATEDAT", K::Date, M::V1},
    {"ZEVENTS", K::Text, M::V1},
    {"ZID", K::Text, M::V1},
    {"ZISACTIVE", K::Integer, M::V1},
    {"ZNAME", K::Text, M::V1},
    {"ZRETRYATTEMPTS", K::Integer, M::V1},
    {"ZSECRET", K::Text, M::V1},
    {"ZTIMEOUT", K::Integer, M::V1},
    {"ZUPDATEDAT", K::Date, M::V1},
    {"ZURL", K::Text, M::V1},
}};
inline constexpr std::array<ColumnDescriptor, 11> kWebhookDeliveryColumns = {{
    {"ZATTEMPTS", K::Integer, M::V1},
    {"ZCREATEDAT", K::Date, M::V1},
    {"ZEVENT", K::Text, M::V1},
    {"ZID", K::Text, M::V1},
    {"ZLASTATTEMPTAT", K::Date, M::V1},
    {"ZNEXTRETRYAT", K::Date, M::V1},
    {"ZPAYLOAD", K::Text, M::V1},
    {"ZRESPONSEBODY", K::Text, M::V1},
    {"ZRESPONSECODE", K::Integer, M::V1},
    {"ZSTATUS", K::Text, M::V1},
    {"ZWEBHOOK", K::Reference, M::V1},
}};
inline constexpr std::array<ColumnDescriptor, 3> kActivitySampleColumns = {{
    {"ZAPPBUNDLEID", K::Text, M::V4},
    {"ZAPPNAME", K::Text, M::V4},
    {"ZTIMESTAMP", K::Date, M::V4},
}};
}  // namespace detail

// The six entities, in this order; every comparison walks them so.
inline constexpr std::array<EntityDescriptor, 6> KNOWN_ENTITIES = {{
    {"Client", "ZCLIENT", CoreDataModel::V1, detail::kClientColumns},
    {"Project", "ZPROJECT", CoreDataModel::V1, detail::kProjectColumns},
    {"TimeEntry", "ZTIMEENTRY", CoreDataModel::V1, detail::kTimeEntryColumns},
    {"WebhookConfig", "ZWEBHOOKCONFIG", CoreDataModel::V1, detail::kWebhookConfigColumns},
    {"WebhookDelivery", "ZWEBHOOKDELIVERY", CoreDataModel::V1, detail::kWebhookDeliveryColumns},
    {"ActivitySample", "ZACTIVITYSAMPLE", CoreDataModel::V4, detail::kActivitySampleColumns},
}};

// The tables every store of the first model has.
inline constexpr std::array<std::string_view, 3> FIRST_MODEL_TABLES = {"ZCLIENT", "ZPROJECT", "ZTIMEENTRY"};

// The model a backup's model text names: "" and "QuorvelLedgerSchema" are V1, "2" to "7" the
// others; any other text names none.
std::optional<CoreDataModel> parse_claimed_model(std::string_view text);

struct UnknownTable {
  std::string name;
  std::uint64_t rows = 0;
  friend bool operator==(const UnknownTable&, const UnknownTable&) = default;
};
struct UnknownColumn {
  std::string table;
  std::string column;
  std::uint64_t values = 0;  // non-NULL values
  friend bool operator==(const UnknownColumn&, const UnknownColumn&) = default;
};

// What a store holds beside the description; each list in the order of the walk.
struct CoreDataProbe {
  std::vector<std::string> missing_tables;
  std::vector<std::string> missing_columns;  // "<table>.<column>"
  std::vector<UnknownTable> unknown_tables;
  std::vector<UnknownColumn> unknown_columns;
  std::vector<std::string> unknown_entities;
  std::vector<std::string> newer_than_claimed;  // tables, and "<table>.<column>"
  std::vector<std::string> tables_without_pk;
  std::vector<std::string> missing_first_model_tables;
  std::optional<std::string> claimed_text;
  // ZCLIENT, ZPROJECT, ZTIMEENTRY, ZWEBHOOKCONFIG, ZWEBHOOKDELIVERY, ZACTIVITYSAMPLE; 0 when absent.
  std::array<std::uint64_t, 6> source_rows{};
  std::optional<CoreDataModel> claimed_model;
  CoreDataModel detected_model = CoreDataModel::V1;
};

// True for a table ZTIMEENTRY, else exactly for a table Z_METADATA.
StoreResult<bool> is_core_data_store(zarvo_graph::sqlite::Connection& connection);
// Takes stock of the store against the description, for the claimed model text if any.
StoreResult<CoreDataProbe> probe_store(zarvo_graph::sqlite::Connection& connection,
                                       const std::optional<std::string>& claimed_text);
StoreResult<std::uint64_t> count_rows(zarvo_graph::sqlite::Connection& connection, std::string_view table);
// The column names in declaration order.
StoreResult<std::vector<std::string>> table_columns(zarvo_graph::sqlite::Connection& connection,
                                                    std::string_view table);
// The name in double quotes, each double quote in it doubled.
std::string quote_identifier(std::string_view name);
// The first ten texts joined with ", ", then ", … (+n)" for the n left out.
std::string join_limited(std::span<const std::string> texts);

bool has_z_name_column(std::span<const std::string> columns);
bool is_known_entity(std::string_view entity);
// The required names that are not found, in required order, duplicates kept.
std::vector<std::string> tables_not_found(std::span<const std::string_view> required, std::span<const std::string> found);

}  // namespace tavo_storage::backup::coredata
