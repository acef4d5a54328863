#include "zarvo_graph/graph_reader.hpp"

#include <algorithm>
#include <iterator>
#include <map>
#include <string>

#include "mapped_rows.hpp"
#include "tavo_core/json_writer.hpp"
#include "zarvo_graph/fts_match.hpp"
#include "tavo_core/unicode.hpp"
#include "zarvo_graph/core_store/container.hpp"
#include "zarvo_graph/db/store_file.hpp"

namespace zarvo_graph {
namespace {

constexpr std::string_view kNodeSql =
    "SELECT urn, title, subtitle, timestamp, propsJSON, searchText, updatedAt FROM nodes WHERE urn = ?1";
constexpr std::string_view kNodesOfTypeSql =
    "SELECT urn, title, subtitle, timestamp, propsJSON, searchText, updatedAt\n"
    "                 FROM nodes WHERE type = ?1 ORDER BY timestamp DESC LIMIT ?2";
constexpr std::string_view kAllNodesOfTypeSql =
    "SELECT urn, title, subtitle, timestamp, propsJSON, searchText, updatedAt\n"
    "                 FROM nodes WHERE type = ?1 ORDER BY timestamp DESC";
constexpr std::string_view kRankedSearchSql =
    "SELECT n.urn, n.title, n.subtitle, n.timestamp, n.propsJSON, n.searchText, n.updatedAt,\n"
    "       bm25(nodes_fts) AS score\n"
    "  FROM nodes_fts JOIN nodes n ON n.rowid = nodes_fts.rowid\n"
    " WHERE nodes_fts MATCH ?1 AND n.type NOT IN (SELECT value FROM json_each(?3))\n"
    " ORDER BY score ASC LIMIT ?2";
constexpr std::string_view kEdgeColumns = "SELECT id, fromUrn, toUrn, type, propsJSON, createdBy, createdAt FROM edges";
constexpr std::string_view kCatalogKeyPrefix = "catalog.state.";

GraphError sql_error(sqlite::SqliteError error) { return GraphError(std::move(error)); }

using detail::mapped_rows;

// A single-row query of the core database by id.
template <class Record>
GraphResult<std::optional<Record>> by_id(sqlite::Connection* core, std::string_view sql, std::string_view id) {
  if (!core) return std::optional<Record>();
  auto statement = core->prepare(sql);
  if (!statement) return tavo_core::err(sql_error(std::move(statement).error()));
  statement->bind(1, id);
  auto row = statement->step();
  if (!row) return tavo_core::err(sql_error(std::move(row).error()));
  if (!*row) return std::optional<Record>();
  auto mapped = Record::from_row(*statement);
  if (!mapped) return tavo_core::err(sql_error(std::move(mapped).error()));
  if constexpr (requires { mapped->has_value(); }) {
    return std::move(mapped).value();
  } else {
    return std::optional<Record>(std::move(mapped).value());
  }
}

// A list query of the core database without parameters.
template <class Record>
GraphResult<std::vector<Record>> list(sqlite::Connection* core, std::string_view sql) {
  if (!core) return std::vector<Record>();
  auto statement = core->prepare(sql);
  if (!statement) return tavo_core::err(sql_error(std::move(statement).error()));
  return mapped_rows<Record>(*statement);
}

// Every row of the statement that maps to a node, handed on with the statement for the
// row's other columns; rows whose URN does not parse are left out.
template <class Visit>
GraphStatus each_node_row(sqlite::Statement& statement, Visit&& visit) {
  for (;;) {
    auto row = statement.step();
    if (!row) return tavo_core::err(sql_error(std::move(row).error()));
    if (!*row) return tavo_core::ok;
    auto mapped = NodeRecord::from_row(statement);
    if (!mapped) return tavo_core::err(sql_error(std::move(mapped).error()));
    if (*mapped) visit(std::move(**mapped), statement);
  }
}

}  // namespace

GraphReader GraphReader::open(const std::filesystem::path& container) {
  GraphReader reader;
  reader.core_ = db::open_readonly(core_store::core_db_path(container));
  for (const SuiteApp app : {SuiteApp::Pelu, SuiteApp::Tavo, SuiteApp::Ranvo, SuiteApp::Vux}) {
    if (auto connection = db::open_readonly(core_store::projection_db_path(container, app)))
      reader.projections_.push_back(Projection{app, std::move(*connection)});
  }
  return reader;
}

GraphResult<std::optional<Engagement>> GraphReader::engagement(std::string_view id) {
  return by_id<Engagement>(core(), "SELECT * FROM engagements WHERE id = ?1", id);
}

GraphResult<std::vector<Engagement>> GraphReader::engagements(bool only_active) {
  return list<Engagement>(core(), only_active ? "SELECT * FROM engagements WHERE status = 'active' ORDER BY title"
                                              : "SELECT * FROM engagements ORDER BY title");
}

GraphResult<std::optional<Organization>> GraphReader::organization(std::string_view id) {
  return by_id<Organization>(core(), "SELECT * FROM organizations WHERE id = ?1", id);
}

GraphResult<std::vector<Organization>> GraphReader::organizations() {
  return list<Organization>(core(), "SELECT * FROM organizations ORDER BY name");
}

GraphResult<std::optional<Contact>> GraphReader::contact(std::string_view id) {
  return by_id<Contact>(core(), "SELECT * FROM contacts WHERE id = ?1", id);
}

GraphResult<std::optional<Contact>> GraphReader::contact_by_email(std::string_view email) {
  if (!core_) return std::optional<Contact>();
  const std::string needle = tavo_core::unicode::to_lower(email);
  auto statement = core_->prepare("SELECT * FROM contacts WHERE lower(emails) LIKE ?1");
  if (!statement) return tavo_core::err(sql_error(std::move(statement).error()));
  // The pattern only narrows the rows (its own "%" and "_" stay wildcards); the exact
  // comparison below decides.
  statement->bind(1, "%" + needle + "%");
  TAVO_ASSIGN_OR_RETURN(auto contacts, mapped_rows<Contact>(*statement));
  for (auto& contact : contacts) {
    const bool matches = std::any_of(contact.emails.begin(), contact.emails.end(), [&](const std::string& address) {
      return tavo_core::unicode::to_lower(address) == needle;
    });
    if (matches) return std::optional<Contact>(std::move(contact));
  }
  return std::optional<Contact>();
}

GraphResult<std::optional<QueuedAction>> GraphReader::queued_action(std::string_view id) {
  return by_id<QueuedAction>(core(), "SELECT * FROM action_queue WHERE id = ?1", id);
}

GraphResult<std::vector<ActionRegistration>> GraphReader::action_registry(std::optional<SuiteApp> app) {
  if (!core_) return std::vector<ActionRegistration>();
  if (!app) return list<ActionRegistration>(core(), "SELECT * FROM action_registry ORDER BY actionId");
  auto statement = core_->prepare("SELECT * FROM action_registry WHERE app = ?1 ORDER BY actionId");
  if (!statement) return tavo_core::err(sql_error(std::move(statement).error()));
  statement->bind(1, app->id());
  return mapped_rows<ActionRegistration>(*statement);
}

GraphResult<std::vector<EdgeRecord>> GraphReader::edges_of_type(EdgeType type) {
  if (!core_) return std::vector<EdgeRecord>();
  auto statement = core_->prepare(std::string(kEdgeColumns) + " WHERE type = ?1 ORDER BY rowid");
  if (!statement) return tavo_core::err(sql_error(std::move(statement).error()));
  statement->bind(1, type.text());
  return mapped_rows<EdgeRecord>(*statement);
}

GraphResult<std::vector<EdgeWithNode>> GraphReader::edges(const SuiteUrn& urn,
                                                          const std::optional<std::vector<EdgeType>>& types) {
  if (!core_) return std::vector<EdgeWithNode>();
  // Only placeholders are added to the text; every value is bound.
  std::string sql = std::string(kEdgeColumns) + " WHERE (fromUrn = ? OR toUrn = ?)";
  const bool filtered = types && !types->empty();
  if (filtered) {
    sql += " AND type IN (";
    for (std::size_t i = 0; i < types->size(); ++i) sql += i == 0 ? "?" : ", ?";
    sql += ")";
  }
  auto statement = core_->prepare(sql);
  if (!statement) return tavo_core::err(sql_error(std::move(statement).error()));
  const std::string urn_text = urn.to_string();
  statement->bind(1, urn_text).bind(2, urn_text);
  if (filtered) {
    int index = 3;
    for (const EdgeType type : *types) statement->bind(index++, type.text());
  }
  TAVO_ASSIGN_OR_RETURN(auto edges, mapped_rows<EdgeRecord>(*statement));
  std::vector<EdgeWithNode> out;
  out.reserve(edges.size());
  for (auto& edge : edges) {
    const SuiteUrn& other = edge.from_urn == urn ? edge.to_urn : edge.from_urn;
    TAVO_ASSIGN_OR_RETURN(auto node, this->node(other));
    out.push_back(EdgeWithNode{std::move(edge), std::move(node)});
  }
  return out;
}

GraphResult<std::vector<std::pair<SuiteUrn, catalog::CatalogItemState>>> GraphReader::catalog_states() {
  std::vector<std::pair<SuiteUrn, catalog::CatalogItemState>> out;
  if (!core_) return out;
  // One read of the keys with their values: a lookup per item would cost a query each. Each
  // state is still the one stored under the URN's own text.
  auto statement =
      core_->prepare("SELECT key, value FROM meta WHERE substr(key,1,14)='catalog.state.' ORDER BY key");
  if (!statement) return tavo_core::err(sql_error(std::move(statement).error()));
  std::vector<SuiteUrn> urns;
  std::map<std::string, std::optional<std::string>, std::less<>> values;
  for (;;) {
    auto row = statement->step();
    if (!row) return tavo_core::err(sql_error(std::move(row).error()));
    if (!*row) break;
    std::string key = statement->get_text(0);
    if (auto urn = SuiteUrn::parse(std::string_view(key).substr(std::min(key.size(), kCatalogKeyPrefix.size()))))
      urns.push_back(std::move(*urn));
    values.emplace(std::move(key), statement->get_optional_text(1));
  }
  for (auto& urn : urns) {
    const auto value = values.find(std::string(kCatalogKeyPrefix) + urn.to_string());
    auto state = catalog::CatalogItemState::Active;
    if (value != values.end()) {
      TAVO_ASSIGN_OR_RETURN(state, catalog::catalog_state_of_value(value->second));
    }
    out.emplace_back(std::move(urn), state);
  }
  return out;
}

GraphResult<std::optional<NodeRecord>> GraphReader::node(const SuiteUrn& urn) {
  for (Projection& projection : projections_) {
    if (projection.app != urn.app) continue;
    auto statement = projection.connection.prepare_cached(kNodeSql);
    if (!statement) return tavo_core::err(sql_error(std::move(statement).error()));
    statement->bind(1, urn.to_string());
    auto row = statement->step();
    if (!row) return tavo_core::err(sql_error(std::move(row).error()));
    if (!*row) return std::optional<NodeRecord>();
    auto mapped = NodeRecord::from_row(*statement);
    if (!mapped) return tavo_core::err(sql_error(std::move(mapped).error()));
    return std::move(mapped).value();
  }
  return std::optional<NodeRecord>();
}

GraphResult<std::vector<NodeRecord>> GraphReader::nodes_of_type(std::string_view type, std::optional<SuiteApp> app,
                                                                std::uint64_t limit) {
  const auto bound = static_cast<std::int64_t>(std::min<std::uint64_t>(limit, INT64_MAX));
  std::vector<NodeRecord> out;
  for (Projection& projection : projections_) {
    if (app && projection.app != *app) continue;
    auto statement = projection.connection.prepare(kNodesOfTypeSql);
    if (!statement) return tavo_core::err(sql_error(std::move(statement).error()));
    statement->bind(1, type).bind(2, bound);
    TAVO_ASSIGN_OR_RETURN(auto nodes, mapped_rows<NodeRecord>(*statement));
    std::move(nodes.begin(), nodes.end(), std::back_inserter(out));
  }
  if (out.size() > limit) out.erase(out.begin() + static_cast<std::ptrdiff_t>(limit), out.end());
  return out;
}

GraphStatus GraphReader::visit_nodes_of_type(std::string_view type, const std::function<void(NodeRecord&&)>& visit) {
  for (Projection& projection : projections_) {
    auto statement = projection.connection.prepare(kAllNodesOfTypeSql);
    if (!statement) return tavo_core::err(sql_error(std::move(statement).error()));
    statement->bind(1, type);
    TAVO_TRY(each_node_row(*statement, [&](NodeRecord&& node, const sqlite::Statement&) { visit(std::move(node)); }));
  }
  return tavo_core::ok;
}

GraphResult<std::vector<NodeRecord>> GraphReader::search_ranked(std::string_view query, std::uint64_t limit,
                                                                const std::vector<std::string>& excluded_types) {
  const auto match = fts_match_expression(query);
  if (!match) return std::vector<NodeRecord>();
  std::string excluded = "[";
  for (const auto& type : excluded_types) {
    if (excluded.size() > 1) excluded += ',';
    tavo_core::json_writer::append_string(excluded, type);
  }
  excluded += ']';
  const auto bound = static_cast<std::int64_t>(std::min<std::uint64_t>(limit, INT64_MAX));
  struct Scored {
    double score;
    NodeRecord node;
  };
  std::vector<Scored> scored;
  for (Projection& projection : projections_) {
    auto statement = projection.connection.prepare(kRankedSearchSql);
    if (!statement) return tavo_core::err(sql_error(std::move(statement).error()));
    statement->bind(1, *match).bind(2, bound).bind(3, excluded);
    TAVO_TRY(each_node_row(*statement, [&](NodeRecord&& node, const sqlite::Statement& row) {
      scored.push_back(Scored{row.is_null(7) ? 0.0 : row.get_double(7), std::move(node)});
    }));
  }
  std::stable_sort(scored.begin(), scored.end(), [](const Scored& a, const Scored& b) { return a.score < b.score; });
  std::vector<NodeRecord> out;
  for (auto& entry : scored) {
    if (out.size() >= limit) break;
    out.push_back(std::move(entry.node));
  }
  return out;
}

}  // namespace zarvo_graph
