#pragma once
// The catalog guard's view of one write through the rows it touched: temporary triggers keep,
// for every client, project and time entry the write touches, its link columns as they were
// when the write began; after the write the links of the touched rows, and of the rows that
// take their links from them, are worked out before and after, and only those are compared.

#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "zarvo_graph/catalog.hpp"

namespace zarvo_graph::catalog::detail {

// A catalog item URN "zarvo:core/<org|engagement>/<id>" in its canonical text (id
// lower-cased), or nothing for any other text, another application or another type.
std::optional<std::string> catalog_item_urn(std::string&& text);

// Switches the triggers on (before the write) and off (after it, emptying the kept rows);
// switching on fails on a connection without the triggers.
GraphStatus set_write_guard_capture(sqlite::Connection& connection, bool on);
// Switches the triggers off without touching the kept rows (a write that is being rolled back).
void stop_write_guard_capture(sqlite::Connection& connection);

// The links new since the write began among the rows it touched and the rows that take their
// links from them, restricted to links whose URN is in `watched`; a link may come twice.
GraphResult<std::vector<CatalogRef>> new_refs_of_touched_rows(sqlite::Connection& connection,
                                                              const std::unordered_set<std::string>& watched);

}  // namespace zarvo_graph::catalog::detail
