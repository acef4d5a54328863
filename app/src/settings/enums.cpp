#include "tavo_app/settings/enums.hpp"

namespace tavo_app::settings {

std::string json_kind(const tavo_core::lenient::Tree& value) {
  using tavo_core::lenient::Tree;
  switch (value.type()) {
    case Tree::value_t::null: return "null";
    case Tree::value_t::boolean: return "boolean `" + value.dump() + "`";
    case Tree::value_t::number_integer:
    case Tree::value_t::number_unsigned: return "integer `" + value.dump() + "`";
    case Tree::value_t::number_float: return "floating point `" + value.dump() + "`";
    case Tree::value_t::string: return "string " + value.dump();
    case Tree::value_t::array: return "sequence";
    case Tree::value_t::object: return "map";
    case Tree::value_t::binary:
    case Tree::value_t::discarded: break;
  }
  return "value";
}

}  // namespace tavo_app::settings
