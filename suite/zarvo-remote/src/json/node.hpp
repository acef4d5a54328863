#pragma once
// A JSON value as the streaming reader holds it: objects keep their members in document order
// and keep repeated keys, so a decoder can refuse a field given twice and skip unknown keys
// given any number of times.

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace zarvo_remote::json {

struct Node {
  enum class Type : std::uint8_t { null, boolean, integer, unsigned_integer, floating, string, array, object };
  static Node of(Type type) {
    Node node;
    node.type = type;
    return node;
  }

  Type type = Type::null;
  bool boolean = false;
  std::int64_t integer = 0;
  std::uint64_t unsigned_integer = 0;
  double floating = 0;
  std::string text;
  std::vector<Node> elements;
  std::vector<std::pair<std::string, Node>> members;
  std::size_t end = 0;  // offset just past the value in the text it was read from
};

// "null", "integer `5`", "string \"x\"", "map" ... (tavo_core/json_found.hpp).
std::string describe(const Node& value);

}  // namespace zarvo_remote::json
