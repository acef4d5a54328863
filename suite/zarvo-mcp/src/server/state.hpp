#pragma once
// The server's per-process state, lent to every handler: the suite container and what the
// client declared at its latest initialize.

#include <filesystem>

namespace zarvo_mcp::server {

struct ServerState {
  std::filesystem::path container;
  bool client_elicitation = false;
  bool client_roots = false;
  bool client_views = false;  // the UI extension with the MCP app media type
};

}  // namespace zarvo_mcp::server
