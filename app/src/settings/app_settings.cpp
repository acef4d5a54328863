#include "tavo_app/settings/app_settings.hpp"

#include <sys/stat.h>

#include <array>

#include "json/json_document.hpp"
#include "json/json_fields.hpp"
#include "tavo_core/unicode.hpp"

namespace tavo_app::settings {

namespace {

using namespace json_fields;

template <class T>
void replace_if_set(T& target, const std::optional<T>& value) {
  if (value) target = *value;
}


// The one table of the file's keys, read by decode_strict and written by to_json; an array
// form may hold fewer values than the table.
const Table<AppSettings>& settings_table() {
  using R = AppSettings;
  static const Table<R> table{"AppSettings", {
      defaulted("language", &R::language, read_as(read_optional_text, optional_text_json)),
      defaulted("appearance", &R::appearance, read_as(decode_enum<Appearance>, enum_json)),
      defaulted("panelMode", &R::panel_mode, read_as(decode_enum<PanelModeSetting>, enum_json)),
      defaulted("trayLabel", &R::tray_label, read_as(decode_enum<TrayLabelMode>, enum_json)),
      defaulted("toggleShortcut", &R::toggle_shortcut, read_as(read_text, as_json)),
      defaulted("launchAtLogin", &R::launch_at_login, read_as(read_flag, as_json)),
      defaulted("reminder", &R::reminder, read_as(ReminderSettings::decode_strict, as_json)),
      defaulted("idle", &R::idle, read_as(IdleSettings::decode_strict, as_json)),
      defaulted("activityCaptureEnabled", &R::activity_capture_enabled, read_as(read_flag, as_json)),
      defaulted("activityCaptureTitles", &R::activity_capture_titles, read_as(read_flag, as_json)),
      defaulted("nudge", &R::nudge, read_as(NudgeSettings::decode_strict, as_json)),
      defaulted("billing", &R::billing, read_as(BillingSettings::decode_strict, as_json)),
      defaulted("backup", &R::backup, read_as(BackupSettings::decode_strict, as_json)),
      defaulted("agents", &R::agents, read_as(AgentSettings::decode_strict, as_json)),
      defaulted("miniTimer", &R::mini_timer, read_as(MiniTimerSettings::decode_strict, as_json)),
      defaulted("updates", &R::updates, read_as(UpdateSettings::decode_strict, as_json)),
  }, 0};
  return table;
}

}  // namespace

tavo_core::Result<AppSettings, DecodeError> AppSettings::decode_strict(const Tree& tree) {
  return decode_with(settings_table(), tree);
}

void to_json(Json& out, const AppSettings& s) { out = write_with(settings_table(), s); }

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
