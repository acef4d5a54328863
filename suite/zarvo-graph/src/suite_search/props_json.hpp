#pragma once
// Reading node details as plain JSON, for the kinds that have no details record.

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "tavo_core/json_reader.hpp"
#include "zarvo_graph/node_record.hpp"

namespace zarvo_graph::suite_search::detail {

using Tree = tavo_core::json_reader::Tree;

// The details as a JSON object; nothing when they are not one.
inline std::optional<Tree> props_object(const NodeRecord& node) {
  auto tree = tavo_core::json_reader::read(node.props_json);
  if (!tree || !tree->is_object()) return std::nullopt;
  return std::move(tree).value();
}

inline std::optional<std::string> string_member(const Tree& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// An integer without fraction or exponent within the signed 64-bit range.
inline std::optional<std::int64_t> integer_member(const Tree& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_number_integer()) return std::nullopt;
  if (it->is_number_unsigned()) {
    const auto n = it->get<std::uint64_t>();
    if (n > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(n);
  }
  return it->get<std::int64_t>();
}

}  // namespace zarvo_graph::suite_search::detail
