#include "panel/window.hpp"

namespace tavo_app::surface::panel {

namespace {

constexpr const char* kLabel = "panel";

MonitorRect monitor_rect(const tavo_shell::MonitorArea& area) {
  MonitorRect m;
  m.name = area.name;
  m.x = area.position.x;
  m.y = area.position.y;
  m.width = area.size.width;
  m.height = area.size.height;
  m.work_x = area.work_position.x;
  m.work_y = area.work_position.y;
  m.work_width = area.work_size.width;
  m.work_height = area.work_size.height;
  m.scale = area.scale;
  return m;
}

}  // namespace

tavo_shell::WindowConfig panel_window_config(const std::string& page, bool window_mode) {
  tavo_shell::WindowConfig config;
  config.label = kLabel;
  config.title = "Tavo";
  config.url = page;
  config.width = 380;
  config.height = 600;
  config.visible = false;
  config.resizable = false;
  config.decorations = false;
  config.always_on_top = !window_mode;
  config.all_workspaces = !window_mode;
  config.skip_taskbar = !window_mode;
  config.skip_pager = !window_mode;
  // A popover is a utility window: the window manager keeps it above and out of its lists.
  config.type = window_mode ? tavo_shell::WindowType::normal : tavo_shell::WindowType::utility;
  config.background = tavo_shell::Rgb{0x0F, 0x13, 0x30};
  return config;
}

tavo_core::Result<void, std::string> ensure_panel_window(tavo_shell::App& app, const std::string& page,
                                                         bool window_mode) {
  if (app.has_window(kLabel)) return {};
  return app.create_window(panel_window_config(page, window_mode));
}

void apply_mode(tavo_shell::App& app, bool window_mode) {
  if (!app.has_window(kLabel)) return;
  app.set_skip_taskbar(kLabel, !window_mode);
  app.set_keep_above(kLabel, !window_mode);
  app.set_all_workspaces(kLabel, !window_mode);
}

std::optional<MonitorRect> monitor_for(tavo_shell::App& app, std::optional<Point> point) {
  if (point) {
    const tavo_shell::Position at{round_to_i32(point->x), round_to_i32(point->y)};
    if (auto monitor = app.monitor_at(at)) return monitor_rect(*monitor);
  }
  if (auto cursor = app.cursor_position()) {
    if (auto monitor = app.monitor_at(*cursor)) return monitor_rect(*monitor);
  }
  if (auto primary = app.primary_monitor_area()) return monitor_rect(*primary);
  const auto all = app.monitors();
  if (!all.empty()) return monitor_rect(all.front());
  return std::nullopt;
}

}  // namespace tavo_app::surface::panel
