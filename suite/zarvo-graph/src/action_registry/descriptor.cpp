#include <nlohmann/json.hpp>

#include "tavo_core/json_reader.hpp"
#include "tavo_core/unicode.hpp"
#include "zarvo_graph/action_registry/descriptor.hpp"
#include "zarvo_graph/json_writer.hpp"

namespace zarvo_graph {

nlohmann::json json_object_or_empty(std::string_view text) {
  auto parsed = tavo_core::json_reader::read(text);
  if (!parsed || !parsed->is_object()) return nlohmann::json::object();
  return std::move(parsed).value();
}

}  // namespace zarvo_graph

namespace zarvo_graph::action_registry {
namespace {

// A string member trimmed of white space, when that leaves text.
std::optional<std::string> trimmed_string(const nlohmann::json& object, std::string_view key) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  const auto trimmed = tavo_core::unicode::trim(it->get_ref<const std::string&>());
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

bool literal_true_member(std::string_view text, std::string_view key) {
  const auto parsed = json_object_or_empty(text);
  const auto it = parsed.find(key);
  return it != parsed.end() && it->is_boolean() && it->get<bool>();
}

}  // namespace

std::string set_json_keys(std::string_view text, const std::vector<JsonKeyValue>& pairs) {
  nlohmann::json object = json_object_or_empty(text);
  for (const auto& [key, value] : pairs) {
    object.erase(key);
    if (value) object[key] = *value;
  }
  return json_to_string(object, kCompactEscaped);
}

std::string descriptor_with_safe_and_title(std::string_view text, const std::optional<std::string>& title_de,
                                           const std::optional<std::string>& title_en, bool safe) {
  std::optional<nlohmann::json> title;
  if (title_de || title_en) {
    title = nlohmann::json::object();
    if (title_de) (*title)["de"] = *title_de;
    if (title_en) (*title)["en"] = *title_en;
  }
  return set_json_keys(text, {{"safe", safe ? std::optional<nlohmann::json>(true) : std::nullopt}, {"title", title}});
}

std::string descriptor_with_links(std::string_view text, const std::optional<std::string>& project_param,
                                  const std::optional<std::string>& ask_link) {
  auto value = [](const std::optional<std::string>& s) {
    return s ? std::optional<nlohmann::json>(*s) : std::nullopt;
  };
  return set_json_keys(text, {{"projectParam", value(project_param)}, {"askLink", value(ask_link)}});
}

std::string descriptor_with_palette_params(std::string_view text, const std::map<std::string, std::string>& params) {
  std::optional<nlohmann::json> object;
  if (!params.empty()) {
    object = nlohmann::json::object();
    for (const auto& [key, value] : params) (*object)[key] = value;
  }
  return set_json_keys(text, {{"paletteParams", object}});
}

std::string descriptor_with_confirms_in_app(std::string_view text, bool confirms) {
  return set_json_keys(text, {{"confirmsInApp", confirms ? std::optional<nlohmann::json>(true) : std::nullopt}});
}

ActionDescriptor parse_action_descriptor(std::string_view text) {
  const auto parsed = json_object_or_empty(text);
  ActionDescriptor descriptor;
  if (parsed.empty()) return descriptor;
  const auto safe = parsed.find("safe");
  descriptor.safe = safe != parsed.end() && safe->is_boolean() && safe->get<bool>();
  const auto title = parsed.find("title");
  if (title != parsed.end() && title->is_object()) {
    descriptor.title_de = trimmed_string(*title, "de");
    descriptor.title_en = trimmed_string(*title, "en");
  }
  return descriptor;
}

PaletteLinks palette_links(std::string_view text) {
  const auto parsed = json_object_or_empty(text);
  if (parsed.empty()) return {};
  return PaletteLinks{trimmed_string(parsed, "projectParam"), trimmed_string(parsed, "askLink")};
}

nlohmann::json palette_params(std::string_view text) {
  const auto parsed = json_object_or_empty(text);
  const auto it = parsed.find("paletteParams");
  if (it != parsed.end() && it->is_object()) return *it;
  return nlohmann::json::object();
}

void apply_palette_params(nlohmann::json& params, const nlohmann::json& defaults) {
  if (!params.is_object() || !defaults.is_object()) return;
  for (const auto& [name, value] : defaults.items()) {
    const auto member = params.find(name);
    const bool blank = member == params.end() ||
                       (member->is_string() && tavo_core::unicode::trim(member->get_ref<const std::string&>()).empty());
    if (blank) params[name] = value;
  }
}

bool descriptor_read_only(std::string_view text) { return literal_true_member(text, "readOnly"); }
bool descriptor_user_only(std::string_view text) { return literal_true_member(text, "userOnly"); }
bool descriptor_confirms_in_app(std::string_view text) { return literal_true_member(text, "confirmsInApp"); }

}  // namespace zarvo_graph::action_registry
