#pragma once
// The panel as the rest of the application reaches it through the application handle: its
// state machine's events, the period its page shows and whether the user works in it. Each
// does nothing (answers false) before the surfaces are set up.
//
// Threads: any; none waits for the main thread (window work is posted by the surface).

#include "tavo_app/surface/panel_cache.hpp"
#include "tavo_app/panel/state.hpp"

namespace tavo_app::shell {
class AppHandle;
class ShellControl;
}

namespace tavo_app::surface::panel {

// Hands the event to the panel dispatch, which applies it at once and carries out its effects
// (the commands' handle).
void dispatch(const shell::ShellControl& app, const PanelEvent& event);
// Keeps the period the panel shows (the caller asks for a snapshot).
void set_period(const shell::ShellControl& app, const snapshot::PanelPeriod& choice);
// Whether the user works in the panel: shown and focused, or touched within the last minute.
bool is_in_use(const shell::AppHandle& app);

}  // namespace tavo_app::surface::panel
