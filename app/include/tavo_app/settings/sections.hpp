#pragma once
// The section records of the user settings, each stored as one object under a key of
// settings.json. A section stores what it reads: values are checked for their JSON kind and
// the 32-bit range only, and the code that acts on a setting applies its own floors.
//
// Every section offers: its default (`T{}`), a strict decoder from a JSON tree (an object
// whose absent keys take the defaults and whose unknown keys are skipped, or an array of the
// values in field order), and `to_json`, which writes every field in file order.

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tavo_agents/agent_settings.hpp"
#include "tavo_app/settings/enums.hpp"
#include "tavo_core/calc/earnings.hpp"
#include "tavo_core/lenient_tree.hpp"
#include "tavo_core/records.hpp"
#include "tavo_core/result.hpp"

template <>
struct tavo_app::EnumTexts<tavo_core::RoundingMode> {
  static constexpr std::string_view name = "RoundingMode";
  static constexpr std::array<std::string_view, 3> texts = tavo_core::rounding_mode_texts;
};

namespace tavo_app::settings {

using tavo_core::RoundingMode;
using tavo_core::lenient::DecodeError;
using tavo_core::lenient::Tree;

// "reminder": the reminder about long-running timers.
struct ReminderSettings {
  bool enabled = false;
  double after_hours = 4.0;  // "afterHours"

  static tavo_core::Result<ReminderSettings, DecodeError> decode_strict(const Tree& tree);
  friend bool operator==(const ReminderSettings&, const ReminderSettings&) = default;
};

// "idle": idle detection.
struct IdleSettings {
  bool detection_enabled = false;    // "detectionEnabled"
  std::int32_t timeout_minutes = 15; // "timeoutMinutes"

  static tavo_core::Result<IdleSettings, DecodeError> decode_strict(const Tree& tree);
  friend bool operator==(const IdleSettings&, const IdleSettings&) = default;
};

// "miniTimer": the floating mini-timer window.
struct MiniTimerSettings {
  bool enabled = false;
  bool hide_when_idle = false;    // "hideWhenIdle"
  bool hide_from_capture = true;  // "hideFromCapture"

  static tavo_core::Result<MiniTimerSettings, DecodeError> decode_strict(const Tree& tree);
  friend bool operator==(const MiniTimerSettings&, const MiniTimerSettings&) = default;
};

// "nudge": prompts about untracked work, working hours and the end-of-day review. Weekday
// numbers run from 1 = Sunday to 7 = Saturday; the list keeps its order and repetitions.
struct NudgeSettings {
  bool enabled = false;
  std::int32_t threshold_minutes = 10;      // "thresholdMinutes"
  bool work_hours_enabled = true;           // "workHoursEnabled"
  std::int32_t work_start_hour = 8;         // "workStartHour"
  std::int32_t work_end_hour = 19;          // "workEndHour"
  std::vector<std::int32_t> workdays = {2, 3, 4, 5, 6};
  std::int32_t snooze_minutes = 90;         // "snoozeMinutes"
  bool end_of_day_enabled = true;           // "endOfDayEnabled"
  std::int32_t end_of_day_hour = 17;        // "endOfDayHour"
  std::int32_t end_of_day_min_untracked = 30;  // "endOfDayMinUntracked"
  bool learn_app_projects = true;           // "learnAppProjects"

  static tavo_core::Result<NudgeSettings, DecodeError> decode_strict(const Tree& tree);
  friend bool operator==(const NudgeSettings&, const NudgeSettings&) = default;
};

// "billing": the defaults where a client or project sets none of its own.
struct BillingSettings {
  std::optional<std::string> default_currency_code;             // "defaultCurrencyCode"
  std::int32_t default_rounding_increment_minutes = 1;          // "defaultRoundingIncrementMinutes"
  RoundingMode default_rounding_mode = RoundingMode::nearest;   // "defaultRoundingMode"

  static tavo_core::Result<BillingSettings, DecodeError> decode_strict(const Tree& tree);
  friend bool operator==(const BillingSettings&, const BillingSettings&) = default;
};

// "backup": schedule and place of the automatic backups; no folder means the data folder's
// own backup folder.
struct BackupSettings {
  bool auto_enabled = false;          // "autoEnabled"
  std::int32_t interval_days = 7;     // "intervalDays"
  std::int32_t rotation_count = 5;    // "rotationCount"
  std::optional<std::string> folder;

  static tavo_core::Result<BackupSettings, DecodeError> decode_strict(const Tree& tree);
  friend bool operator==(const BackupSettings&, const BackupSettings&) = default;
};

// "agents": tracking of AI coding tools, in agent tracking's own records ("idleMinutes" per
// tool, "statuslineEnabled", "projectMapping" with its keys in byte order).
using tavo_agents::AgentIdleMinutes;
using tavo_agents::AgentSettings;

// "updates": whether the application checks for updates by itself.
struct UpdateSettings {
  bool automatic_check = true;  // "automaticCheck"

  static tavo_core::Result<UpdateSettings, DecodeError> decode_strict(const Tree& tree);
  friend bool operator==(const UpdateSettings&, const UpdateSettings&) = default;
};

void to_json(nlohmann::ordered_json& out, const ReminderSettings& value);
void to_json(nlohmann::ordered_json& out, const IdleSettings& value);
void to_json(nlohmann::ordered_json& out, const MiniTimerSettings& value);
void to_json(nlohmann::ordered_json& out, const NudgeSettings& value);
void to_json(nlohmann::ordered_json& out, const BillingSettings& value);
void to_json(nlohmann::ordered_json& out, const BackupSettings& value);
void to_json(nlohmann::ordered_json& out, const UpdateSettings& value);

}  // namespace tavo_app::settings

// The settings file's form of agent tracking's records, found by the JSON library next to them.
namespace tavo_agents {
void to_json(nlohmann::ordered_json& out, const AgentIdleMinutes& value);
void to_json(nlohmann::ordered_json& out, const AgentSettings& value);
}  // namespace tavo_agents
