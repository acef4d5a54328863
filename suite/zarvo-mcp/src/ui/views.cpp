#include "ui/views.hpp"

#include <string>
#include <vector>

#include "ui/texts.hpp"

namespace zarvo_mcp::ui {
namespace {

struct View {
  std::string_view uri;
  std::vector<std::string_view> tools;
  std::string_view name;
  std::string_view description;
  std::string_view title;
  std::string_view (*script)();
};

const std::vector<View>& views() {
  static const std::vector<View> table{
      {"ui://zarvo/time-entries.html", {"get_engagement_summary", "list_nodes"}, "Time entries",
       "Tavo time entries grouped by day, and billing readiness by project.", "zarvo time entries", texts::time_entries_js},
      {"ui://zarvo/meeting-recap.html", {"get_meeting_transcript"}, "Meeting recap",
       "A pelu meeting: attendees, summary, action items, transcript collapsed.", "zarvo meeting recap", texts::meeting_recap_js},
      {"ui://zarvo/search-results.html", {"search"}, "Suite search results",
       "Search hits across the zarvo apps, grouped by kind with the owning app.", "zarvo search", texts::search_results_js},
  };
  return table;
}

void replace_every(std::string& text, std::string_view placeholder, std::string_view by) {
  std::size_t at = 0;
  while ((at = text.find(placeholder, at)) != std::string::npos) {
    text.replace(at, placeholder.size(), by);
    at += by.size();
  }
}

// The placeholders are filled in this fixed order; nothing in the pieces is escaped or changed.
std::string page(const View& view) {
  std::string html(texts::page_template());
  replace_every(html, "/*ZARVO_TITLE*/", view.title);
  replace_every(html, "/*ZARVO_VIEW_JS*/", view.script());
  replace_every(html, "/*ZARVO_COMMON_CSS*/", texts::common_css());
  replace_every(html, "/*ZARVO_COMMON_JS*/", texts::common_js());
  return html;
}

}  // namespace

nlohmann::json view_meta() {
  return {{"ui",
           {{"csp",
             {{"connectDomains", nlohmann::json::array()},
              {"resourceDomains", nlohmann::json::array()},
              {"frameDomains", nlohmann::json::array()},
              {"baseUriDomains", nlohmann::json::array()}}},
            {"prefersBorder", true}}}};
}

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
  for (const auto& view : views())
    out.push_back({{"uri", view.uri},
                   {"name", view.name},
                   {"description", view.description},
                   {"mimeType", kViewMimeType},
                   {"_meta", view_meta()}});
  return out;
}

std::optional<nlohmann::json> read_resource(std::string_view uri) {
  for (const auto& view : views()) {
    if (view.uri != uri) continue;
    return nlohmann::json{
        {"contents",
         nlohmann::json::array(
             {{{"uri", view.uri}, {"mimeType", kViewMimeType}, {"text", page(view)}, {"_meta", view_meta()}}})}};
  }
  return std::nullopt;
}

void link_tools(nlohmann::json& tools) {
  for (auto& tool : tools) {
    if (!tool.is_object()) continue;
    const auto name_member = tool.find("name");
    if (name_member == tool.end() || !name_member->is_string()) continue;
    for (const auto& view : views()) {
      for (const auto name : view.tools) {
        if (name_member->get_ref<const std::string&>() != name) continue;
        tool["_meta"] = {{"ui", {{"resourceUri", view.uri}}}, {"ui/resourceUri", view.uri}};
      }
    }
  }
}

}  // namespace zarvo_mcp::ui
