#pragma once
// The ten tools: their catalogue for tools/list and the routing of tools/call, with the
// argument readers and the tool result wrapper.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/client_channel.hpp"
#include "server/state.hpp"
#include "tavo_core/result.hpp"

namespace zarvo_mcp::server {

// The ten tool entries in their fixed order; constant, built afresh.
nlohmann::json tool_definitions();
// {"tools": [...]}, linked to their views when the client shows them.
nlohmann::json list_tools(const ServerState& state);

// A JSON-RPC error of a handler.
struct RpcError {
  int code;
  std::string message;
};

// The tool result, or -32602 "Invalid params: missing tool name".
tavo_core::Result<nlohmann::json, RpcError> call_tool(const ServerState& state, const nlohmann::json& params,
                                                      protocol::ClientChannel& channel);

// {"content": [{"type": "text", "text": text}], "isError": is_error}.
nlohmann::json text_tool_result(std::string text, bool is_error);
// "Error: " and the message.
std::string error_text(std::string_view message);

// The argument readers of the router.
std::optional<std::string> optional_string_arg(const nlohmann::json& arguments, std::string_view key);
// Absent, no integer (a fraction included) or above the signed 64-bit range: the default;
// zero or below: 0.
std::uint64_t integer_arg(const nlohmann::json& arguments, std::string_view key, std::uint64_t fallback);
bool boolean_arg(const nlohmann::json& arguments, std::string_view key, bool fallback);
std::vector<std::string> string_list_arg(const nlohmann::json& arguments, std::string_view key);

}  // namespace zarvo_mcp::server
