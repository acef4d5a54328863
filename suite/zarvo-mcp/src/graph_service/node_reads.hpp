#pragma once
// The graph around one node: the node with its direct neighbours, and a breadth-first walk.
// A URN that does not parse and a node that is not there are answered with the error object.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "graph_service/data_access.hpp"
#include "zarvo_graph/error.hpp"

namespace zarvo_mcp::graph_service {

// {"neighbors": [...], "node": view}.
zarvo_graph::GraphResult<std::string> get_node(DataAccess& access, std::string_view urn);
// {"from": urn as given, "nodes": [...]} in the order first reached, each node once, the start
// never; unknown edge words are dropped and none left means every type.
zarvo_graph::GraphResult<std::string> traverse(DataAccess& access, std::string_view from,
                                               const std::vector<std::string>& edge_types, std::uint64_t depth);

}  // namespace zarvo_mcp::graph_service
