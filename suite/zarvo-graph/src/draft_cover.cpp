#include "zarvo_graph/draft_cover.hpp"

#include "row_read.hpp"
#include "zarvo_graph/db/timestamp.hpp"
#include "zarvo_graph/suite_app.hpp"

namespace zarvo_graph {

GraphResult<std::map<std::string, std::set<std::string>>> draft_covered_entries(sqlite::Connection& core) {
  auto select = core.prepare(
      "SELECT id, fromUrn, toUrn, type, propsJSON, createdBy, createdAt FROM edges WHERE type = ?1 ORDER BY rowid");
  if (!select) return tavo_core::err(GraphError(std::move(select).error()));
  select->bind(1, EdgeType(EdgeType::DraftCovers).text());
  std::map<std::string, std::set<std::string>> covered;
  for (;;) {
    auto row = select->step();
    if (!row) return tavo_core::err(GraphError(std::move(row).error()));
    if (!*row) break;
    // Read like every edge row: the four words first, a row whose words do not parse is left
    // out, then the remaining columns must be readable.
    auto from_text = detail::required_text(*select, "fromUrn");
    if (!from_text) return tavo_core::err(GraphError(std::move(from_text).error()));
    auto to_text = detail::required_text(*select, "toUrn");
    if (!to_text) return tavo_core::err(GraphError(std::move(to_text).error()));
    auto type_text = detail::required_text(*select, "type");
    if (!type_text) return tavo_core::err(GraphError(std::move(type_text).error()));
    auto by_text = detail::required_text(*select, "createdBy");
    if (!by_text) return tavo_core::err(GraphError(std::move(by_text).error()));
    auto from = SuiteUrn::parse(*from_text);
    auto to = SuiteUrn::parse(*to_text);
    auto created_by = SuiteApp::parse(*by_text);
    if (!from || !to || !EdgeType::parse(*type_text) || !created_by) continue;
    if (auto id = detail::required_text(*select, "id"); !id) return tavo_core::err(GraphError(std::move(id).error()));
    if (auto props = detail::optional_text(*select, "propsJSON"); !props)
      return tavo_core::err(GraphError(std::move(props).error()));
    if (auto at = db::timestamp_column(*select, "createdAt"); !at) return tavo_core::err(GraphError(std::move(at).error()));

    if (*created_by != SuiteApp::Ranvo) continue;
    if (from->app != SuiteApp::Ranvo || from->type != "invoice") continue;
    if (to->app != SuiteApp::Tavo || to->type != "timeentry") continue;
    covered[to->to_string()].insert(from->to_string());
  }
  return covered;
}

}  // namespace zarvo_graph
