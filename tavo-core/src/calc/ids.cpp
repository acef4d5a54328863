#include "calc/ids.hpp"

#include <algorithm>

#include "tavo_core/calc/name_match.hpp"
#include "tavo_core/unicode.hpp"

namespace tavo_core::calc::ids {

bool is_key(std::string_view id) {
  return std::all_of(id.begin(), id.end(), [](char c) {
    return static_cast<unsigned char>(c) < 0x80 && !(c >= 'A' && c <= 'Z');
  });
}

std::string key(std::string_view id) { return unicode::to_lower(id); }

std::string_view key_view(std::string_view id, std::string& scratch) {
  if (is_key(id)) return id;
  scratch = key(id);
  return scratch;
}

bool equal(std::string_view a, std::string_view b) { return name_match::eq_ignore_case(a, b); }

}  // namespace tavo_core::calc::ids
