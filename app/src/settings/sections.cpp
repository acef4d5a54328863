#include "tavo_app/settings/sections.hpp"

#include <functional>
#include <type_traits>

#include "json/json_fields.hpp"

namespace tavo_app::settings {

namespace {

using namespace json_fields;


// Each section's one table of its keys, read by its decoder and written by its to_json; an
// array form may hold fewer values than the table.
template <class R>
const Table<R>& table_of();

template <>
const Table<ReminderSettings>& table_of<ReminderSettings>() {
  using R = ReminderSettings;
  static const Table<R> table{"ReminderSettings", {
      defaulted<&R::enabled>("enabled", read_as(read_flag, as_json)),
      defaulted<&R::after_hours>("afterHours", read_as(read_decimal, as_json)),
  }, 0};
  return table;
}

template <>
const Table<IdleSettings>& table_of<IdleSettings>() {
  using R = IdleSettings;
  static const Table<R> table{"IdleSettings", {
      defaulted<&R::detection_enabled>("detectionEnabled", read_as(read_flag, as_json)),
      defaulted<&R::timeout_minutes>("timeoutMinutes", read_as(read_whole, as_json)),
  }, 0};
  return table;
}

template <>
const Table<MiniTimerSettings>& table_of<MiniTimerSettings>() {
  using R = MiniTimerSettings;
  static const Table<R> table{"MiniTimerSettings", {
      defaulted<&R::enabled>("enabled", read_as(read_flag, as_json)),
      defaulted<&R::hide_when_idle>("hideWhenIdle", read_as(read_flag, as_json)),
      defaulted<&R::hide_from_capture>("hideFromCapture", read_as(read_flag, as_json)),
  }, 0};
  return table;
}

template <>
const Table<NudgeSettings>& table_of<NudgeSettings>() {
  using R = NudgeSettings;
  static const Table<R> table{"NudgeSettings", {
      defaulted<&R::enabled>("enabled", read_as(read_flag, as_json)),
      defaulted<&R::threshold_minutes>("thresholdMinutes", read_as(read_whole, as_json)),
      defaulted<&R::work_hours_enabled>("workHoursEnabled", read_as(read_flag, as_json)),
      defaulted<&R::work_start_hour>("workStartHour", read_as(read_whole, as_json)),
      defaulted<&R::work_end_hour>("workEndHour", read_as(read_whole, as_json)),
      defaulted<&R::workdays>("workdays", read_as(read_whole_list, whole_list_json)),
      defaulted<&R::snooze_minutes>("snoozeMinutes", read_as(read_whole, as_json)),
      defaulted<&R::end_of_day_enabled>("endOfDayEnabled", read_as(read_flag, as_json)),
      defaulted<&R::end_of_day_hour>("endOfDayHour", read_as(read_whole, as_json)),
      defaulted<&R::end_of_day_min_untracked>("endOfDayMinUntracked", read_as(read_whole, as_json)),
      defaulted<&R::learn_app_projects>("learnAppProjects", read_as(read_flag, as_json)),
  }, 0};
  return table;
}

template <>
const Table<BillingSettings>& table_of<BillingSettings>() {
  using R = BillingSettings;
  static const Table<R> table{"BillingSettings", {
      defaulted<&R::default_currency_code>("defaultCurrencyCode", read_as(read_optional_text, optional_text_json)),
      defaulted<&R::default_rounding_increment_minutes>("defaultRoundingIncrementMinutes", read_as(read_whole, as_json)),
      defaulted<&R::default_rounding_mode>("defaultRoundingMode", read_as(decode_enum<RoundingMode>, enum_json)),
  }, 0};
  return table;
}

template <>
const Table<BackupSettings>& table_of<BackupSettings>() {
  using R = BackupSettings;
  static const Table<R> table{"BackupSettings", {
      defaulted<&R::auto_enabled>("autoEnabled", read_as(read_flag, as_json)),
      defaulted<&R::interval_days>("intervalDays", read_as(read_whole, as_json)),
      defaulted<&R::rotation_count>("rotationCount", read_as(read_whole, as_json)),
      defaulted<&R::folder>("folder", read_as(read_optional_text, optional_text_json)),
  }, 0};
  return table;
}

template <>
const Table<AgentIdleMinutes>& table_of<AgentIdleMinutes>() {
  using R = AgentIdleMinutes;
  static const Table<R> table{"AgentIdleMinutes", {
      defaulted<&R::claude>("claude", read_as(read_whole, as_json)),
      defaulted<&R::codex>("codex", read_as(read_whole, as_json)),
      defaulted<&R::antigravity>("antigravity", read_as(read_whole, as_json)),
  }, 0};
  return table;
}

template <>
const Table<AgentSettings>& table_of<AgentSettings>() {
  using R = AgentSettings;
  static const Table<R> table{"AgentSettings", {
      defaulted<&R::idle_minutes>("idleMinutes", read_as(AgentIdleMinutes::decode_strict, as_json)),
      defaulted<&R::statusline_enabled>("statuslineEnabled", read_as(read_flag, as_json)),
      defaulted<&R::project_mapping>("projectMapping", read_as(read_text_map, map_json<std::map<std::string, std::string>>)),
  }, 0};
  return table;
}

template <>
const Table<UpdateSettings>& table_of<UpdateSettings>() {
  using R = UpdateSettings;
  static const Table<R> table{"UpdateSettings", {
      defaulted<&R::automatic_check>("automaticCheck", read_as(read_flag, as_json)),
  }, 0};
  return table;
}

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
tavo_core::Result<AgentIdleMinutes, DecodeError> AgentIdleMinutes::decode_strict(const Tree& tree) { return decode<AgentIdleMinutes>(tree); }
tavo_core::Result<AgentSettings, DecodeError> AgentSettings::decode_strict(const Tree& tree) { return decode<AgentSettings>(tree); }
tavo_core::Result<UpdateSettings, DecodeError> UpdateSettings::decode_strict(const Tree& tree) { return decode<UpdateSettings>(tree); }

void to_json(Json& out, const ReminderSettings& value) { encode(out, value); }
void to_json(Json& out, const IdleSettings& value) { encode(out, value); }
void to_json(Json& out, const MiniTimerSettings& value) { encode(out, value); }
void to_json(Json& out, const NudgeSettings& value) { encode(out, value); }
void to_json(Json& out, const BillingSettings& value) { encode(out, value); }
void to_json(Json& out, const BackupSettings& value) { encode(out, value); }
void to_json(Json& out, const AgentIdleMinutes& value) { encode(out, value); }
void to_json(Json& out, const AgentSettings& value) { encode(out, value); }
void to_json(Json& out, const UpdateSettings& value) { encode(out, value); }

}  // namespace tavo_app::settings
