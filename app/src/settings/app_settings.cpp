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
      defaulted<&R::language>("language", read_as(read_optional_text, optional_text_json)),
      defaulted<&R::appearance>("appearance", read_as(decode_enum<Appearance>, enum_json)),
      defaulted<&R::panel_mode>("panelMode", read_as(decode_enum<PanelModeSetting>, enum_json)),
      defaulted<&R::tray_label>("trayLabel", read_as(decode_enum<TrayLabelMode>, enum_json)),
      defaulted<&R::toggle_shortcut>("toggleShortcut", read_as(read_text, as_json)),
      defaulted<&R::launch_at_login>("launchAtLogin", read_as(read_flag, as_json)),
      defaulted<&R::reminder>("reminder", read_as(ReminderSettings::decode_strict, as_json)),
      defaulted<&R::idle>("idle", read_as(IdleSettings::decode_strict, as_json)),
      defaulted<&R::activity_capture_enabled>("activityCaptureEnabled", read_as(read_flag, as_json)),
      defaulted<&R::activity_capture_titles>("activityCaptureTitles", read_as(read_flag, as_json)),
      defaulted<&R::nudge>("nudge", read_as(NudgeSettings::decode_strict, as_json)),
      defaulted<&R::billing>("billing", read_as(BillingSettings::decode_strict, as_json)),
      defaulted<&R::backup>("backup", read_as(BackupSettings::decode_strict, as_json)),
      defaulted<&R::agents>("agents", read_as(AgentSettings::decode_strict, as_json)),
      defaulted<&R::mini_timer>("miniTimer", read_as(MiniTimerSettings::decode_strict, as_json)),
      defaulted<&R::updates>("updates", read_as(UpdateSettings::decode_strict, as_json)),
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
