#include "ipc/snapshot_tables.hpp"

namespace tavo_app::ipc::tables {

using namespace json_fields;

const Table<ForegroundApp>& foreground_app_table() {
  using R = ForegroundApp;
  static const Table<R> table{"ForegroundApp", {
      field<&R::platform_key>("platformKey", text()),
      field<&R::display_name>("displayName", text()),
      field<&R::at>("at", instant()),
  }};
  return table;
}

const Table<HotkeyState>& hotkey_state_table() {
  using R = HotkeyState;
  static const Table<R> table{"HotkeyState", {
      field<&R::accelerator>("accelerator", text()),
      field<&R::default_accelerator>("defaultAccelerator", text()),
      field<&R::status>("status", enumeration<HotkeyStatus>()),
      field<&R::message>("message", optional(text())),
      field<&R::trigger>("trigger", optional(text())),
      field<&R::configurable>("configurable", flag()),
  }};
  return table;
}

const Table<MiniTimerShellState>& mini_timer_shell_state_table() {
  using R = MiniTimerShellState;
  static const Table<R> table{"MiniTimerShellState", {
      field<&R::availability>("availability", enumeration<MiniTimerAvailability>()),
      field<&R::backend>("backend", enumeration<MiniTimerBackend>()),
      field<&R::can_hide_from_capture>("canHideFromCapture", flag()),
      field<&R::visible>("visible", flag()),
  }};
  return table;
}

const Table<ShellState>& shell_state_table() {
  using R = ShellState;
  static const Table<R> table{"ShellState", {
      field<&R::os>("os", enumeration<HostOs>()),
      field<&R::session>("session", enumeration<DesktopSession>()),
      field<&R::panel_mode>("panelMode", enumeration<PanelMode>()),
      field<&R::tray_available>("trayAvailable", flag()),
      field<&R::show_tray_hint>("showTrayHint", flag()),
      field<&R::hotkey>("hotkey", record(hotkey_state_table)),
      field<&R::app_learning_available>("appLearningAvailable", flag()),
      field<&R::nudge_surface>("nudgeSurface", enumeration<NudgeSurface>()),
      field<&R::autostart_active>("autostartActive", flag()),
      field<&R::toggle_command>("toggleCommand", text()),
      field<&R::data_dir>("dataDir", text()),
      field<&R::log_dir>("logDir", text()),
      field<&R::locale>("locale", text()),
      field<&R::first_weekday>("firstWeekday", uint8()),
      field<&R::hour_cycle>("hourCycle", enumeration<HourCycle>()),
      field<&R::composited>("composited", optional(flag())),
      field<&R::mini_timer>("miniTimer", record(mini_timer_shell_state_table)),
      field<&R::update_channel>("updateChannel", enumeration<UpdateChannel>()),
      field<&R::can_check_for_updates>("canCheckForUpdates", flag()),
      field<&R::update_available>("updateAvailable", optional(text())),
  }};
  return table;
}

const Table<SuiteStatus>& suite_status_table() {
  using R = SuiteStatus;
  static const Table<R> table{"SuiteStatus", {
      field<&R::pelu_installed>("peluInstalled", flag()),
      field<&R::ranvo_installed>("ranvoInstalled", flag()),
      field<&R::ranvo_sync_failed_at>("ranvoSyncFailedAt", optional(instant())),
      field<&R::agent_hooks_broken>("agentHooksBroken", list(enumeration<AgentTool>())),
  }};
  return table;
}

const Table<BackupFailure>& backup_failure_table() {
  using R = BackupFailure;
  static const Table<R> table{"BackupFailure", {
      field<&R::at>("at", instant()),
      field<&R::message>("message", text()),
  }};
  return table;
}

const Table<BackupStatus>& backup_status_table() {
  using R = BackupStatus;
  static const Table<R> table{"BackupStatus", {
      field<&R::last_backup_at>("lastBackupAt", optional(instant())),
      field<&R::encrypted>("encrypted", flag()),
      field<&R::folder_reachable>("folderReachable", flag()),
      field<&R::busy>("busy", flag()),
      field<&R::last_failure>("lastFailure", optional(record(backup_failure_table))),
  }};
  return table;
}

const Table<OnboardingState>& onboarding_state_table() {
  using R = OnboardingState;
  static const Table<R> table{"OnboardingState", {
      field<&R::completed>("completed", flag()),
      field<&R::phase>("phase", enumeration<state::OnboardingPhase>()),
  }};
  return table;
}

}  // namespace tavo_app::ipc::tables
