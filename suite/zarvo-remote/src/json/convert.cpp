#include "json/convert.hpp"

#include <algorithm>

namespace zarvo_remote::json {

Refusal placed(Refusal refusal, std::size_t at) {
  if (!refusal.at) refusal.at = at;
  return refusal;
}

tavo_core::Err<std::string> wrong_type(const Node& found, std::string_view expected) {
  return tavo_core::err("invalid type: " + describe(found) + ", expected " + std::string(expected));
}

Converted<std::string> to_text(const Node& value) {
  if (value.type != Node::Type::string) return wrong_type(value, "a string");
  return value.text;
}

Converted<bool> to_flag(const Node& value) {
  if (value.type != Node::Type::boolean) return wrong_type(value, "a boolean");
  return value.boolean;
}

std::string unknown_variant(std::string_view found, std::span<const std::string_view> names) {
  std::string text = "unknown variant `" + std::string(found) + "`, expected ";
  if (names.size() == 1) return text + "`" + std::string(names[0]) + "`";
  text += "one of ";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += ", ";
    text += "`" + std::string(names[i]) + "`";
  }
  return text;
}

Converted<std::size_t> to_enum_index(const Node& value, std::span<const std::string_view> names) {
  const std::string* name = nullptr;
  if (value.type == Node::Type::string) {
    name = &value.text;
  } else if (value.type == Node::Type::object) {
    if (value.members.size() != 1) return tavo_core::err("invalid value: map, expected map with a single key");
    const Node& unit = value.members.front().second;
    const bool is_unit = unit.type == Node::Type::null || (unit.type == Node::Type::object && unit.members.empty());
    name = &value.members.front().first;
    const auto found = std::find(names.begin(), names.end(), *name);
    if (found == names.end()) return tavo_core::err(unknown_variant(*name, names));
    if (!is_unit) return wrong_type(unit, "unit");
  } else {
    return wrong_type(value, "string or map");
  }
  const auto found = std::find(names.begin(), names.end(), *name);
  if (found == names.end()) return tavo_core::err(unknown_variant(*name, names));
  return static_cast<std::size_t>(found - names.begin());
}

}  // namespace zarvo_remote::json
