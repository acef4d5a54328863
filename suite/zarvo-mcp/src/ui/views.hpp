#pragma once
// The HTML views that clients supporting MCP Apps show beside tool results: which client can
// show them, the resources that serve them and the tools they belong to.

#include <nlohmann/json.hpp>

#include <optional>
#include <string_view>

namespace zarvo_mcp::ui {

inline constexpr std::string_view kViewMimeType = "text/html;profile=mcp-app";
inline constexpr std::string_view kExtension = "io.modelcontextprotocol/ui";

// True only when capabilities.extensions["io.modelcontextprotocol/ui"].mimeTypes is an array
// holding exactly "text/html;profile=mcp-app".
bool client_supports_views(const nlohmann::json& params);

// The view resources, built afresh on each call.
nlohmann::json resource_list();
// The resources/read result of a view address; nothing for any other uri.
std::optional<nlohmann::json> read_resource(std::string_view uri);
// Adds `_meta` with the view address to the tools that have a view.
void link_tools(nlohmann::json& tools);
// The `_meta` of every view: no outside origin of any kind, and a border.
nlohmann::json view_meta();

}  // namespace zarvo_mcp::ui
