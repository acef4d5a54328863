#include "windows/main_window.hpp"

#include "tavo_app/ipc/results_json.hpp"
#include "tavo_app/surface/dirty_flags.hpp"
#include "tavo_core/log.hpp"
#include "tavo_shell/plugins/window_geometry.hpp"

namespace tavo_app::windows {

namespace {

constexpr const char* kIndexPage = "index.html";
// Under automation every window opens the end-to-end tests' page.
constexpr const char* kTestPage = "test/index.html";
constexpr const char* kCloseRequested = "main://close-requested";
constexpr std::string_view kWindowsLogTarget = "tavo_app::orchestrator::windows";

bool yes(std::optional<bool> answer) { return answer.value_or(false); }

}  // namespace

tavo_shell::Rgb main_background(settings::Appearance appearance) {
  if (appearance == settings::Appearance::light) return tavo_shell::Rgb{0xF5, 0xF4, 0xF1};
  return tavo_shell::Rgb{0x0F, 0x13, 0x30};
}

std::optional<tavo_shell::WindowTheme> window_theme(settings::Appearance appearance) {
  switch (appearance) {
    case settings::Appearance::light: return tavo_shell::WindowTheme::light;
    case settings::Appearance::dark: return tavo_shell::WindowTheme::dark;
    case settings::Appearance::system: break;
  }
  return std::nullopt;
}

void apply_window_settings(tavo_shell::App& app, settings::Appearance appearance) {
  const auto theme = window_theme(appearance);
  for (const auto& label : app.window_labels()) {
    // The mini timer draws its own look over a transparent window.
    if (label == "mini") continue;
    if (!app.set_theme(label, theme)) {
      tavo_core::log::warn(kWindowsLogTarget, "window theme: the window {} takes no theme in this session", label);
    }
  }
}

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
  config.background = main_background(appearance);
  return config;
}

std::optional<tavo_shell::MonitorInfo> source_display(const tavo_shell::App& app, std::optional<std::string_view> source) {
  if (!source || !app.plugin<tavo_shell::window_geometry::WindowGeometryPlugin>()) return std::nullopt;
  auto geometry = app.geometry(*source);
  if (!geometry) return std::nullopt;
  return geometry->monitor;
}

void show_main_window(tavo_shell::App& app, std::optional<tavo_shell::MonitorInfo> display, bool newly_created) {
  app.unminimize(kMainLabel);
  if (auto geometry = app.plugin<tavo_shell::window_geometry::WindowGeometryPlugin>()) {
    geometry->place_work_window(app, std::move(display), newly_created);
  }
  app.show(kMainLabel);
  app.focus(kMainLabel);
}

tavo_core::Result<void, std::string> open_main_at(tavo_shell::App& app, const surface::main::MainRoute& route,
                                                  settings::Appearance appearance,
                                                  std::optional<tavo_shell::MonitorInfo> display) {
  if (app.has_window(kMainLabel)) {
    show_main_window(app, std::move(display), false);
    app.emit_to(kMainLabel, "main://navigate", ipc::result_text(surface::main::navigate_payload(route)));
    return {};
  }
  // The route travels in the start address; the window is placed before it is first shown.
  auto made = app.create_window(main_window_config(app.automation() ? kTestPage : kIndexPage, route, appearance));
  if (!made) return made;
  app.set_theme(kMainLabel, window_theme(appearance));
  show_main_window(app, std::move(display), true);
  return {};
}

void close_main_window(tavo_shell::App& app, bool force) {
  auto& flags = surface::dirty_flags();
  if (!force && flags.main.load()) {
    app.emit_to(kMainLabel, kCloseRequested, "null");
    return;
  }
  flags.main.exchange(false);
  if (!app.has_window(kMainLabel)) return;
  if (auto geometry = app.plugin<tavo_shell::window_geometry::WindowGeometryPlugin>()) geometry->save_window_size(app);
  // Destroying raises no close request, so the flag is not asked again.
  app.destroy(kMainLabel);
}

void on_window_event(tavo_shell::App& app, tavo_shell::WindowEvent& event) {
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

}  // namespace tavo_app::windows
