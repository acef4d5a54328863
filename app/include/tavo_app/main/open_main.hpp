#pragma once
// The one opener of the main window, for the commands, second starts and (later) the tray,
// nudges and links: the panel hides first, then the window is built at the route or brought
// forward and told where to go.
//
// Threads: any thread but the shell's main thread; it waits for the window work there.

#include <optional>
#include <string>

#include "tavo_app/main/main.hpp"
#include "tavo_core/result.hpp"

namespace tavo_app::shell {
class ShellControl;
}

namespace tavo_app::surface {

// "Tavo is starting" before the application state is registered; the shell's error when a
// new main window cannot be built. The main window opens on the display of the source window
// (the window the request came from) when it has one, else on the one under the pointer.
tavo_core::Result<void, std::string> open_main_route(shell::ShellControl& shell, const main::MainRoute& route,
                                                     std::optional<std::string> source_window = std::nullopt);

}  // namespace tavo_app::surface
