#include "tavo_app/settings/app_settings.hpp"

#include <sys/stat.h>

#include <array>

#include "json_document.hpp"
#include "json_fields.hpp"
#include "tavo_core/unicode.hpp"

namespace tavo_app::settings {

namespace {

using namespace json_fields;

template <class T>
void replace_if_set(T& target, const std::optional<T>& value) {
  if (value) target = *value;
}

// The one table of the file's keys, read by decode_strict and written by to_json.
std::span<const Field<AppSettings>> settings_fields() {
  using R = AppSettings;
  static const std::array<Field<R>, 16> fields = {
      field("language", &R::language, read_optional_text),
      field("appearance", &R::appearance, decode_enum<Appearance>),
      field("panelMode", &R::panel_mode, decode_enum<PanelModeSetting>),
      field("trayLabel", &R::tray_label, decode_enum<TrayLabelMode>),
      field("toggleShortcut", &R::toggle_shortcut, read_text),
      field("launchAtLogin", &R::launch_at_login, read_flag),
      field("reminder", &R::reminder, ReminderSettings::decode_strict),
      field("idle", &R::idle, IdleSettings::decode_strict),
      field("activityCaptureEnabled", &R::activity_capture_enabled, read_flag),
      field("activityCaptureTitles", &R::activity_capture_titles, read_flag),
      field("nudge", &R::nudge, NudgeSettings::decode_strict),
      field("billing", &R::billing, BillingSettings::decode_strict),
      field("backup", &R::backup, BackupSettings::decode_strict),
      field("agents", &R::agents, AgentSettings::decode_strict),
      field("miniTimer", &R::mini_timer, MiniTimerSettings::decode_strict),
      field("updates", &R::updates, UpdateSettings::decode_strict),
  };
  return fields;
}

}  // namespace

tavo_core::Result<AppSettings, DecodeError> AppSettings::decode_strict(const Tree& tree) {
  return decode_record<AppSettings>(tree, settings_fields(), "AppSettings");
}

void to_json(Json& out, const AppSettings& s) { out = encode_record(s, settings_fields()); }

AppSettings AppSettings::load(const std::filesystem::path& path, bool write_defaults_when_missing) {
  struct stat metadata {};
  if (::stat(path.c_str(), &metadata) != 0 && write_defaults_when_missing) {
    AppSettings defaults;
    (void)save_settings(defaults, path);
    return defaults;
  }
  return read(path);
}

AppSettings AppSettings::read(const std::filesystem::path& path) {
  auto document = json_document::read(path, kLogTarget);
  if (!document) return AppSettings{};
  return tavo_core::lenient::decode_tree<AppSettings>(*document);
}

bool AppSettings::apply_patch(const SettingsPatch& patch) {
  const AppSettings before = *this;
  if (patch.language) {
    std::string trimmed(tavo_core::unicode::trim(*patch.language));
    language = trimmed.empty() ? std::nullopt : std::optional<std::string>(std::move(trimmed));
  }
  replace_if_set(appearance, patch.appearance);
  replace_if_set(panel_mode, patch.panel_mode);
  replace_if_set(tray_label, patch.tray_label);
  replace_if_set(launch_at_login, patch.launch_at_login);
  replace_if_set(reminder, patch.reminder);
  replace_if_set(idle, patch.idle);
  replace_if_set(activity_capture_enabled, patch.activity_capture_enabled);
  replace_if_set(activity_capture_titles, patch.activity_capture_titles);
  replace_if_set(nudge, patch.nudge);
  replace_if_set(billing, patch.billing);
  if (patch.backup_schedule) {
    backup.auto_enabled = patch.backup_schedule->auto_enabled;
    backup.interval_days = patch.backup_schedule->interval_days;
    backup.rotation_count = patch.backup_schedule->rotation_count;
  }
  replace_if_set(agents, patch.agents);
  replace_if_set(mini_timer, patch.mini_timer);
  replace_if_set(updates, patch.updates);
  return *this != before;
}

tavo_core::Result<void, tavo_core::SettingsFileError> save_settings(const AppSettings& settings, const std::filesystem::path& path) {
  Json document = settings;
  return json_document::save(document, path);
}

}  // namespace tavo_app::settings
