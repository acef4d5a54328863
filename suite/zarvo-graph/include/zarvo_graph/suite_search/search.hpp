#pragma once
// The suite search: nodes of the applications' search databases found by a typed text, ranked
// again together, and the newest nodes of each kind for an empty query. Runs on the caller's
// thread through the caller's reader.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zarvo_graph/error.hpp"
#include "zarvo_graph/graph_reader.hpp"
#include "zarvo_graph/suite_search/hits.hpp"
#include "zarvo_graph/suite_search/kind.hpp"

namespace zarvo_graph::suite_search {

// At most `limit` hits per kind (0 counts as 1, above 50 as 50), in kind order, ranked by one
// bm25 over all candidates with done tasks behind open ones. The excluded application's search
// database is not read. A text without a word gives the empty list without reading anything.
GraphResult<std::vector<SuiteSearchHit>> search(GraphReader& reader, std::string_view query, SuiteApp excluded,
                                                std::uint64_t limit);
// The newest nodes of each kind, at most `limit` per kind.
GraphResult<std::vector<SuiteSearchHit>> recent(GraphReader& reader, SuiteApp excluded, std::uint64_t limit);

// The newest nodes of the kind in one search database: by timestamp, then rowid, descending.
GraphResult<std::vector<NodeRecord>> recent_nodes_of_kind(sqlite::Connection& db, SuiteSearchKind kind,
                                                          std::int64_t limit);

// "2024-05-01" and "01.05.2024" for a text starting DDDD-DD-DD; nothing otherwise.
std::vector<std::string> date_variants(const std::optional<std::string>& text);
// 123456 cents: "1234,56", "1.234,56", "1234.56"; nothing for none.
std::vector<std::string> amount_variants(std::optional<std::int64_t> cents);

}  // namespace zarvo_graph::suite_search
