#pragma once
// The answer to initialize: the agreed protocol version, the client's features recorded for
// later, the server's capabilities and its standing instructions for the model.

#include <nlohmann/json.hpp>

#include <string_view>

#include "server/state.hpp"
#include "zarvo_mcp/server/serve.hpp"

namespace zarvo_mcp::server {

extern const std::string_view SERVER_INSTRUCTIONS;

// Overwrites the three client flags; answers any version it does not know with 2025-06-18.
nlohmann::json handle_initialize(ServerState& state, const nlohmann::json& params);

}  // namespace zarvo_mcp::server
