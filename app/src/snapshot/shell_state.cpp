#include "tavo_app/snapshot/shell_state.hpp"

#include "tavo_app/surface/surface.hpp"

namespace tavo_app::snapshot {

namespace {

using ipc::DesktopSession;
using ipc::HostOs;

bool windows_or_macos(HostOs os) { return os == HostOs::windows || os == HostOs::macos; }

}  // namespace

ShellSurfaceState shell_state(const surface::Surface& surface) {
  const surface::PlatformFacts facts = surface.platform_facts();
  const bool registered = surface.tray_registered();
  const bool has_tray_kind = surface.tray_kind_count() > 0;

  ShellSurfaceState out;
  out.panel_visible = surface.panel_visible();
  out.panel_mode = surface.panel_mode();
  out.session = facts.session;
  out.tray_available = !facts.tray_disabled && has_tray_kind && registered;
  // Only a rectangle known to lie outside the area hides the hint; one that cannot be had shows it.
  out.show_tray_hint = facts.os == HostOs::windows && registered && surface.icon_on_taskbar() != true;

  const bool x11 = facts.os == HostOs::linux_ && facts.session == DesktopSession::x11;
  out.app_learning_available = windows_or_macos(facts.os) || (x11 && !facts.foreground_hidden);
  if (windows_or_macos(facts.os) || (x11 && !facts.tray_disabled && has_tray_kind)) {
    out.nudge_surface = ipc::NudgeSurface::window;
  } else {
    out.nudge_surface = facts.notifications ? ipc::NudgeSurface::notification : ipc::NudgeSurface::panel_card;
  }
  out.autostart_active = surface.autostart_enabled();
  out.toggle_command = surface.toggle_command_line();
  return out;
}

void shell_snapshot(const surface::Surface& surface, std::string_view language, ipc::AppSnapshot& snapshot) {
  ShellSurfaceState facts = shell_state(surface);
  ipc::ShellState& shell = snapshot.shell;
  shell.hotkey = surface.hotkey_state(language);
  shell.toggle_command = std::move(facts.toggle_command);
  shell.panel_mode = facts.panel_mode;
  shell.tray_available = facts.tray_available;
  shell.show_tray_hint = facts.show_tray_hint;
  shell.app_learning_available = facts.app_learning_available;
  shell.nudge_surface = facts.nudge_surface;
  shell.autostart_active = facts.autostart_active;
  shell.session = facts.session;
  shell.mini_timer = surface.mini_timer_shell_state();
  snapshot.panel.visible = facts.panel_visible;
  snapshot.panel.mode = facts.panel_mode;
  if (snapshot.nudge) snapshot.nudge->surface = facts.nudge_surface;
}

}  // namespace tavo_app::snapshot
