#include "tavo_app/settings/app_settings.hpp"

#include <sys/stat.h>

#include <array>

#include "json/json_document.hpp"
#include "json/json_fields.hpp"
#include "settings/section_tables.hpp"
#include "tavo_core/unicode.hpp"

namespace tavo_app::settings {

namespace {

using namespace json_fields;

template <class T>
void replace_if_set(T& target, const std::optional<T>& value) {
  if (value) target = *value;
}

}  // namespace

// The one table of the file's keys, read by decode_strict and written by to_json; an array
// form may hold fewer values than the table.
template <>
const Table<AppSettings>& tables::table_of<AppSettings>() {
  using R = AppSettings;
  using namespace tables;
  static const Table<R> table{"AppSettings", {
      defaulted<&R::language>("language", optional_text_setting()),
      defaulted<&R::appearance>("appearance", enum_setting<Appearance>()),
      defaulted<&R::panel_mode>("panelMode", enum_setting<PanelModeSetting>()),
      defaulted<&R::tray_label>("trayLabel", enum_setting<TrayLabelMode>()),
      defaulted<&R::toggle_shortcut>("toggleShortcut", text_setting()),
      defaulted<&R::launch_at_login>("launchAtLogin", flag_setting()),
      defaulted<&R::reminder>("reminder", section_setting<ReminderSettings>()),
      defaulted<&R::idle>("idle", section_setting<IdleSettings>()),
      defaulted<&R::activity_capture_enabled>("activityCaptureEnabled", flag_setting()),
      defaulted<&R::activity_capture_titles>("activityCaptureTitles", flag_setting()),
      defaulted<&R::nudge>("nudge", section_setting<NudgeSettings>()),
      defaulted<&R::billing>("billing", section_setting<BillingSettings>()),
      defaulted<&R::backup>("backup", section_setting<BackupSettings>()),
      defaulted<&R::agents>("agents", section_setting<AgentSettings>()),
      defaulted<&R::mini_timer>("miniTimer", section_setting<MiniTimerSettings>()),
      defaulted<&R::updates>("updates", section_setting<UpdateSettings>()),
  }, 0};
  return table;
}

tavo_core::Result<AppSettings, DecodeError> AppSettings::decode_strict(const Tree& tree) {
  return decode_with(tables::table_of<AppSettings>(), tree);
}

void to_json(Json& out, const AppSettings& s) { out = write_with(tables::table_of<AppSettings>(), s); }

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
