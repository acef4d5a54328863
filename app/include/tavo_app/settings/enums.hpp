#pragma once
// The closed enumerations of the settings, stored as their camelCase texts. The same texts
// travel in every payload that carries these values.

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "tavo_core/calc/status_title.hpp"
#include "tavo_core/lenient.hpp"
#include "tavo_core/result.hpp"

namespace tavo_app::settings {

enum class Appearance { system, light, dark };
enum class PanelModeSetting { automatic, popover, window };
// The tray label modes belong to the status title, which acts on them.
using tavo_core::calc::status_title::TrayLabelMode;

// The texts of an enumeration in ordinal order, and its name in decoding errors.
template <class E>
struct EnumTexts;

template <>
struct EnumTexts<Appearance> {
  static constexpr std::string_view name = "Appearance";
  static constexpr std::array<std::string_view, 3> texts = {"system", "light", "dark"};
};
template <>
struct EnumTexts<PanelModeSetting> {
  static constexpr std::string_view name = "PanelModeSetting";
  static constexpr std::array<std::string_view, 3> texts = {"auto", "popover", "window"};
};
template <>
struct EnumTexts<TrayLabelMode> {
  static constexpr std::string_view name = "TrayLabelMode";
  static constexpr std::array<std::string_view, 3> texts = {"taskAndTime", "timeOnly", "off"};
};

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

// Describes the JSON type of a value for decoding errors ("null", "a string", ...).
std::string json_kind(const tavo_core::lenient::Tree& value);

// Reads the value's text, or an object whose one member is the text with the value null.
template <TextEnum E>
tavo_core::Result<E, tavo_core::lenient::DecodeError> decode_enum(const tavo_core::lenient::Tree& value) {
  using tavo_core::lenient::DecodeError;
  const std::string* text = nullptr;
  if (value.is_string()) {
    text = value.get_ptr<const std::string*>();
  } else if (value.is_object() && value.size() == 1 && value.begin().value().is_null()) {
    text = &value.begin().key();
  } else {
    return tavo_core::err(DecodeError{"invalid type: " + json_kind(value) + ", expected enum " +
                                      std::string(EnumTexts<E>::name)});
  }
  if (auto found = enum_from_text<E>(*text)) return *found;
  std::string expected;
  for (auto t : EnumTexts<E>::texts) expected += (expected.empty() ? "`" : ", `") + std::string(t) + "`";
  return tavo_core::err(DecodeError{"unknown variant `" + *text + "`, expected one of " + expected});
}

template <TextEnum E>
void to_json(nlohmann::ordered_json& out, E value) {
  out = std::string(enum_text(value));
}

}  // namespace tavo_app::settings
