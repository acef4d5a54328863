#pragma once
// The surfaces' part of a snapshot: the shell facts read from the window surfaces (one lock
// at a time, each only to copy), and their writing into a snapshot the builder made.

#include <string>
#include <string_view>

#include "tavo_app/ipc/snapshot.hpp"

namespace tavo_app::surface {
class Surface;
}

namespace tavo_app::snapshot {

struct ShellSurfaceState {
  ipc::PanelMode panel_mode = ipc::PanelMode::popover;
  bool panel_visible = false;
  bool tray_available = false;
  bool show_tray_hint = false;
  bool app_learning_available = false;
  ipc::NudgeSurface nudge_surface = ipc::NudgeSurface::window;
  bool autostart_active = false;
  std::string toggle_command;
  ipc::DesktopSession session = ipc::DesktopSession::unknown;
};

// The tray counts when it is not switched off, the platform has a kind of it and the icon is
// registered; the hint only on Windows with the icon registered and not known to lie outside
// its monitor's area; app learning on Windows and macOS, under X11 unless the application in
// front is hidden; nudges in a window where a tray can bring them back, else as a
// notification when the platform has them, else as a card in the panel.
ShellSurfaceState shell_state(const surface::Surface& surface);

// Overwrites the shell fields the surfaces own (the shortcut's message in the language), the
// panel's visibility and mode, and the surface of a nudge that is present.
void shell_snapshot(const surface::Surface& surface, std::string_view language, ipc::AppSnapshot& snapshot);

}  // namespace tavo_app::snapshot
