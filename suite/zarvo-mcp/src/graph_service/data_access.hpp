#pragma once
// What one run of a graph tool body may show, and what its node views came across.

#include <filesystem>

namespace zarvo_mcp::graph_service {

struct DataAccess {
  std::filesystem::path container;
  bool allow_financial = false;
  bool allow_meeting_content = false;
  // Set by node_view whenever it renders a node of that kind, shown or held back.
  bool touched_financial = false;
  bool touched_meeting_content = false;
};

}  // namespace zarvo_mcp::graph_service
