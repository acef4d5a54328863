#include "zarvo_graph/action_registry/palette.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <map>

#include "tavo_core/json_reader.hpp"
#include "tavo_core/unicode.hpp"
#include "zarvo_graph/action_registry/descriptor.hpp"
#include "zarvo_graph/engagement_rank.hpp"
#include "zarvo_graph/graph_reader.hpp"

namespace zarvo_graph::action_registry {
namespace {

constexpr std::size_t kMaxAskLinkBytes = 512;
constexpr std::int64_t kRecencyNodes = 500;

bool is_string_property(const nlohmann::json& schema, const std::string& name) {
  const auto properties = schema.find("properties");
  if (properties == schema.end() || !properties->is_object()) return false;
  const auto property = properties->find(name);
  if (property == properties->end() || !property->is_object()) return false;
  const auto type = property->find("type");
  return type != property->end() && type->is_string() && type->get_ref<const std::string&>() == "string";
}

// A link into the action's own application: "<app id>://" and something after it, at most
// 512 bytes, no white space and no control character.
bool is_acceptable_ask_link(const std::string& link, SuiteApp app) {
  if (link.size() > kMaxAskLinkBytes) return false;
  const auto separator = link.find("://");
  if (separator == std::string::npos || link.compare(0, separator, app.id()) != 0 || separator != app.id().size())
    return false;
  if (separator + 3 >= link.size()) return false;
  const auto* bytes = reinterpret_cast<const uint8_t*>(link.data());
  const auto length = static_cast<int32_t>(link.size());
  for (int32_t i = 0; i < length;) {
    UChar32 c = 0;
    U8_NEXT(bytes, i, length, c);
    if (c < 0 || tavo_core::unicode::is_white_space(static_cast<char32_t>(c)) || u_charType(c) == U_CONTROL_CHAR)
      return false;
  }
  return true;
}

std::optional<std::string> suffixed(const std::optional<std::string>& text, std::string_view suffix) {
  if (!text) return std::nullopt;
  return *text + std::string(suffix);
}

PaletteEntry entry_for(const ActionDef& def, std::string id, std::string_view suffix) {
  PaletteEntry entry;
  entry.id = std::move(id);
  entry.action_id = def.action_id;
  entry.title = def.title + std::string(suffix);
  entry.title_de = suffixed(def.title_de, suffix);
  entry.title_en = suffixed(def.title_en, suffix);
  entry.description = def.description;
  entry.app = def.app;
  return entry;
}

std::vector<zarvo_graph::ActionRegistration> offered_rows(std::vector<zarvo_graph::ActionRegistration> rows,
                                                         SuiteApp app) {
  std::erase_if(rows, [&](const zarvo_graph::ActionRegistration& row) {
    return row.app == SuiteApp::Core || row.app == app || !parse_action_descriptor(row.dispatch_json).safe;
  });
  return rows;
}

}  // namespace

ActionDef ActionDef::from_row(const zarvo_graph::ActionRegistration& row) {
  ActionDef def;
  def.action_id = row.action_id;
  def.title = row.title;
  def.app = row.app;
  const ActionDescriptor descriptor = parse_action_descriptor(row.dispatch_json);
  def.title_de = descriptor.title_de;
  def.title_en = descriptor.title_en;
  def.param_schema = json_object_or_empty(row.param_schema_json);
  if (const auto it = def.param_schema.find("description"); it != def.param_schema.end() && it->is_string())
    def.description = it->get<std::string>();
  if (const auto it = def.param_schema.find("required"); it != def.param_schema.end())
    def.has_required = it->is_array() && !it->empty();
  return def;
}

GraphResult<std::vector<ActionDef>> list_action_defs(GraphReader& reader, SuiteApp app) {
  TAVO_ASSIGN_OR_RETURN(auto rows, reader.action_registry(std::nullopt));
  std::vector<ActionDef> defs;
  for (const auto& row : offered_rows(std::move(rows), app)) defs.push_back(ActionDef::from_row(row));
  return defs;
}

GraphResult<std::vector<PaletteEntry>> list_actions(GraphReader& reader, SuiteApp app) {
  TAVO_ASSIGN_OR_RETURN(auto rows, reader.action_registry(std::nullopt));
  std::vector<PaletteAction> actions;
  bool takes_project = false;
  for (const auto& row : offered_rows(std::move(rows), app)) {
    PaletteLinks links = palette_links(row.dispatch_json);
    takes_project = takes_project || links.project_param.has_value();
    actions.push_back(PaletteAction{ActionDef::from_row(row), std::move(links.project_param), std::move(links.ask_link)});
  }
  std::vector<ProjectChoice> choices;
  if (takes_project) {
    TAVO_ASSIGN_OR_RETURN(choices, load_project_choices(reader));
  }
  return build_palette_entries(actions, choices);
}

GraphResult<std::vector<ProjectChoice>> load_project_choices(GraphReader& reader) {
  TAVO_ASSIGN_OR_RETURN(const auto organizations, reader.organizations());
  OrganizationNames org_names;
  for (const auto& org : organizations) org_names.emplace(org.id, org.name);

  TAVO_ASSIGN_OR_RETURN(const auto entries, reader.nodes_of_type("timeentry", SuiteApp::Tavo, kRecencyNodes));
  RecencyMap newest;
  std::uint64_t position = 0;
  for (const NodeRecord& node : entries) {
    const auto props = tavo_core::json_reader::read(node.props_json);
    if (props && props->is_object()) {
      const auto id = props->find("engagementId");
      if (id != props->end() && id->is_string())
        newest.emplace(tavo_core::unicode::to_lower(id->get_ref<const std::string&>()), position);
    }
    ++position;
  }

  TAVO_ASSIGN_OR_RETURN(auto engagements, reader.engagements(true));
  std::vector<RankedEngagement> ranked;
  ranked.reserve(engagements.size());
  for (auto& engagement : engagements) ranked.push_back(rank_engagement(std::move(engagement), newest, org_names));
  std::stable_sort(ranked.begin(), ranked.end(), [](const RankedEngagement& a, const RankedEngagement& b) {
    return compare_ranked_engagements(a, b) < 0;
  });
  std::vector<ProjectChoice> choices;
  choices.reserve(ranked.size());
  for (auto& r : ranked) choices.push_back(ProjectChoice{std::move(r.id), std::move(r.title), std::move(r.org_name)});
  return choices;
}

std::vector<PaletteEntry> build_palette_entries(const std::vector<PaletteAction>& actions,
                                                const std::vector<ProjectChoice>& choices) {
  std::vector<PaletteEntry> entries;
  for (const PaletteAction& action : actions) {
    const ActionDef& def = action.def;
    std::vector<std::string> required;
    if (const auto it = def.param_schema.find("required"); it != def.param_schema.end() && it->is_array()) {
      for (const auto& name : *it)
        if (name.is_string()) required.push_back(name.get<std::string>());
    }
    if (required.empty()) {
      entries.push_back(entry_for(def, def.action_id, ""));
      continue;
    }
    const auto& param = action.project_param;
    const bool project_entries = param && is_string_property(def.param_schema, *param) &&
                                 std::all_of(required.begin(), required.end(), [&](const std::string& r) { return r == *param; });
    if (project_entries) {
      const bool with_project_id = *param != "projectId" && is_string_property(def.param_schema, "projectId");
      for (const ProjectChoice& choice : choices) {
        PaletteEntry entry = entry_for(def, def.action_id + "@" + choice.engagement_id, ": " + choice.title);
        entry.params[*param] = choice.title;
        if (with_project_id) entry.params["projectId"] = choice.engagement_id;
        entry.project = choice;
        entries.push_back(std::move(entry));
      }
    }
    if (action.ask_link && is_acceptable_ask_link(*action.ask_link, def.app)) {
      PaletteEntry entry = entry_for(def, def.action_id + "@ask", " …");
      entry.ask_link = action.ask_link;
      entries.push_back(std::move(entry));
    }
  }
  return entries;
}

}  // namespace zarvo_graph::action_registry
