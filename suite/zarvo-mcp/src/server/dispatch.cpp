#include "server/dispatch.hpp"

#include "prompts/prompts.hpp"
#include "protocol/json_text.hpp"
#include "server/initialize.hpp"
#include "server/tools.hpp"
#include "ui/views.hpp"

namespace zarvo_mcp::server {
namespace {

using HandlerResult = tavo_core::Result<nlohmann::json, RpcError>;

HandlerResult read_resource(const nlohmann::json& params) {
  if (!params.is_object() || !params.contains("uri") || !params["uri"].is_string())
    return tavo_core::err(RpcError{-32602, "Invalid params: missing uri"});
  const std::string uri = params["uri"].get<std::string>();
  if (auto contents = ui::read_resource(uri)) return std::move(*contents);
  return tavo_core::err(RpcError{-32002, "Resource not found: " + uri});
}

std::optional<HandlerResult> run_method(std::string_view method, const nlohmann::json& params, ServerState& state,
                                        protocol::ClientChannel& channel) {
  if (method == "ping") return HandlerResult(nlohmann::json::object());
  if (method == "initialize") return HandlerResult(handle_initialize(state, params));
  if (method == "tools/list") return HandlerResult(list_tools(state));
  if (method == "tools/call") return call_tool(state, params, channel);
  if (method == "prompts/list") return HandlerResult(nlohmann::json{{"prompts", prompts::list_json()}});
  if (method == "prompts/get") {
    auto expanded = prompts::get(params);
    if (!expanded) return HandlerResult(tavo_core::err(RpcError{-32602, std::move(expanded).error().message}));
    return HandlerResult(std::move(expanded).value());
  }
  if (method == "resources/list")
    return HandlerResult(
        nlohmann::json{{"resources", state.client_views ? ui::resource_list() : nlohmann::json::array()}});
  if (method == "resources/read") return read_resource(params);
  return std::nullopt;
}

}  // namespace

nlohmann::json error_response(const nlohmann::json& id, int code, std::string_view message) {
  return {{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}};
}

std::optional<nlohmann::json> dispatch(const nlohmann::json& message, ServerState& state,
                                       protocol::ClientChannel& channel) {
  if (!message.is_object()) return error_response(nullptr, -32600, "Invalid Request");
  const auto id = message.find("id");
  const bool has_id = id != message.end();
  const auto method = message.find("method");
  if (method == message.end() || !method->is_string()) {
    if (!has_id) return std::nullopt;
    return error_response(*id, -32600, "Invalid Request");
  }
  if (!has_id) return std::nullopt;
  const auto params_member = message.find("params");
  static const nlohmann::json kNoParams;
  const nlohmann::json& params = params_member != message.end() ? *params_member : kNoParams;
  const std::string& name = method->get_ref<const std::string&>();
  auto result = run_method(name, params, state, channel);
  if (!result) return error_response(*id, -32601, "Method not found: " + name);
  if (!*result) return error_response(*id, result->error().code, result->error().message);
  return nlohmann::json{{"jsonrpc", "2.0"}, {"id", *id}, {"result", std::move(*result).value()}};
}

std::optional<std::string> handle_line(ServerState& state, std::string_view line, protocol::ClientChannel& channel) {
  auto parsed = protocol::parse(line);
  if (!parsed) return protocol::compact(error_response(nullptr, -32700, "Parse error: " + parsed.error()));
  const nlohmann::json& value = *parsed;
  if (!value.is_array()) {
    auto response = dispatch(value, state, channel);
    if (!response) return std::nullopt;
    return protocol::compact(*response);
  }
  if (value.empty()) return protocol::compact(error_response(nullptr, -32600, "Invalid Request"));
  nlohmann::json responses = nlohmann::json::array();
  for (const auto& element : value)
    if (auto response = dispatch(element, state, channel)) responses.push_back(std::move(*response));
  if (responses.empty()) return std::nullopt;
  return protocol::compact(responses);
}

}  // namespace zarvo_mcp::server
