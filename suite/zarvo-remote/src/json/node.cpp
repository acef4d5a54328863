#include "json/node.hpp"

#include "tavo_core/json_found.hpp"

namespace zarvo_remote::json {

std::string describe(const Node& value) {
  namespace found = tavo_core::json_found;
  switch (value.type) {
    case Node::Type::null: return found::describe(nullptr);
    case Node::Type::boolean: return found::describe(value.boolean);
    case Node::Type::integer: return found::describe(value.integer);
    case Node::Type::unsigned_integer: return found::describe(value.unsigned_integer);
    case Node::Type::floating: return found::describe(value.floating);
    case Node::Type::string: return found::describe(std::string_view(value.text));
    case Node::Type::array: return found::describe(found::Sequence{});
    case Node::Type::object: return found::describe(found::Map{});
  }
  return "value";
}

}  // namespace zarvo_remote::json
