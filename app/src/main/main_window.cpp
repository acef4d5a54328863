#include "main/main_window.hpp"

#include "tavo_app/ipc/results_json.hpp"
#include "tavo_app/main/window_state.hpp"
#include "tavo_app/surface/dialog_parent.hpp"
#include "tavo_app/surface/dirty_flags.hpp"
#include "tavo_app/windows/plugin.hpp"
#include "tavo_core/log.hpp"

namespace tavo_app {

namespace {

constexpr const char* kIndexPage = "index.html";
// Under automation every window opens the end-to-end tests' page.
constexpr const char* kTestPage = "test/index.html";
constexpr const char* kCloseRequested = "main://close-requested";
constexpr std::string_view kWindowsLogTarget = "tavo_app::orchestrator::windows";
using orchestrator::windows::kMainLabel;

bool yes(std::optional<bool> answer) { return answer.value_or(false); }

}  // namespace

namespace orchestrator::windows {

tavo_shell::Rgb main_background(tavo_app::settings::Appearance appearance) {
  if (appearance == tavo_app::settings::Appearance::light) return tavo_shell::Rgb{0xF5, 0xF4, 0xF1};
  return tavo_shell::Rgb{0x0F, 0x13, 0x30};
}

std::optional<tavo_shell::WindowTheme> window_theme(tavo_app::settings::Appearance appearance) {
  switch (appearance) {
    case tavo_app::settings::Appearance::light: return tavo_shell::WindowTheme::light;
    case tavo_app::settings::Appearance::dark: return tavo_shell::WindowTheme::dark;
    case tavo_app::settings::Appearance::system: break;
  }
  return std::nullopt;
}

void apply_window_settings(tavo_shell::App& app, tavo_app::settings::Appearance appearance) {
  const auto theme = window_theme(appearance);
  for (const auto& label : app.window_labels()) {
    // The mini timer draws its own look over a transparent window.
    if (label == "mini") continue;
    if (!app.set_theme(label, theme)) {
      tavo_core::log::warn(kWindowsLogTarget, "window theme: the window {} takes no theme in this session", label);
    }
  }
}

void show_main_window(tavo_shell::App& app, std::optional<DisplayIdentity> display, bool newly_created) {
  app.unminimize(kMainLabel);
  window_geometry::queue_work_window_placement(app, std::move(display), newly_created);
  app.show(kMainLabel);
  app.focus(kMainLabel);
}

void close_main_window(tavo_shell::App& app, bool force) {
  auto& flags = surface::dirty_flags();
  if (!force && flags.main.load()) {
    app.emit_to(kMainLabel, kCloseRequested, "null");
    return;
  }
  flags.main.exchange(false);
  if (!app.has_window(kMainLabel)) return;
  window_geometry::save_window_size(app);
  // Destroying raises no close request, so the flag is not asked again.
  app.destroy(kMainLabel);
}

void close_main_requested(tavo_shell::App& app, tavo_shell::WindowEvent& event) {
  auto& flags = surface::dirty_flags();
  if (event.kind == tavo_shell::WindowEventKind::destroyed) {
    if (event.label == kMainLabel) flags.main.exchange(false);
    if (event.label == "panel") flags.panel.exchange(false);
    return;
  }
  if (event.kind != tavo_shell::WindowEventKind::close_requested || event.label != kMainLabel) return;
  // Without unsaved input the window closes and the application stays in the tray.
  if (!flags.main.load()) return;
  event.prevent_close = true;
  app.emit_to(kMainLabel, kCloseRequested, "null");
}

}  // namespace orchestrator::windows

namespace surface {

std::string dialog_parent_window(const tavo_shell::App& app, bool prefer_panel) {
  const bool main_visible = yes(app.is_visible(kMainLabel));
  const bool panel_visible = yes(app.is_visible("panel"));
  if (prefer_panel && panel_visible) return "panel";
  if (main_visible && yes(app.is_focused(kMainLabel))) return std::string(kMainLabel);
  if (panel_visible && yes(app.is_focused("panel"))) return "panel";
  if (main_visible) return std::string(kMainLabel);
  if (panel_visible) return "panel";
  return {};
}

}  // namespace surface

namespace windows {

tavo_shell::WindowConfig main_window_config(std::string_view page, const surface::main::MainRoute& route,
                                            settings::Appearance appearance) {
  tavo_shell::WindowConfig config;
  config.label = std::string(kMainLabel);
  config.title = "Tavo";
  config.url = std::string(page) + "?" + surface::main::route_query(route);
  config.width = 1100;
  config.height = 680;
  config.min_width = 940;
  config.min_height = 600;
  config.resizable = true;
  config.visible = false;
  config.background = orchestrator::windows::main_background(appearance);
  return config;
}

std::optional<orchestrator::windows::DisplayIdentity> source_display(const tavo_shell::App& app,
                                                                     std::optional<std::string_view> source) {
  if (!source || !app.plugin<window_geometry::GeometryState>()) return std::nullopt;
  auto monitor = app.current_monitor(*source);
  if (!monitor) return std::nullopt;
  return orchestrator::windows::display_identity(*monitor);
}

tavo_core::Result<void, std::string> open_main_at(tavo_shell::App& app, const surface::main::MainRoute& route,
                                                  settings::Appearance appearance,
                                                  std::optional<orchestrator::windows::DisplayIdentity> display) {
  if (app.has_window(kMainLabel)) {
    orchestrator::windows::show_main_window(app, std::move(display), false);
    app.emit_to(kMainLabel, "main://navigate", ipc::result_text(surface::main::navigate_payload(route)));
    return {};
  }
  // The route travels in the start address.
  auto made = app.create_window(main_window_config(app.automation() ? kTestPage : kIndexPage, route, appearance));
  if (!made) return made;
  app.set_theme(kMainLabel, orchestrator::windows::window_theme(appearance));
  orchestrator::windows::show_main_window(app, std::move(display), true);
  return {};
}

}  // namespace windows

}  // namespace tavo_app
