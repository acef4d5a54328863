#pragma once
// The closed enumerations of the settings, stored as their camelCase texts. The same texts
// travel in every payload that carries these values.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "tavo_app/json/enum_json.hpp"
#include "tavo_app/json/enum_texts.hpp"
#include "tavo_core/calc/status_title.hpp"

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
using tavo_app::decode_enum;
using tavo_app::json_kind;
using tavo_app::OrderedFor;

template <TextEnum E>
void to_json(OrderedFor<E>& out, E value) {
  out = std::string(enum_text(value));
}

}  // namespace tavo_app::settings
