#pragma once
// Where the main window is to go: the page, the settings pane and a section, in the forms the
// commands accept, the form sent to an open page ("main://navigate") and the query of a new
// window's start address (pure functions; any thread); and the opening at a route.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "tavo_app/ipc/enums.hpp"
#include "tavo_app/ipc/results.hpp"
#include "tavo_core/result.hpp"

namespace tavo_app::shell {
class ShellControl;
}
namespace tavo_app::state {
class AppState;
}

namespace tavo_app::surface::main {

struct MainRoute {
  ipc::MainPage page = ipc::MainPage::heute;
  std::optional<ipc::SettingsTab> pane;  // meaningful only for the settings page
  std::optional<std::string> section;
  friend bool operator==(const MainRoute&, const MainRoute&) = default;
};

// 1 to 64 bytes, each an ASCII letter, digit, "-" or "_".
bool is_section_text(std::string_view section);

// The route as the page receives it: the pane only on the settings page; the section only when
// it is section text and the page is "kunden" or "einstellungen", or it is "palette", or it is
// "review" on "heute".
MainRoute normalize_route(const MainRoute& route);

// The normalized route as the navigation payload.
ipc::NavigatePayload navigate_payload(const MainRoute& route);

// "page=<page>[&pane=<pane>][&section=<section>]" of the normalized route.
std::string route_query(const MainRoute& route);

// The route of `open_main_window`: the page ("heute" when none); "palette" kept on every page,
// section text kept on "kunden", anything else dropped; no pane.
MainRoute main_window_route(std::optional<ipc::MainPage> page, const std::optional<std::string>& section);
// The route of `open_settings_window`: the settings page at the pane, section text kept.
MainRoute settings_window_route(std::optional<ipc::SettingsTab> tab, const std::optional<std::string>& section);
// The route of `open_reports_window`.
MainRoute reports_route();

// Why the panel hides when the main window opens at the route.
ipc::PanelHideReason hide_reason_for(const MainRoute& route);

// Opens the main window at the route: the display of the source window (the window the request
// came from) when the size memory is installed, the panel hidden, then the window brought
// forward and told the route, or built at it. The shell's error when a new window cannot be
// built. Any thread but the shell's main thread; it waits for the window work there.
tavo_core::Result<void, std::string> open_at_route(shell::ShellControl& shell, const std::shared_ptr<state::AppState>& state,
                                                   const MainRoute& route,
                                                   std::optional<std::string> source_window = std::nullopt);

}  // namespace tavo_app::surface::main
