#include "ipc/snapshot_tables.hpp"

namespace tavo_app::ipc::tables {

using namespace json_fields;

const Table<ForegroundApp>& foreground_app_table() {
  using R = ForegroundApp;
  static const Table<R> table{"ForegroundApp", {
      field("platformKey", &R::platform_key, text()),
      field("displayName", &R::display_name, text()),
      field("at", &R::at, instant()),
  }};
  return table;
}

const Table<HotkeyState>& hotkey_state_table() {
  using R = HotkeyState;
  static const Table<R> table{"HotkeyState", {
      field("accelerator", &R::accelerator, text()),
      field("defaultAccelerator", &R::default_accelerator, text()),
      field("status", &R::status, enumeration<HotkeyStatus>()),
      field("message", &R::message, optional(text())),
      field("trigger", &R::trigger, optional(text())),
      field("configurable", &R::configurable, flag()),
  }};
  return table;
}

const Table<MiniTimerShellState>& mini_timer_shell_state_table() {
  using R = MiniTimerShellState;
  static const Table<R> table{"MiniTimerShellState", {
      field("availability", &R::availability, enumeration<MiniTimerAvailability>()),
      field("backend", &R::backend, enumeration<MiniTimerBackend>()),
      field("canHideFromCapture", &R::can_hide_from_capture, flag()),
      field("visible", &R::visible, flag()),
  }};
  return table;
}

const Table<ShellState>& shell_state_table() {
  using R = ShellState;
  static const Table<R> table{"ShellState", {
      field("os", &R::os, enumeration<HostOs>()),
      field("session", &R::session, enumeration<DesktopSession>()),
      field("panelMode", &R::panel_mode, enumeration<PanelMode>()),
      field("trayAvailable", &R::tray_available, flag()),
      field("showTrayHint", &R::show_tray_hint, flag()),
      field("hotkey", &R::hotkey, record(hotkey_state_table)),
      field("appLearningAvailable", &R::app_learning_available, flag()),
      field("nudgeSurface", &R::nudge_surface, enumeration<NudgeSurface>()),
      field("autostartActive", &R::autostart_active, flag()),
      field("toggleCommand", &R::toggle_command, text()),
      field("dataDir", &R::data_dir, text()),
      field("logDir", &R::log_dir, text()),
      field("locale", &R::locale, text()),
      field("firstWeekday", &R::first_weekday, uint8()),
      field("hourCycle", &R::hour_cycle, enumeration<HourCycle>()),
      field("composited", &R::composited, optional(flag())),
      field("miniTimer", &R::mini_timer, record(mini_timer_shell_state_table)),
      field("updateChannel", &R::update_channel, enumeration<UpdateChannel>()),
      field("canCheckForUpdates", &R::can_check_for_updates, flag()),
      field("updateAvailable", &R::update_available, optional(text())),
  }};
  return table;
}

const Table<SuiteStatus>& suite_status_table() {
  using R = SuiteStatus;
  static const Table<R> table{"SuiteStatus", {
      field("peluInstalled", &R::pelu_installed, flag()),
      field("ranvoInstalled", &R::ranvo_installed, flag()),
      field("ranvoSyncFailedAt", &R::ranvo_sync_failed_at, optional(instant())),
      field("agentHooksBroken", &R::agent_hooks_broken, list(enumeration<AgentTool>())),
  }};
  return table;
}

const Table<BackupFailure>& backup_failure_table() {
  using R = BackupFailure;
  static const Table<R> table{"BackupFailure", {
      field("at", &R::at, instant()),
      field("message", &R::message, text()),
  }};
  return table;
}

const Table<BackupStatus>& backup_status_table() {
  using R = BackupStatus;
  static const Table<R> table{"BackupStatus", {
      field("lastBackupAt", &R::last_backup_at, optional(instant())),
      field("encrypted", &R::encrypted, flag()),
      field("folderReachable", &R::folder_reachable, flag()),
      field("busy", &R::busy, flag()),
      field("lastFailure", &R::last_failure, optional(record(backup_failure_table))),
  }};
  return table;
}

const Table<OnboardingState>& onboarding_state_table() {
  using R = OnboardingState;
  static const Table<R> table{"OnboardingState", {
      field("completed", &R::completed, flag()),
      field("phase", &R::phase, enumeration<state::OnboardingPhase>()),
  }};
  return table;
}

}  // namespace tavo_app::ipc::tables
