#pragma once
// The read-only list tools: search, list_nodes, list_projects, list_actions. Each opens its own
// reader on the container and answers one pretty JSON text or the store's error.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "graph_service/data_access.hpp"
#include "zarvo_graph/error.hpp"

namespace zarvo_mcp::graph_service {

// Ranked over every application; tasks and decisions left out unless meeting content may show.
zarvo_graph::GraphResult<std::string> search(DataAccess& access, std::string_view query, std::uint64_t limit);
// The newest nodes of the type; time entries with projectName and client.
zarvo_graph::GraphResult<std::string> list_nodes(DataAccess& access, std::string_view node_type, std::uint64_t limit);
zarvo_graph::GraphResult<std::string> list_projects(DataAccess& access, bool active_only);
// An app that is no suite application's exact id lists every action.
zarvo_graph::GraphResult<std::string> list_actions(DataAccess& access, const std::optional<std::string>& app);

}  // namespace zarvo_mcp::graph_service
