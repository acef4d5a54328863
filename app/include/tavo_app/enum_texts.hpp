#pragma once
// The closed enumerations that travel as JSON strings: each names its texts in declaration
// order (the value is the position) and the type name used in messages. Light on purpose:
// record headers specialise it without pulling in the JSON library.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tavo_app {

// Specialised per enumeration: `name` and `texts` (std::array of std::string_view).
template <class E>
struct EnumTexts;

template <class E>
concept TextEnum = requires { EnumTexts<E>::texts; EnumTexts<E>::name; };

template <TextEnum E>
std::string_view enum_text(E value) {
  return EnumTexts<E>::texts[static_cast<std::size_t>(value)];
}

// Exact, case-sensitive match with one of the texts.
template <TextEnum E>
std::optional<E> enum_from_text(std::string_view text) {
  const auto& texts = EnumTexts<E>::texts;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (texts[i] == text) return static_cast<E>(i);
  }
  return std::nullopt;
}

// The accepted texts as a refusal lists them: "`a`", "`a` or `b`", "one of `a`, `b`, `c`".
template <TextEnum E>
std::string expected_variants() {
  const auto& texts = EnumTexts<E>::texts;
  auto quoted = [](std::string_view t) { return "`" + std::string(t) + "`"; };
  if (texts.size() == 1) return quoted(texts[0]);
  if (texts.size() == 2) return quoted(texts[0]) + " or " + quoted(texts[1]);
  std::string out = "one of ";
  for (std::size_t i = 0; i < texts.size(); ++i) out += (i ? ", " : "") + quoted(texts[i]);
  return out;
}

}  // namespace tavo_app
