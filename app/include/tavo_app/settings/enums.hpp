#pragma once
// The closed enumerations of the settings, stored as their camelCase texts. The same texts
// travel in every payload that carries these values.

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "tavo_app/enum_texts.hpp"
#include "tavo_core/calc/status_title.hpp"
#include "tavo_core/lenient_tree.hpp"
#include "tavo_core/result.hpp"

namespace tavo_app::settings {

enum class Appearance { system, light, dark };
enum class PanelModeSetting { automatic, popover, window };
// The tray label modes belong to the status title, which acts on them.
using tavo_core::calc::status_title::TrayLabelMode;

}  // namespace tavo_app::settings

template <>
struct tavo_app::EnumTexts<tavo_app::settings::Appearance> {
  static constexpr std::string_view name = "Appearance";
  static constexpr std::array<std::string_view, 3> texts = {"system", "light", "dark"};
};
template <>
struct tavo_app::EnumTexts<tavo_app::settings::PanelModeSetting> {
  static constexpr std::string_view name = "PanelModeSetting";
  static constexpr std::array<std::string_view, 3> texts = {"auto", "popover", "window"};
};
template <>
struct tavo_app::EnumTexts<tavo_core::calc::status_title::TrayLabelMode> {
  static constexpr std::string_view name = "TrayLabelMode";
  static constexpr std::array<std::string_view, 3> texts = {"taskAndTime", "timeOnly", "off"};
};

namespace tavo_app::settings {

using tavo_app::EnumTexts;
using tavo_app::TextEnum;
using tavo_app::enum_text;
using tavo_app::enum_from_text;

// Describes the JSON type of a value for decoding errors ("null", "a string", ...).
std::string json_kind(const tavo_core::lenient::Tree& value);

// The JSON types as seen from a template on E: naming them through E defers every use of them
// to the instantiation, so this header needs no more than the JSON library's declarations.
template <class E>
using TreeFor = std::conditional_t<sizeof(E) != 0, tavo_core::lenient::Tree, void>;
template <class E>
using OrderedFor = std::conditional_t<sizeof(E) != 0, nlohmann::ordered_json, void>;

// Reads the value's text, or an object whose one member is the text with the value null.
template <TextEnum E>
tavo_core::Result<E, tavo_core::lenient::DecodeError> decode_enum(const TreeFor<E>& value) {
  using tavo_core::lenient::DecodeError;
  const std::string* text = nullptr;
  if (value.is_string()) {
    text = value.template get_ptr<const std::string*>();
  } else if (value.is_object()) {
    if (value.size() != 1) {
      return tavo_core::err(DecodeError{"invalid length " + std::to_string(value.size()) + ", expected map with a single key"});
    }
    text = &value.begin().key();
  } else {
    return tavo_core::err(DecodeError{"invalid type: " + json_kind(value) + ", expected string or map"});
  }
  auto found = enum_from_text<E>(*text);
  if (!found) return tavo_core::err(DecodeError{"unknown variant `" + *text + "`, expected " + tavo_app::expected_variants<E>()});
  if (value.is_object() && !value.begin().value().is_null()) {
    return tavo_core::err(DecodeError{"invalid type: " + json_kind(value.begin().value()) + ", expected unit"});
  }
  return *found;
}

template <TextEnum E>
void to_json(OrderedFor<E>& out, E value) {
  out = std::string(enum_text(value));
}

}  // namespace tavo_app::settings
