#pragma once
// The number of an enumeration's values, known to the compiler, so that a table of texts
// indexed by the value can be checked against it: a value added without its text, or a text
// left behind, stops the build instead of reading past the table.

#include <cstddef>
#include <string_view>
#include <type_traits>
#include <utility>

namespace tavo_core {

namespace enum_count_detail {

// GCC spells a template argument that names an enumerator by its name ("V = E::x") and any
// other value of the type as a cast ("V = (E)3").
template <auto V>
constexpr bool names_an_enumerator() {
  constexpr std::string_view signature = __PRETTY_FUNCTION__;
  constexpr std::size_t at = signature.find("V = ");
  static_assert(at != std::string_view::npos, "the compiler spells template arguments differently");
  return signature[at + 4] != '(';
}

template <class E, std::size_t... I>
constexpr std::size_t leading_enumerators(std::index_sequence<I...>) {
  constexpr bool named[] = {names_an_enumerator<static_cast<E>(I)>()...};
  std::size_t count = 0;
  while (count < sizeof...(I) && named[count]) ++count;
  return count;
}

}  // namespace enum_count_detail

// Enumerations counted this way have at most this many values.
inline constexpr std::size_t kMaxCountedEnumerators = 64;

// The number of values of E numbered 0, 1, 2 ... without a gap.
template <class E>
  requires std::is_enum_v<E>
constexpr std::size_t enumerator_count() {
  return enum_count_detail::leading_enumerators<E>(std::make_index_sequence<kMaxCountedEnumerators>());
}

// True when the table has exactly one entry per value of E.
template <class E, class Table>
constexpr bool one_entry_per_value(const Table& table) {
  return table.size() == enumerator_count<E>();
}

}  // namespace tavo_core
