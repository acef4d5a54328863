#include "zarvo_graph/draft_cover.hpp"

#include "zarvo_graph/edge_record.hpp"
#include "zarvo_graph/suite_app.hpp"

namespace zarvo_graph {

namespace {

// Calls `each` with the entry's and the invoice's URN text of every draft edge, in stored order.
template <class F>
GraphStatus for_each_draft_cover(sqlite::Connection& core, F&& each) {
  TAVO_ASSIGN_OR_RETURN(auto select, core.prepare(
      "SELECT id, fromUrn, toUrn, type, propsJSON, createdBy, createdAt FROM edges WHERE type = ?1 ORDER BY rowid"));
  select.bind(1, EdgeType(EdgeType::DraftCovers).text());
  for (;;) {
    TAVO_ASSIGN_OR_RETURN(auto row, select.step());
    if (!row) break;
    TAVO_ASSIGN_OR_RETURN(auto edge, EdgeRecord::from_row(select));
    if (!edge) continue;
    if (edge->created_by != SuiteApp::Ranvo) continue;
    if (edge->from_urn.app != SuiteApp::Ranvo || edge->from_urn.type != "invoice") continue;
    if (edge->to_urn.app != SuiteApp::Tavo || edge->to_urn.type != "timeentry") continue;
    each(edge->to_urn.to_string(), edge->from_urn.to_string());
  }
  return tavo_core::ok;
}

}  // namespace

GraphResult<std::map<std::string, std::set<std::string>>> draft_covered_entries(sqlite::Connection& core) {
  std::map<std::string, std::set<std::string>> covered;
  TAVO_TRY(for_each_draft_cover(core, [&](std::string entry, std::string invoice) {
    covered[std::move(entry)].insert(std::move(invoice));
  }));
  return covered;
}

GraphResult<std::map<std::string, std::string>> draft_invoice_links(sqlite::Connection& core) {
  std::map<std::string, std::string> links;
  TAVO_TRY(for_each_draft_cover(core, [&](std::string entry, std::string invoice) {
    links[std::move(entry)] = std::move(invoice);
  }));
  return links;
}

}  // namespace zarvo_graph
