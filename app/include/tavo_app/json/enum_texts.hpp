#pragma once
// The closed enumerations that travel as JSON strings: each names its texts in declaration
// order (the value is the position) and the type name used in messages. Light on purpose:
// record headers specialise it without pulling in the JSON library.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "tavo_core/enum_count.hpp"

namespace tavo_app {

// Specialised per enumeration: `name` and `texts` (std::array of std::string_view).
template <class E>
struct EnumTexts;

template <class E>
concept TextEnum = requires { EnumTexts<E>::texts; EnumTexts<E>::name; };

// Every use of an enumeration's texts checks, at compile time, that they name each value once.
template <TextEnum E>
constexpr bool texts_match_values() {
  static_assert(tavo_core::one_entry_per_value<E>(EnumTexts<E>::texts),
                "an enumeration's texts must name each of its values, in declaration order");
  return true;
}

template <TextEnum E>
std::string_view enum_text(E value) {
  static_assert(texts_match_values<E>());
  return EnumTexts<E>::texts[static_cast<std::size_t>(value)];
}

// Exact, case-sensitive match with one of the texts.
template <TextEnum E>
std::optional<E> enum_from_text(std::string_view text) {
  static_assert(texts_match_values<E>());
  const auto& texts = EnumTexts<E>::texts;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (texts[i] == text) return static_cast<E>(i);
  }
  return std::nullopt;
}

// The accepted texts as a refusal lists them: "`a`", "`a` or `b`", "one of `a`, `b`, `c`".
template <TextEnum E>
std::string expected_variants() {
  static_assert(texts_match_values<E>());
  const auto& texts = EnumTexts<E>::texts;
  auto quoted = [](std::string_view t) { return "`" + std::string(t) + "`"; };
  if (texts.size() == 1) return quoted(texts[0]);
  if (texts.size() == 2) return quoted(texts[0]) + " or " + quoted(texts[1]);
  std::string out = "one of ";
  for (std::size_t i = 0; i < texts.size(); ++i) out += (i ? ", " : "") + quoted(texts[i]);
  return out;
}

}  // namespace tavo_app
