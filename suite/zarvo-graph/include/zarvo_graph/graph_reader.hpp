#pragma once
// The typed, read-only view of one suite container: the core database and the search database
// of each suite application, opened read-only when they exist. Opened for one piece of work and
// dropped after it; it never writes, creates a file or logs. One thread at a time uses a reader:
// its connections have no mutex of their own, so every thread that reads opens its own.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "zarvo_graph/catalog.hpp"
#include "zarvo_graph/core_store/action_registration.hpp"
#include "zarvo_graph/core_store/catalog_records.hpp"
#include "zarvo_graph/core_store/queued_action.hpp"
#include "zarvo_graph/edge_record.hpp"
#include "zarvo_graph/error.hpp"
#include "zarvo_graph/node_record.hpp"
#include "zarvo_graph/sqlite.hpp"
#include "zarvo_graph/suite_app.hpp"

namespace zarvo_graph {

// An edge and the node at its other end, when that node's search database holds it.
struct EdgeWithNode {
  EdgeRecord edge;
  std::optional<NodeRecord> node;
};

class GraphReader {
 public:
  struct Projection {
    SuiteApp app;
    sqlite::Connection connection;
  };

  // Never fails: a store that is missing or does not open is absent. The search databases are
  // those of pelu, tavo, ranvo and vux, in that order; core has none.
  static GraphReader open(const std::filesystem::path& container);

  GraphReader(GraphReader&&) noexcept = default;
  GraphReader& operator=(GraphReader&&) noexcept = default;

  // Core queries answer nothing or the empty list without a core database; a row that breaks
  // its mapper fails the query, a row that maps to nothing is left out.
  GraphResult<std::optional<Engagement>> engagement(std::string_view id);
  // Ordered by title in byte order; only those with status "active" when asked.
  GraphResult<std::vector<Engagement>> engagements(bool only_active);
  GraphResult<std::optional<Organization>> organization(std::string_view id);
  GraphResult<std::vector<Organization>> organizations();
  GraphResult<std::optional<Contact>> contact(std::string_view id);
  // The first contact (in table order) one of whose addresses, lower-cased, is the address
  // lower-cased.
  GraphResult<std::optional<Contact>> contact_by_email(std::string_view email);
  GraphResult<std::optional<QueuedAction>> queued_action(std::string_view id);
  // Ordered by actionId; all applications' or one's.
  GraphResult<std::vector<ActionRegistration>> action_registry(std::optional<SuiteApp> app);
  GraphResult<std::vector<EdgeRecord>> edges_of_type(EdgeType type);
  // The edges at the URN, of the given types (none or an empty list: all), each with the node
  // at its other end.
  GraphResult<std::vector<EdgeWithNode>> edges(const SuiteUrn& urn, const std::optional<std::vector<EdgeType>>& types);
  // The items with a stored catalog state, by key; keys that hold no URN are skipped.
  GraphResult<std::vector<std::pair<SuiteUrn, catalog::CatalogItemState>>> catalog_states();

  // The node from the search database of the URN's application.
  GraphResult<std::optional<NodeRecord>> node(const SuiteUrn& urn);
  // At most `limit` nodes of the type, each database's newest timestamp first, the databases in
  // order and not merged: an earlier application's nodes come first.
  GraphResult<std::vector<NodeRecord>> nodes_of_type(std::string_view type, std::optional<SuiteApp> app,
                                                     std::uint64_t limit);
  // Every node of the type, each database's newest timestamp first and the databases in order,
  // handed over one row at a time so that no count of them is ever held in memory.
  GraphStatus visit_nodes_of_type(std::string_view type, const std::function<void(NodeRecord&&)>& visit);
  // The full-text search of the MCP server over every search database: the query through the
  // one MATCH builder (fts_match_expression; nothing is run for a query without a word), nodes
  // of the excluded types left out, at most `limit` rows per database, merged by bm25 score
  // (stable: equal scores keep database order) and cut to `limit`.
  GraphResult<std::vector<NodeRecord>> search_ranked(std::string_view query, std::uint64_t limit,
                                                     const std::vector<std::string>& excluded_types);

  sqlite::Connection* core() { return core_ ? &*core_ : nullptr; }
  std::vector<Projection>& projections() { return projections_; }

 private:
  GraphReader() = default;

  std::optional<sqlite::Connection> core_;
  std::vector<Projection> projections_;
};

}  // namespace zarvo_graph
