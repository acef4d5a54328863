#include "tavo_storage/name_order.hpp"

#include "tavo_core/unicode.hpp"

namespace tavo_storage {

bool name_less_ignoring_case(std::string_view a, std::string_view b) {
  // std::string compares as unsigned bytes through char_traits<char>::compare.
  return tavo_core::unicode::to_lower(a) < tavo_core::unicode::to_lower(b);
}

}  // namespace tavo_storage
