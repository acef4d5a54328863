#include "tavo_app/settings/sections.hpp"

#include <array>

#include "json_fields.hpp"

namespace tavo_app::settings {

namespace {

using namespace json_fields;

// Each section's one table of its keys, read by its decoder and written by its to_json.
template <class R>
std::span<const Field<R>> fields_of();

template <>
std::span<const Field<ReminderSettings>> fields_of<ReminderSettings>() {
  using R = ReminderSettings;
  static const std::array<Field<R>, 2> fields = {
      field("enabled", &R::enabled, read_flag),
      field("afterHours", &R::after_hours, read_decimal),
  };
  return fields;
}

template <>
std::span<const Field<IdleSettings>> fields_of<IdleSettings>() {
  using R = IdleSettings;
  static const std::array<Field<R>, 2> fields = {
      field("detectionEnabled", &R::detection_enabled, read_flag),
      field("timeoutMinutes", &R::timeout_minutes, read_whole),
  };
  return fields;
}

template <>
std::span<const Field<MiniTimerSettings>> fields_of<MiniTimerSettings>() {
  using R = MiniTimerSettings;
  static const std::array<Field<R>, 3> fields = {
      field("enabled", &R::enabled, read_flag),
      field("hideWhenIdle", &R::hide_when_idle, read_flag),
      field("hideFromCapture", &R::hide_from_capture, read_flag),
  };
  return fields;
}

template <>
std::span<const Field<NudgeSettings>> fields_of<NudgeSettings>() {
  using R = NudgeSettings;
  static const std::array<Field<R>, 11> fields = {
      field("enabled", &R::enabled, read_flag),
      field("thresholdMinutes", &R::threshold_minutes, read_whole),
      field("workHoursEnabled", &R::work_hours_enabled, read_flag),
      field("workStartHour", &R::work_start_hour, read_whole),
      field("workEndHour", &R::work_end_hour, read_whole),
      field("workdays", &R::workdays, read_whole_list),
      field("snoozeMinutes", &R::snooze_minutes, read_whole),
      field("endOfDayEnabled", &R::end_of_day_enabled, read_flag),
      field("endOfDayHour", &R::end_of_day_hour, read_whole),
      field("endOfDayMinUntracked", &R::end_of_day_min_untracked, read_whole),
      field("learnAppProjects", &R::learn_app_projects, read_flag),
  };
  return fields;
}

template <>
std::span<const Field<BillingSettings>> fields_of<BillingSettings>() {
  using R = BillingSettings;
  static const std::array<Field<R>, 3> fields = {
      field("defaultCurrencyCode", &R::default_currency_code, read_optional_text),
      field("defaultRoundingIncrementMinutes", &R::default_rounding_increment_minutes, read_whole),
      field("defaultRoundingMode", &R::default_rounding_mode, decode_enum<RoundingMode>),
  };
  return fields;
}

template <>
std::span<const Field<BackupSettings>> fields_of<BackupSettings>() {
  using R = BackupSettings;
  static const std::array<Field<R>, 4> fields = {
      field("autoEnabled", &R::auto_enabled, read_flag),
      field("intervalDays", &R::interval_days, read_whole),
      field("rotationCount", &R::rotation_count, read_whole),
      field("folder", &R::folder, read_optional_text),
  };
  return fields;
}

template <>
std::span<const Field<AgentIdleMinutes>> fields_of<AgentIdleMinutes>() {
  using R = AgentIdleMinutes;
  static const std::array<Field<R>, 3> fields = {
      field("claude", &R::claude, read_whole),
      field("codex", &R::codex, read_whole),
      field("antigravity", &R::antigravity, read_whole),
  };
  return fields;
}

template <>
std::span<const Field<AgentSettings>> fields_of<AgentSettings>() {
  using R = AgentSettings;
  static const std::array<Field<R>, 3> fields = {
      field("idleMinutes", &R::idle_minutes, AgentIdleMinutes::decode_strict),
      field("statuslineEnabled", &R::statusline_enabled, read_flag),
      field("projectMapping", &R::project_mapping, read_text_map),
  };
  return fields;
}

template <>
std::span<const Field<UpdateSettings>> fields_of<UpdateSettings>() {
  using R = UpdateSettings;
  static const std::array<Field<R>, 1> fields = {
      field("automaticCheck", &R::automatic_check, read_flag),
  };
  return fields;
}

template <class R>
tavo_core::Result<R, DecodeError> decode(const Tree& tree, std::string_view name) {
  return decode_record<R>(tree, fields_of<R>(), name);
}

template <class R>
void encode(Json& out, const R& value) {
  out = encode_record(value, fields_of<R>());
}

}  // namespace

tavo_core::Result<ReminderSettings, DecodeError> ReminderSettings::decode_strict(const Tree& tree) { return decode<ReminderSettings>(tree, "ReminderSettings"); }
tavo_core::Result<IdleSettings, DecodeError> IdleSettings::decode_strict(const Tree& tree) { return decode<IdleSettings>(tree, "IdleSettings"); }
tavo_core::Result<MiniTimerSettings, DecodeError> MiniTimerSettings::decode_strict(const Tree& tree) { return decode<MiniTimerSettings>(tree, "MiniTimerSettings"); }
tavo_core::Result<NudgeSettings, DecodeError> NudgeSettings::decode_strict(const Tree& tree) { return decode<NudgeSettings>(tree, "NudgeSettings"); }
tavo_core::Result<BillingSettings, DecodeError> BillingSettings::decode_strict(const Tree& tree) { return decode<BillingSettings>(tree, "BillingSettings"); }
tavo_core::Result<BackupSettings, DecodeError> BackupSettings::decode_strict(const Tree& tree) { return decode<BackupSettings>(tree, "BackupSettings"); }
tavo_core::Result<AgentIdleMinutes, DecodeError> AgentIdleMinutes::decode_strict(const Tree& tree) { return decode<AgentIdleMinutes>(tree, "AgentIdleMinutes"); }
tavo_core::Result<AgentSettings, DecodeError> AgentSettings::decode_strict(const Tree& tree) { return decode<AgentSettings>(tree, "AgentSettings"); }
tavo_core::Result<UpdateSettings, DecodeError> UpdateSettings::decode_strict(const Tree& tree) { return decode<UpdateSettings>(tree, "UpdateSettings"); }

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
