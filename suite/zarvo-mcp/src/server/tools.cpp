#include "server/tools.hpp"

#include <limits>

#include "agent_hooks/tracking_setup.hpp"
#include "graph_service/billing.hpp"
#include "graph_service/entries.hpp"
#include "graph_service/listing.hpp"
#include "graph_service/node_reads.hpp"
#include "pelu_meeting_reader/reader.hpp"
#include "protocol/json_text.hpp"
#include "server/consent.hpp"
#include "server/gate.hpp"
#include "ui/views.hpp"

namespace zarvo_mcp::server {
namespace {

struct ToolText {
  std::string text;
  bool is_error = false;
};

ToolText failure(std::string text) { return ToolText{std::move(text), true}; }

ToolText from_body(zarvo_graph::GraphResult<std::string> result) {
  if (!result) return failure(error_text(result.error().message()));
  return ToolText{std::move(result).value(), false};
}

ToolText from_gated(GatedResult result) { return ToolText{std::move(result.text), result.is_error}; }

graph_service::DataAccess plain_access(const ServerState& state) {
  graph_service::DataAccess access;
  access.container = state.container;
  return access;
}

ToolText run_tool(const ServerState& state, std::string_view name, const nlohmann::json& arguments, bool confirmed,
                  protocol::ClientChannel& channel) {
  if (name == "search") {
    const auto query = optional_string_arg(arguments, "query");
    if (!query) return failure("Missing 'query'.");
    const auto limit = integer_arg(arguments, "limit", 30);
    return from_gated(run_gated(state, channel, confirmed, name, [&](graph_service::DataAccess& access) {
      return graph_service::search(access, *query, limit);
    }));
  }
  if (name == "get_node") {
    const auto urn = optional_string_arg(arguments, "urn");
    if (!urn) return failure("Missing 'urn'.");
    return from_gated(run_gated(state, channel, confirmed, name, [&](graph_service::DataAccess& access) {
      return graph_service::get_node(access, *urn);
    }));
  }
  if (name == "traverse") {
    const auto from = optional_string_arg(arguments, "from");
    if (!from) return failure("Missing 'from'.");
    const auto edge_types = string_list_arg(arguments, "edge_types");
    const auto depth = integer_arg(arguments, "depth", 2);
    return from_gated(run_gated(state, channel, confirmed, name, [&](graph_service::DataAccess& access) {
      return graph_service::traverse(access, *from, edge_types, depth);
    }));
  }
  if (name == "list_projects") {
    auto access = plain_access(state);
    return from_body(graph_service::list_projects(access, boolean_arg(arguments, "active_only", true)));
  }
  if (name == "list_actions") {
    auto access = plain_access(state);
    return from_body(graph_service::list_actions(access, optional_string_arg(arguments, "app")));
  }
  if (name == "invoke_action") {
    const auto action_id = optional_string_arg(arguments, "action_id");
    if (!action_id) return failure("Missing 'action_id'.");
    const auto params = arguments.find("params");
    const std::string params_text = params != arguments.end() ? protocol::compact(*params) : std::string("{}");
    return from_body(confirm_action(state, *action_id, params_text, channel));
  }
  if (name == "get_meeting_transcript") {
    if (auto refusal = transcript_precheck(state, channel, confirmed)) return failure(std::move(*refusal));
    return ToolText{pelu_meeting_reader::read_meeting(optional_string_arg(arguments, "uuid")), false};
  }
  if (name == "list_nodes") {
    const auto node_type = optional_string_arg(arguments, "node_type");
    if (!node_type) return failure("Missing 'node_type'.");
    auto precheck = list_nodes_precheck(state, channel, confirmed, *node_type);
    if (precheck.refusal) return failure(std::move(*precheck.refusal));
    return from_body(graph_service::list_nodes(precheck.access, *node_type, integer_arg(arguments, "limit", 200)));
  }
  if (name == "get_engagement_summary") {
    auto access = plain_access(state);
    return from_body(graph_service::engagement_summary(access));
  }
  if (name == "setup_tracking") {
    auto answer = agent_hooks::setup_tracking(arguments, state, channel);
    return ToolText{std::move(answer.text), answer.is_error};
  }
  return failure("Unknown tool: " + std::string(name));
}

}  // namespace

nlohmann::json list_tools(const ServerState& state) {
  nlohmann::json tools = tool_definitions();
  if (state.client_views) ui::link_tools(tools);
  return {{"tools", std::move(tools)}};
}

tavo_core::Result<nlohmann::json, RpcError> call_tool(const ServerState& state, const nlohmann::json& params,
                                                      protocol::ClientChannel& channel) {
  if (!params.is_object()) return tavo_core::err(RpcError{-32602, "Invalid params: missing tool name"});
  const auto name = params.find("name");
  if (name == params.end() || !name->is_string())
    return tavo_core::err(RpcError{-32602, "Invalid params: missing tool name"});
  const auto found = params.find("arguments");
  static const nlohmann::json kNoArguments = nlohmann::json::object();
  const nlohmann::json& arguments = found != params.end() && found->is_object() ? *found : kNoArguments;
  const auto confirmed_member = arguments.find("sensitive_data_confirmed");
  const bool confirmed =
      confirmed_member != arguments.end() && confirmed_member->is_boolean() && confirmed_member->get<bool>();
  auto outcome = run_tool(state, name->get_ref<const std::string&>(), arguments, confirmed, channel);
  return text_tool_result(std::move(outcome.text), outcome.is_error);
}

nlohmann::json text_tool_result(std::string text, bool is_error) {
  return {{"content", nlohmann::json::array({{{"type", "text"}, {"text", std::move(text)}}})}, {"isError", is_error}};
}

std::string error_text(std::string_view message) { return "Error: " + std::string(message); }

std::optional<std::string> optional_string_arg(const nlohmann::json& arguments, std::string_view key) {
  const auto it = arguments.find(key);
  if (it == arguments.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

std::uint64_t integer_arg(const nlohmann::json& arguments, std::string_view key, std::uint64_t fallback) {
  const auto it = arguments.find(key);
  if (it == arguments.end()) return fallback;
  if (it->is_number_unsigned()) {
    const auto value = it->get<std::uint64_t>();
    return value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) ? fallback : value;
  }
  if (it->is_number_integer()) {
    const auto value = it->get<std::int64_t>();
    return value <= 0 ? 0 : static_cast<std::uint64_t>(value);
  }
  return fallback;
}

bool boolean_arg(const nlohmann::json& arguments, std::string_view key, bool fallback) {
  const auto it = arguments.find(key);
  if (it == arguments.end() || !it->is_boolean()) return fallback;
  return it->get<bool>();
}

std::vector<std::string> string_list_arg(const nlohmann::json& arguments, std::string_view key) {
  const auto it = arguments.find(key);
  if (it == arguments.end()) return {};
  return graph_service::string_items(*it);
}

}  // namespace zarvo_mcp::server
