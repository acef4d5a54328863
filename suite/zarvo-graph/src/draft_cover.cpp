#include "zarvo_graph/draft_cover.hpp"

#include "row_read.hpp"
#include "zarvo_graph/db/timestamp.hpp"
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
    // Read like every edge row: the four words first, a row whose words do not parse is left
    // out, then the remaining columns must be readable.
    TAVO_ASSIGN_OR_RETURN(auto from_text, detail::required_text(select, "fromUrn"));
    TAVO_ASSIGN_OR_RETURN(auto to_text, detail::required_text(select, "toUrn"));
    TAVO_ASSIGN_OR_RETURN(auto type_text, detail::required_text(select, "type"));
    TAVO_ASSIGN_OR_RETURN(auto by_text, detail::required_text(select, "createdBy"));
    auto from = SuiteUrn::parse(from_text);
    auto to = SuiteUrn::parse(to_text);
    auto created_by = SuiteApp::parse(by_text);
    if (!from || !to || !EdgeType::parse(type_text) || !created_by) continue;
    TAVO_TRY(detail::required_text(select, "id"));
    if (auto props = detail::optional_text(select, "propsJSON"); !props)
      return tavo_core::err(std::move(props).error());
    TAVO_TRY(db::timestamp_column(select, "createdAt"));

    if (*created_by != SuiteApp::Ranvo) continue;
    if (from->app != SuiteApp::Ranvo || from->type != "invoice") continue;
    if (to->app != SuiteApp::Tavo || to->type != "timeentry") continue;
    each(to->to_string(), from->to_string());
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
