#include "tavo_app/settings/sections.hpp"

#include <array>

#include "json_fields.hpp"

namespace tavo_app::settings {

namespace {

using namespace json_fields;

template <class R, std::size_t N>
tavo_core::Result<R, DecodeError> decode(const Tree& tree, const std::array<Field<R>, N>& fields, std::string_view name) {
  return decode_record<R>(tree, std::span<const Field<R>>(fields), name);
}

}  // namespace

tavo_core::Result<ReminderSettings, DecodeError> ReminderSettings::decode_strict(const Tree& tree) {
  using R = ReminderSettings;
  static const std::array<Field<R>, 2> fields = {
      field("enabled", &R::enabled, read_flag),
      field("afterHours", &R::after_hours, read_decimal),
  };
  return decode(tree, fields, "ReminderSettings");
}

tavo_core::Result<IdleSettings, DecodeError> IdleSettings::decode_strict(const Tree& tree) {
  using R = IdleSettings;
  static const std::array<Field<R>, 2> fields = {
      field("detectionEnabled", &R::detection_enabled, read_flag),
      field("timeoutMinutes", &R::timeout_minutes, read_whole),
  };
  return decode(tree, fields, "IdleSettings");
}

tavo_core::Result<MiniTimerSettings, DecodeError> MiniTimerSettings::decode_strict(const Tree& tree) {
  using R = MiniTimerSettings;
  static const std::array<Field<R>, 3> fields = {
      field("enabled", &R::enabled, read_flag),
      field("hideWhenIdle", &R::hide_when_idle, read_flag),
      field("hideFromCapture", &R::hide_from_capture, read_flag),
  };
  return decode(tree, fields, "MiniTimerSettings");
}

tavo_core::Result<NudgeSettings, DecodeError> NudgeSettings::decode_strict(const Tree& tree) {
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
  return decode(tree, fields, "NudgeSettings");
}

tavo_core::Result<BillingSettings, DecodeError> BillingSettings::decode_strict(const Tree& tree) {
  using R = BillingSettings;
  static const std::array<Field<R>, 3> fields = {
      field("defaultCurrencyCode", &R::default_currency_code, read_optional_text),
      field("defaultRoundingIncrementMinutes", &R::default_rounding_increment_minutes, read_whole),
      field("defaultRoundingMode", &R::default_rounding_mode, decode_enum<RoundingMode>),
  };
  return decode(tree, fields, "BillingSettings");
}

tavo_core::Result<BackupSettings, DecodeError> BackupSettings::decode_strict(const Tree& tree) {
  using R = BackupSettings;
  static const std::array<Field<R>, 4> fields = {
      field("autoEnabled", &R::auto_enabled, read_flag),
      field("intervalDays", &R::interval_days, read_whole),
      field("rotationCount", &R::rotation_count, read_whole),
      field("folder", &R::folder, read_optional_text),
  };
  return decode(tree, fields, "BackupSettings");
}

tavo_core::Result<AgentIdleMinutes, DecodeError> AgentIdleMinutes::decode_strict(const Tree& tree) {
  using R = AgentIdleMinutes;
  static const std::array<Field<R>, 3> fields = {
      field("claude", &R::claude, read_whole),
      field("codex", &R::codex, read_whole),
      field("antigravity", &R::antigravity, read_whole),
  };
  return decode(tree, fields, "AgentIdleMinutes");
}

tavo_core::Result<AgentSettings, DecodeError> AgentSettings::decode_strict(const Tree& tree) {
  using R = AgentSettings;
  static const std::array<Field<R>, 3> fields = {
      field("idleMinutes", &R::idle_minutes, AgentIdleMinutes::decode_strict),
      field("statuslineEnabled", &R::statusline_enabled, read_flag),
      field("projectMapping", &R::project_mapping, read_text_map),
  };
  return decode(tree, fields, "AgentSettings");
}

tavo_core::Result<UpdateSettings, DecodeError> UpdateSettings::decode_strict(const Tree& tree) {
  using R = UpdateSettings;
  static const std::array<Field<R>, 1> fields = {
      field("automaticCheck", &R::automatic_check, read_flag),
  };
  return decode(tree, fields, "UpdateSettings");
}

void to_json(Json& out, const ReminderSettings& value) {
  out = Json::object();
  out["enabled"] = value.enabled;
  out["afterHours"] = value.after_hours;
}

void to_json(Json& out, const IdleSettings& value) {
  out = Json::object();
  out["detectionEnabled"] = value.detection_enabled;
  out["timeoutMinutes"] = value.timeout_minutes;
}

void to_json(Json& out, const MiniTimerSettings& value) {
  out = Json::object();
  out["enabled"] = value.enabled;
  out["hideWhenIdle"] = value.hide_when_idle;
  out["hideFromCapture"] = value.hide_from_capture;
}

void to_json(Json& out, const NudgeSettings& value) {
  out = Json::object();
  out["enabled"] = value.enabled;
  out["thresholdMinutes"] = value.threshold_minutes;
  out["workHoursEnabled"] = value.work_hours_enabled;
  out["workStartHour"] = value.work_start_hour;
  out["workEndHour"] = value.work_end_hour;
  out["workdays"] = whole_list_json(value.workdays);
  out["snoozeMinutes"] = value.snooze_minutes;
  out["endOfDayEnabled"] = value.end_of_day_enabled;
  out["endOfDayHour"] = value.end_of_day_hour;
  out["endOfDayMinUntracked"] = value.end_of_day_min_untracked;
  out["learnAppProjects"] = value.learn_app_projects;
}

void to_json(Json& out, const BillingSettings& value) {
  out = Json::object();
  out["defaultCurrencyCode"] = optional_text_json(value.default_currency_code);
  out["defaultRoundingIncrementMinutes"] = value.default_rounding_increment_minutes;
  out["defaultRoundingMode"] = std::string(enum_text(value.default_rounding_mode));
}

void to_json(Json& out, const BackupSettings& value) {
  out = Json::object();
  out["autoEnabled"] = value.auto_enabled;
  out["intervalDays"] = value.interval_days;
  out["rotationCount"] = value.rotation_count;
  out["folder"] = optional_text_json(value.folder);
}

void to_json(Json& out, const AgentIdleMinutes& value) {
  out = Json::object();
  out["claude"] = value.claude;
  out["codex"] = value.codex;
  out["antigravity"] = value.antigravity;
}

void to_json(Json& out, const AgentSettings& value) {
  out = Json::object();
  out["idleMinutes"] = value.idle_minutes;
  out["statuslineEnabled"] = value.statusline_enabled;
  out["projectMapping"] = map_json(value.project_mapping);
}

void to_json(Json& out, const UpdateSettings& value) {
  out = Json::object();
  out["automaticCheck"] = value.automatic_check;
}

}  // namespace tavo_app::settings
