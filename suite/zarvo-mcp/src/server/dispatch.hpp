#pragma once
// One input line or message of the JSON-RPC protocol to its response, through the method table.

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

#include "protocol/client_channel.hpp"
#include "server/state.hpp"

namespace zarvo_mcp::server {

nlohmann::json error_response(const nlohmann::json& id, int code, std::string_view message);

// The response to one parsed message, or nothing for a notification.
std::optional<nlohmann::json> dispatch(const nlohmann::json& message, ServerState& state,
                                       protocol::ClientChannel& channel);

// The response text (compact) to one line without its line break, or nothing.
std::optional<std::string> handle_line(ServerState& state, std::string_view line, protocol::ClientChannel& channel);

}  // namespace zarvo_mcp::server
