#include "graph_service/listing.hpp"

#include "graph_service/entries.hpp"
#include "graph_service/results.hpp"
#include "protocol/json_text.hpp"

namespace zarvo_mcp::graph_service {

zarvo_graph::GraphResult<std::string> search(DataAccess& access, std::string_view query, std::uint64_t limit) {
  auto reader = zarvo_graph::GraphReader::open(access.container);
  std::vector<std::string> excluded;
  if (!access.allow_meeting_content) excluded = {"task", "decision"};
  TAVO_ASSIGN_OR_RETURN(auto nodes, reader.search_ranked(query, limit, excluded));
  return protocol::pretty(search_hits_json(nodes, access, nullptr));
}

zarvo_graph::GraphResult<std::string> list_nodes(DataAccess& access, std::string_view node_type, std::uint64_t limit) {
  auto reader = zarvo_graph::GraphReader::open(access.container);
  TAVO_ASSIGN_OR_RETURN(auto nodes, reader.nodes_of_type(node_type, std::nullopt, limit));
  std::optional<TimeEntryLookup> lookup;
  if (node_type == "timeentry") {
    TAVO_ASSIGN_OR_RETURN(lookup, TimeEntryLookup::load(reader));
  }
  return protocol::pretty(search_hits_json(nodes, access, lookup ? &*lookup : nullptr));
}

zarvo_graph::GraphResult<std::string> list_projects(DataAccess& access, bool active_only) {
  auto reader = zarvo_graph::GraphReader::open(access.container);
  TAVO_ASSIGN_OR_RETURN(const auto names, organization_names(reader));
  TAVO_ASSIGN_OR_RETURN(const auto engagements, reader.engagements(active_only));
  nlohmann::json out = nlohmann::json::array();
  for (const auto& engagement : engagements) out.push_back(project_entry(engagement, names));
  return protocol::pretty(out);
}

zarvo_graph::GraphResult<std::string> list_actions(DataAccess& access, const std::optional<std::string>& app) {
  const auto filter = app ? zarvo_graph::SuiteApp::parse(*app) : std::nullopt;
  auto reader = zarvo_graph::GraphReader::open(access.container);
  TAVO_ASSIGN_OR_RETURN(const auto actions, reader.action_registry(filter));
  nlohmann::json out = nlohmann::json::array();
  for (const auto& action : actions) out.push_back(action_entry(action));
  return protocol::pretty(out);
}

}  // namespace zarvo_mcp::graph_service
