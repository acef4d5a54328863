#include "ui/views.hpp"

#include <string>
#include <vector>

namespace zarvo_mcp::ui {
namespace {

struct View {
  std::string_view uri;
  std::vector<std::string_view> tools;
  std::string_view name;
  std::string_view html;
};

// The views this server serves; the pages join here with their runtime.
const std::vector<View>& views() {
  static const std::vector<View> table;
  return table;
}

}  // namespace

bool client_supports_views(const nlohmann::json& params) {
  const nlohmann::json* node = &params;
  for (const std::string_view key : {std::string_view("capabilities"), std::string_view("extensions"), kExtension}) {
    if (!node->is_object()) return false;
    const auto it = node->find(key);
    if (it == node->end()) return false;
    node = &*it;
  }
  if (!node->is_object()) return false;
  const auto types = node->find("mimeTypes");
  if (types == node->end() || !types->is_array()) return false;
  for (const auto& type : *types)
    if (type.is_string() && type.get_ref<const std::string&>() == kViewMimeType) return true;
  return false;
}

nlohmann::json resource_list() {
  nlohmann::json out = nlohmann::json::array();
  for (const auto& view : views()) out.push_back({{"uri", view.uri}, {"name", view.name}, {"mimeType", kViewMimeType}});
  return out;
}

std::optional<nlohmann::json> read_resource(std::string_view uri) {
  for (const auto& view : views()) {
    if (view.uri != uri) continue;
    return nlohmann::json{
        {"contents",
         nlohmann::json::array(
             {{{"uri", view.uri}, {"mimeType", kViewMimeType}, {"text", view.html}, {"_meta", nlohmann::json::object()}}})}};
  }
  return std::nullopt;
}

void link_tools(nlohmann::json& tools) {
  for (auto& tool : tools) {
    for (const auto& view : views()) {
      for (const auto name : view.tools) {
        if (tool.value("name", std::string()) != name) continue;
        tool["_meta"] = {{"ui", {{"resourceUri", view.uri}}}, {"ui/resourceUri", view.uri}};
      }
    }
  }
}

}  // namespace zarvo_mcp::ui
