#pragma once
// The one opener of the main window, for the commands, second starts and (later) the tray,
// nudges and links: the panel hides first, then the window is built at the route or brought
// forward and told where to go.
//
// Threads: any thread but the shell's main thread; it waits for the window work there.

#include "tavo_app/surface/main_route.hpp"
#include "tavo_core/result.hpp"

namespace tavo_app::shell {
class ShellControl;
}

namespace tavo_app::surface {

// "Tavo is starting" before the application state is registered; the shell's error when a
// new main window cannot be built.
tavo_core::Result<void, std::string> open_main_route(shell::ShellControl& shell, const main::MainRoute& route);

}  // namespace tavo_app::surface
