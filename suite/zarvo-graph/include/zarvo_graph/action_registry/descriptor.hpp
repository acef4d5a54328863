#pragma once
// The dispatch descriptor: the JSON object in action_registry.dispatchJSON that tells the
// owning application which handler runs an action and tells the palettes how to offer it.
// Builders set or remove members of a descriptor text; readers never fail and give defaults
// for anything unreadable.

#include <nlohmann/json_fwd.hpp>

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zarvo_graph::action_registry {

// What a palette reads of a descriptor.
struct ActionDescriptor {
  bool safe = false;  // only the JSON value true
  std::optional<std::string> title_de;
  std::optional<std::string> title_en;
};

struct PaletteLinks {
  std::optional<std::string> project_param;
  std::optional<std::string> ask_link;
};

// One member to set (with a value) or remove (without one).
using JsonKeyValue = std::pair<std::string, std::optional<nlohmann::json>>;

// Parses the text (anything but an object starts from an empty one), removes each key and
// inserts it again when it carries a value, and writes the object compact with escaped
// slashes and sorted keys.
std::string set_json_keys(std::string_view text, const std::vector<JsonKeyValue>& pairs);

// safe: true, or removed; title: {"de", "en"} with the known ones, or removed.
std::string descriptor_with_safe_and_title(std::string_view text, const std::optional<std::string>& title_de,
                                           const std::optional<std::string>& title_en, bool safe);
std::string descriptor_with_links(std::string_view text, const std::optional<std::string>& project_param,
                                  const std::optional<std::string>& ask_link);
// paletteParams: one string member per pair, or removed when there is none.
std::string descriptor_with_palette_params(std::string_view text, const std::map<std::string, std::string>& params);
std::string descriptor_with_confirms_in_app(std::string_view text, bool confirms);

// safe and the title strings (trimmed, non-empty) of a descriptor.
ActionDescriptor parse_action_descriptor(std::string_view text);
// projectParam and askLink, read like the titles.
PaletteLinks palette_links(std::string_view text);
// The member paletteParams when it is an object, else an empty object.
nlohmann::json palette_params(std::string_view text);
// For each default in name order: sets the parameter to a copy of it when the parameter is
// missing or a text that is empty or white space only; every other value stays. Does nothing
// unless both are objects.
void apply_palette_params(nlohmann::json& params, const nlohmann::json& defaults);

// The consent flags the MCP server reads: each true only when the text is a JSON object whose
// top-level member holds the literal true ("readOnly", "userOnly", "confirmsInApp").
bool descriptor_read_only(std::string_view text);
bool descriptor_user_only(std::string_view text);
bool descriptor_confirms_in_app(std::string_view text);

}  // namespace zarvo_graph::action_registry

namespace zarvo_graph {

// The object the text holds, or an empty object.
nlohmann::json json_object_or_empty(std::string_view text);

}  // namespace zarvo_graph
