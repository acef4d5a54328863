#include "graph_service/node_reads.hpp"

#include <unordered_set>

#include "graph_service/entries.hpp"
#include "graph_service/node_view.hpp"
#include "protocol/json_text.hpp"
#include "zarvo_graph/graph_reader.hpp"

namespace zarvo_mcp::graph_service {

zarvo_graph::GraphResult<std::string> get_node(DataAccess& access, std::string_view urn) {
  const auto parsed = zarvo_graph::SuiteUrn::parse(urn);
  if (!parsed) return error_json("invalid urn: " + std::string(urn));
  auto reader = zarvo_graph::GraphReader::open(access.container);
  TAVO_ASSIGN_OR_RETURN(const auto node, reader.node(*parsed));
  if (!node) return error_json("not found: " + std::string(urn));
  TAVO_ASSIGN_OR_RETURN(const auto neighbors, reader.edges(*parsed, std::nullopt));
  nlohmann::json answer = {{"node", node_view(access, *node)}, {"neighbors", nlohmann::json::array()}};
  for (const auto& neighbor : neighbors) answer["neighbors"].push_back(neighbor_entry(neighbor, access));
  return protocol::pretty(answer);
}

zarvo_graph::GraphResult<std::string> traverse(DataAccess& access, std::string_view from,
                                               const std::vector<std::string>& edge_types, std::uint64_t depth) {
  const auto start = zarvo_graph::SuiteUrn::parse(from);
  if (!start) return error_json("invalid urn: " + std::string(from));
  std::vector<zarvo_graph::EdgeType> types;
  for (const auto& word : edge_types)
    if (auto type = zarvo_graph::EdgeType::parse(word)) types.push_back(*type);
  const std::optional<std::vector<zarvo_graph::EdgeType>> filter =
      types.empty() ? std::nullopt : std::optional(std::move(types));
  auto reader = zarvo_graph::GraphReader::open(access.container);
  std::unordered_set<std::string> visited{start->to_string()};
  std::vector<zarvo_graph::SuiteUrn> frontier{*start};
  nlohmann::json nodes = nlohmann::json::array();
  for (std::uint64_t level = 1; level <= depth && !frontier.empty(); ++level) {
    std::vector<zarvo_graph::SuiteUrn> next;
    for (const auto& urn : frontier) {
      TAVO_ASSIGN_OR_RETURN(const auto neighbors, reader.edges(urn, filter));
      for (const auto& neighbor : neighbors) {
        if (!neighbor.node) continue;
        if (!visited.insert(neighbor.node->urn.to_string()).second) continue;
        nodes.push_back(node_view(access, *neighbor.node));
        next.push_back(neighbor.node->urn);
      }
    }
    frontier = std::move(next);
  }
  return protocol::pretty(nlohmann::json{{"from", std::string(from)}, {"nodes", std::move(nodes)}});
}

}  // namespace zarvo_mcp::graph_service
