#include "client/client.hpp"

#include "tavo_core/unicode.hpp"

namespace zarvo_mcp::client {
namespace {

bool member_is_object(const nlohmann::json& object, std::string_view key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_object();
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

Capabilities capabilities(const nlohmann::json& params) {
  if (!params.is_object()) return {};
  const auto it = params.find("capabilities");
  if (it == params.end() || !it->is_object()) return {};
  return Capabilities{member_is_object(*it, "elicitation"), member_is_object(*it, "roots")};
}

ElicitationOutcome ask_permission(protocol::ClientChannel& channel, std::string_view message) {
  const nlohmann::json params = {
      {"message", message},
      {"requestedSchema",
       {{"type", "object"},
        {"properties",
         {{"allow", {{"type", "boolean"}, {"title", "Allow"}, {"description", "Allow this once"}, {"default", true}}}}},
        {"required", nlohmann::json::array({"allow"})}}}};
  const auto result = channel.request("elicitation/create", params);
  if (!result || !result->is_object()) return ElicitationOutcome::NoAnswer;
  const auto action = result->find("action");
  if (action == result->end() || !action->is_string()) return ElicitationOutcome::NoAnswer;
  if (action->get_ref<const std::string&>() != "accept") return ElicitationOutcome::Declined;
  const auto content = result->find("content");
  if (content != result->end() && content->is_object()) {
    const auto allow = content->find("allow");
    if (allow != content->end() && allow->is_boolean() && !allow->get<bool>()) return ElicitationOutcome::Declined;
  }
  return ElicitationOutcome::Allowed;
}

std::optional<std::vector<std::filesystem::path>> list_roots(protocol::ClientChannel& channel) {
  const auto result = channel.request("roots/list", nlohmann::json::object());
  if (!result || !result->is_object()) return std::nullopt;
  const auto roots = result->find("roots");
  if (roots == result->end() || !roots->is_array()) return std::nullopt;
  std::vector<std::filesystem::path> out;
  for (const auto& root : *roots) {
    if (!root.is_object()) continue;
    const auto uri = root.find("uri");
    if (uri == root.end() || !uri->is_string()) continue;
    if (auto path = file_uri_to_path(uri->get_ref<const std::string&>())) out.emplace_back(*path);
  }
  return out;
}

std::optional<std::string> file_uri_to_path(std::string_view uri) {
  constexpr std::string_view kPrefix = "file://";
  if (uri.size() < kPrefix.size() || uri.substr(0, kPrefix.size()) != kPrefix) return std::nullopt;
  const std::string_view rest = uri.substr(kPrefix.size());
  const auto slash = rest.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  const std::string_view authority = rest.substr(0, slash);
  if (!authority.empty() && tavo_core::unicode::ascii_lower(authority) != "localhost") return std::nullopt;
  const std::string_view encoded = rest.substr(slash);
  std::string path;
  path.reserve(encoded.size());
  for (std::size_t i = 0; i < encoded.size(); ++i) {
    if (encoded[i] != '%') {
      path += encoded[i];
      continue;
    }
    if (i + 2 >= encoded.size()) return std::nullopt;
    const int high = hex_value(encoded[i + 1]);
    const int low = hex_value(encoded[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    path += static_cast<char>(high * 16 + low);
    i += 2;
  }
  if (!tavo_core::unicode::is_valid_utf8(path)) return std::nullopt;
  if (path.size() > 2 && path[0] == '/' && is_ascii_letter(path[1]) && path[2] == ':') path.erase(0, 1);
  return path;
}

}  // namespace zarvo_mcp::client
