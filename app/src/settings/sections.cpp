#include "tavo_app/settings/sections.hpp"

#include "settings/section_tables.hpp"

namespace tavo_app::settings {

namespace tables {

using namespace json_fields;

Kind<bool> flag_setting() { return typed(read_as(read_flag, as_json), "boolean"); }
Kind<std::int32_t> whole_setting() { return typed(read_as(read_whole, as_json), "number"); }
Kind<double> decimal_setting() { return typed(read_as(read_decimal, as_json), "number"); }
Kind<std::string> text_setting() { return typed(read_as(read_text, as_json), "string"); }
Kind<std::optional<std::string>> optional_text_setting() {
  return typed(read_as(read_optional_text, optional_text_json), ts_optional("string"));
}
Kind<std::vector<std::int32_t>> whole_list_setting() { return typed(read_as(read_whole_list, whole_list_json), ts_list("number")); }
Kind<std::map<std::string, std::string>> text_map_setting() {
  return typed(read_as(read_text_map, map_json<std::map<std::string, std::string>>), "Record<string, string>");
}

// Each section's one table of its keys, read by its decoder and written by its to_json; an
// array form may hold fewer values than the table.
template <>
const Table<ReminderSettings>& table_of<ReminderSettings>() {
  using R = ReminderSettings;
  static const Table<R> table{"ReminderSettings", {
      defaulted<&R::enabled>("enabled", flag_setting()),
      defaulted<&R::after_hours>("afterHours", decimal_setting()),
  }, 0};
  return table;
}

template <>
const Table<IdleSettings>& table_of<IdleSettings>() {
  using R = IdleSettings;
  static const Table<R> table{"IdleSettings", {
      defaulted<&R::detection_enabled>("detectionEnabled", flag_setting()),
      defaulted<&R::timeout_minutes>("timeoutMinutes", whole_setting()),
  }, 0};
  return table;
}

template <>
const Table<MiniTimerSettings>& table_of<MiniTimerSettings>() {
  using R = MiniTimerSettings;
  static const Table<R> table{"MiniTimerSettings", {
      defaulted<&R::enabled>("enabled", flag_setting()),
      defaulted<&R::hide_when_idle>("hideWhenIdle", flag_setting()),
      defaulted<&R::hide_from_capture>("hideFromCapture", flag_setting()),
  }, 0};
  return table;
}

template <>
const Table<NudgeSettings>& table_of<NudgeSettings>() {
  using R = NudgeSettings;
  static const Table<R> table{"NudgeSettings", {
      defaulted<&R::enabled>("enabled", flag_setting()),
      defaulted<&R::threshold_minutes>("thresholdMinutes", whole_setting()),
      defaulted<&R::work_hours_enabled>("workHoursEnabled", flag_setting()),
      defaulted<&R::work_start_hour>("workStartHour", whole_setting()),
      defaulted<&R::work_end_hour>("workEndHour", whole_setting()),
      defaulted<&R::workdays>("workdays", whole_list_setting()),
      defaulted<&R::snooze_minutes>("snoozeMinutes", whole_setting()),
      defaulted<&R::end_of_day_enabled>("endOfDayEnabled", flag_setting()),
      defaulted<&R::end_of_day_hour>("endOfDayHour", whole_setting()),
      defaulted<&R::end_of_day_min_untracked>("endOfDayMinUntracked", whole_setting()),
      defaulted<&R::learn_app_projects>("learnAppProjects", flag_setting()),
  }, 0};
  return table;
}

template <>
const Table<BillingSettings>& table_of<BillingSettings>() {
  using R = BillingSettings;
  static const Table<R> table{"BillingSettings", {
      defaulted<&R::default_currency_code>("defaultCurrencyCode", optional_text_setting()),
      defaulted<&R::default_rounding_increment_minutes>("defaultRoundingIncrementMinutes", whole_setting()),
      defaulted<&R::default_rounding_mode>("defaultRoundingMode", enum_setting<RoundingMode>()),
  }, 0};
  return table;
}

template <>
const Table<BackupSettings>& table_of<BackupSettings>() {
  using R = BackupSettings;
  static const Table<R> table{"BackupSettings", {
      defaulted<&R::auto_enabled>("autoEnabled", flag_setting()),
      defaulted<&R::interval_days>("intervalDays", whole_setting()),
      defaulted<&R::rotation_count>("rotationCount", whole_setting()),
      defaulted<&R::folder>("folder", optional_text_setting()),
  }, 0};
  return table;
}

template <>
const Table<AgentIdleMinutes>& table_of<AgentIdleMinutes>() {
  using R = AgentIdleMinutes;
  static const Table<R> table{"AgentIdleMinutes", {
      defaulted<&R::claude>("claude", whole_setting()),
      defaulted<&R::codex>("codex", whole_setting()),
      defaulted<&R::antigravity>("antigravity", whole_setting()),
  }, 0};
  return table;
}

template <>
const Table<AgentSettings>& table_of<AgentSettings>() {
  using R = AgentSettings;
  static const Table<R> table{"AgentSettings", {
      defaulted<&R::idle_minutes>("idleMinutes", section_setting<AgentIdleMinutes>()),
      defaulted<&R::statusline_enabled>("statuslineEnabled", flag_setting()),
      defaulted<&R::project_mapping>("projectMapping", text_map_setting()),
  }, 0};
  return table;
}

template <>
const Table<UpdateSettings>& table_of<UpdateSettings>() {
  using R = UpdateSettings;
  static const Table<R> table{"UpdateSettings", {
      defaulted<&R::automatic_check>("automaticCheck", flag_setting()),
  }, 0};
  return table;
}

}  // namespace tables

namespace {

using namespace json_fields;
using tables::table_of;

template <class R>
tavo_core::Result<R, DecodeError> decode(const Tree& tree) {
  return decode_with(table_of<R>(), tree);
}

template <class R>
void encode(Json& out, const R& value) {
  out = write_with(table_of<R>(), value);
}

}  // namespace

tavo_core::Result<ReminderSettings, DecodeError> ReminderSettings::decode_strict(const Tree& tree) { return decode<ReminderSettings>(tree); }
tavo_core::Result<IdleSettings, DecodeError> IdleSettings::decode_strict(const Tree& tree) { return decode<IdleSettings>(tree); }
tavo_core::Result<MiniTimerSettings, DecodeError> MiniTimerSettings::decode_strict(const Tree& tree) { return decode<MiniTimerSettings>(tree); }
tavo_core::Result<NudgeSettings, DecodeError> NudgeSettings::decode_strict(const Tree& tree) { return decode<NudgeSettings>(tree); }
tavo_core::Result<BillingSettings, DecodeError> BillingSettings::decode_strict(const Tree& tree) { return decode<BillingSettings>(tree); }
tavo_core::Result<BackupSettings, DecodeError> BackupSettings::decode_strict(const Tree& tree) { return decode<BackupSettings>(tree); }
tavo_core::Result<UpdateSettings, DecodeError> UpdateSettings::decode_strict(const Tree& tree) { return decode<UpdateSettings>(tree); }

void to_json(Json& out, const ReminderSettings& value) { encode(out, value); }
void to_json(Json& out, const IdleSettings& value) { encode(out, value); }
void to_json(Json& out, const MiniTimerSettings& value) { encode(out, value); }
void to_json(Json& out, const NudgeSettings& value) { encode(out, value); }
void to_json(Json& out, const BillingSettings& value) { encode(out, value); }
void to_json(Json& out, const BackupSettings& value) { encode(out, value); }
void to_json(Json& out, const UpdateSettings& value) { encode(out, value); }

namespace tables {
template <>
tavo_core::Result<AgentIdleMinutes, DecodeError> decode_section<AgentIdleMinutes>(const Tree& tree) {
  return decode_with(table_of<AgentIdleMinutes>(), tree);
}
template <>
tavo_core::Result<AgentSettings, DecodeError> decode_section<AgentSettings>(const Tree& tree) {
  return decode_with(table_of<AgentSettings>(), tree);
}
}  // namespace tables

}  // namespace tavo_app::settings

namespace tavo_agents {
namespace tables = tavo_app::settings::tables;
void to_json(nlohmann::ordered_json& out, const AgentIdleMinutes& value) {
  out = tavo_app::json_fields::write_with(tables::table_of<AgentIdleMinutes>(), value);
}
void to_json(nlohmann::ordered_json& out, const AgentSettings& value) {
  out = tavo_app::json_fields::write_with(tables::table_of<AgentSettings>(), value);
}
}  // namespace tavo_agents
