#pragma once
// The strict decoder of the records kept in node properties: an object whose keys name
// fields (unknown keys skipped, a field named twice refused), or an array of the field values
// in order. Values must have exactly their field's JSON form; anything else, and anything
// after the value but white space, makes the record undecodable.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace zarvo_graph::detail {

enum class PropForm { Text, OptionalText, Flag, OptionalInteger, OptionalTextList };

struct PropField {
  std::string_view key;
  PropForm form;
  bool required = false;  // only the first field of a record may be
};

// One decoded field: nothing (absent or null), a text, a flag, an integer or a list of texts.
using PropValue = std::variant<std::monostate, std::string, bool, std::int64_t, std::vector<std::string>>;

// The field values in table order (absent ones monostate), or nothing when the text does not
// decode.
std::optional<std::vector<PropValue>> decode_props(std::string_view text, std::span<const PropField> fields);

}  // namespace zarvo_graph::detail
