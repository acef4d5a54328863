#pragma once
// The field tables of the settings file and of each of its sections: the one description that
// decodes the records, writes them and gives the page's types of them.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "json/json_fields.hpp"
#include "tavo_app/settings/app_settings.hpp"
#include "tavo_app/settings/sections.hpp"

namespace tavo_app::settings::tables {

template <class R>
const json_fields::Table<R>& table_of();

template <>
const json_fields::Table<ReminderSettings>& table_of<ReminderSettings>();
template <>
const json_fields::Table<IdleSettings>& table_of<IdleSettings>();
template <>
const json_fields::Table<MiniTimerSettings>& table_of<MiniTimerSettings>();
template <>
const json_fields::Table<NudgeSettings>& table_of<NudgeSettings>();
template <>
const json_fields::Table<BillingSettings>& table_of<BillingSettings>();
template <>
const json_fields::Table<BackupSettings>& table_of<BackupSettings>();
template <>
const json_fields::Table<AgentIdleMinutes>& table_of<AgentIdleMinutes>();
template <>
const json_fields::Table<AgentSettings>& table_of<AgentSettings>();
template <>
const json_fields::Table<UpdateSettings>& table_of<UpdateSettings>();
template <>
const json_fields::Table<AppSettings>& table_of<AppSettings>();

// The kind with the given page type.
template <class V>
json_fields::Kind<V> typed(json_fields::Kind<V> kind, std::string ts) {
  kind.ts = std::move(ts);
  return kind;
}

// The kinds of the settings' values: the settings' own readers (their refusal texts and ranges),
// the values' JSON forms, and their page types.
json_fields::Kind<bool> flag_setting();
json_fields::Kind<std::int32_t> whole_setting();
json_fields::Kind<double> decimal_setting();
json_fields::Kind<std::string> text_setting();
json_fields::Kind<std::optional<std::string>> optional_text_setting();
json_fields::Kind<std::vector<std::int32_t>> whole_list_setting();
json_fields::Kind<std::map<std::string, std::string>> text_map_setting();

template <TextEnum E>
json_fields::Kind<E> enum_setting() {
  return typed(json_fields::read_as(decode_enum<E>, json_fields::enum_json),
               json_fields::ts_union(std::span<const std::string_view>(EnumTexts<E>::texts)));
}

// A section's strict decoder: its own, or for agent tracking's records the one beside its table.
template <class S>
tavo_core::Result<S, DecodeError> decode_section(const Tree& tree) {
  return S::decode_strict(tree);
}
template <>
tavo_core::Result<AgentIdleMinutes, DecodeError> decode_section<AgentIdleMinutes>(const Tree& tree);
template <>
tavo_core::Result<AgentSettings, DecodeError> decode_section<AgentSettings>(const Tree& tree);

// A section inside another record, decoded by its own table; its page type is the section's name.
template <class S>
json_fields::Kind<S> section_setting() {
  return typed(json_fields::read_as(decode_section<S>, json_fields::as_json), std::string(table_of<S>().name));
}

}  // namespace tavo_app::settings::tables
