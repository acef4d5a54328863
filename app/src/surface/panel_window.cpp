#include "surface/panel_window.hpp"

namespace tavo_app::surface::panel {

namespace {

constexpr const char* kLabel = "panel";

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

tavo_core::Result<void, std::string> create_panel_window(tavo_shell::App& app, const std::string& page,
                                                         bool window_mode) {
  return app.create_window(panel_window_config(page, window_mode));
}

void apply_mode(tavo_shell::App& app, bool window_mode) {
  if (!app.has_window(kLabel)) return;
  app.set_skip_taskbar(kLabel, !window_mode);
  app.set_keep_above(kLabel, !window_mode);
  app.set_all_workspaces(kLabel, !window_mode);
}

}  // namespace tavo_app::surface::panel
