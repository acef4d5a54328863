#pragma once
// The user's settings, kept in settings.json in the config folder: read leniently (a wrong
// value costs only that value), written atomically in a fixed layout, and changed by
// patches from the front end.

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "tavo_app/settings/enums.hpp"
#include "tavo_app/settings/sections.hpp"
#include "tavo_core/lenient_tree.hpp"
#include "tavo_core/result.hpp"
#include "tavo_core/settings_file_error.hpp"

namespace tavo_app::settings {

inline constexpr std::string_view kLogTarget = "tavo_app::settings";

// The schedule part of the backup settings, as a patch carries it (no folder).
struct BackupSchedule {
  bool auto_enabled = false;
  std::int32_t interval_days = 0;
  std::int32_t rotation_count = 0;
  friend bool operator==(const BackupSchedule&, const BackupSchedule&) = default;
};

// A partial change of the settings: an empty field leaves its setting alone. There is no
// toggle shortcut and no backup folder; those change through their own commands.
struct SettingsPatch {
  std::optional<std::string> language;
  std::optional<Appearance> appearance;
  std::optional<PanelModeSetting> panel_mode;
  std::optional<TrayLabelMode> tray_label;
  std::optional<bool> launch_at_login;
  std::optional<ReminderSettings> reminder;
  std::optional<IdleSettings> idle;
  std::optional<bool> activity_capture_enabled;
  std::optional<bool> activity_capture_titles;
  std::optional<NudgeSettings> nudge;
  std::optional<BillingSettings> billing;
  std::optional<BackupSchedule> backup_schedule;
  std::optional<AgentSettings> agents;
  std::optional<MiniTimerSettings> mini_timer;
  std::optional<UpdateSettings> updates;
};

struct AppSettings {
  std::optional<std::string> language;  // "de", "en"; anything else follows the system
  Appearance appearance = Appearance::system;
  PanelModeSetting panel_mode = PanelModeSetting::automatic;   // "panelMode"
  TrayLabelMode tray_label = TrayLabelMode::task_and_time;    // "trayLabel"
  std::string toggle_shortcut = "Ctrl+Alt+T";                 // "toggleShortcut"
  bool launch_at_login = false;                               // "launchAtLogin"
  ReminderSettings reminder;
  IdleSettings idle;
  bool activity_capture_enabled = false;  // "activityCaptureEnabled"
  bool activity_capture_titles = false;   // "activityCaptureTitles"
  NudgeSettings nudge;
  BillingSettings billing;
  BackupSettings backup;
  AgentSettings agents;
  MiniTimerSettings mini_timer;  // "miniTimer"
  UpdateSettings updates;

  // Reads the file; when it has no metadata (as a rule: it does not exist) and the flag is
  // set, writes the defaults there first, ignoring the outcome. Never fails.
  static AppSettings load(const std::filesystem::path& path, bool write_defaults_when_missing);
  // Reads the file leniently; the defaults when there is none or it cannot be read. A
  // file that cannot be read or is not UTF-8 is moved aside with a warning, so that the next
  // save does not replace it.
  static AppSettings read(const std::filesystem::path& path);
  // Strict decoding of an object or of the positional array of the sixteen values.
  static tavo_core::Result<AppSettings, tavo_core::lenient::DecodeError> decode_strict(const tavo_core::lenient::Tree& tree);

  // Applies the patch's fields (the language trimmed of white space, empty meaning none;
  // the backup schedule keeping the folder); true when any setting now differs.
  bool apply_patch(const SettingsPatch& patch);

  friend bool operator==(const AppSettings&, const AppSettings&) = default;
};

void to_json(nlohmann::ordered_json& out, const AppSettings& settings);

// Writes the whole file atomically through "settings.json.tmp" beside it (flushed, renamed over the
// file, removed on failure; permission bits kept, a symbolic link followed), creating the
// folder when missing. The caller keeps two saves of one file from running at once.
tavo_core::Result<void, tavo_core::SettingsFileError> save_settings(const AppSettings& settings, const std::filesystem::path& path);

}  // namespace tavo_app::settings
