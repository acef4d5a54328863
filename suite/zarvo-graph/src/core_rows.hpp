#pragma once
// The SQL of the core store's event-log and edge writes, on an open transaction, with URNs,
// application ids and edge types already in their text forms.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "zarvo_graph/error.hpp"
#include "zarvo_graph/sqlite.hpp"

namespace zarvo_graph::core_store::detail {

// The meta value "minSeq" as a signed 64-bit decimal (optional sign, digits only); anything
// else, NULL or no row counts as 0.
std::int64_t parse_min_seq(const std::optional<std::string>& value);
GraphResult<std::int64_t> read_min_seq(sqlite::Connection& db);

// Appends one event_log row; the new row's seq.
GraphResult<std::int64_t> insert_event_row(sqlite::Connection& db, std::string_view type, std::string_view urn,
                                           std::string_view payload, std::string_view app, std::string_view ts);

struct EdgeRow {
  std::string id;
  std::string from_urn;
  std::string to_urn;
  std::string type;
  std::optional<std::string> props_json;
  std::string created_by;
  std::string created_at;
};
// Inserts the edge, or replaces only propsJSON of the edge with the same ends and type.
GraphStatus upsert_edge_row(sqlite::Connection& db, const EdgeRow& edge);
GraphStatus delete_edge_row(sqlite::Connection& db, std::string_view from_urn, std::string_view to_urn,
                            std::string_view type);

}  // namespace zarvo_graph::core_store::detail
