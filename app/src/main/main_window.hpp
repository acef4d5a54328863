#pragma once
// The building of the main window at a route, for the opener and the start-up. Main thread
// only.

#include <optional>
#include <string>
#include <string_view>

#include "tavo_app/windows/display_identity.hpp"
#include "tavo_app/settings/enums.hpp"
#include "tavo_app/main/main.hpp"
#include "tavo_core/result.hpp"
#include "tavo_shell/app.hpp"

namespace tavo_app::windows {

// The settings of a new main window at the route; `page` is the entry document.
tavo_shell::WindowConfig main_window_config(std::string_view page, const surface::main::MainRoute& route,
                                            settings::Appearance appearance);

// The display of the window the request came from, when the window-size memory is installed
// and the window reports one.
std::optional<orchestrator::windows::DisplayIdentity> source_display(const tavo_shell::App& app,
                                                                     std::optional<std::string_view> source);

// Builds the window at the route (hidden, with the appearance's theme), or brings the one that
// exists forward and sends its page "main://navigate" with the route; either way it is placed
// on the display. The shell's error when a new window cannot be built.
tavo_core::Result<void, std::string> open_main_at(tavo_shell::App& app, const surface::main::MainRoute& route,
                                                  settings::Appearance appearance,
                                                  std::optional<orchestrator::windows::DisplayIdentity> display = {});

}  // namespace tavo_app::windows
