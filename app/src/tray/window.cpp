#include "tray/window.hpp"

#include <gdk/gdk.h>

#include <algorithm>

#include "tavo_app/tray/render.hpp"
#include "tavo_core/log.hpp"

namespace tavo_app::surface::tray::win {

namespace {

using surface::tray::TrayMenuItem;
using Kind = tavo_shell::tray::MenuItem::Kind;

constexpr int kAttempts = 3;

// Applies the described text and flags to the native item of the same id and kind.
void apply_item(tavo_shell::tray::Menu& menu, const TrayMenuItem& item) {
  if (menu.kind_of(item.id) != item.kind) return;
  menu.set_text(item.id, surface::tray::escape_menu_text(item.text));
  menu.set_enabled(item.id, item.enabled);
  if (item.kind == Kind::check) menu.set_checked(item.id, item.checked);
}

}  // namespace

std::uint32_t icon_size_for_dpi(std::uint32_t dpi) {
  if (dpi == 0) return 16;
  return std::clamp<std::uint32_t>((dpi * 16 + 48) / 96, 16, 64);
}

std::uint32_t icon_size() {
  GdkScreen* screen = gdk_screen_get_default();
  if (!screen) return icon_size_for_dpi(0);
  double dpi = gdk_screen_get_resolution(screen);
  if (dpi <= 0) dpi = 96;
  int scale = 1;
  if (GdkMonitor* monitor = gdk_display_get_primary_monitor(gdk_screen_get_display(screen))) {
    scale = std::max(1, gdk_monitor_get_scale_factor(monitor));
  }
  return icon_size_for_dpi(static_cast<std::uint32_t>(dpi * scale + 0.5));
}

std::vector<tavo_shell::tray::MenuItem> native_items(const std::vector<TrayMenuItem>& items) {
  std::vector<tavo_shell::tray::MenuItem> out = items;
  for (auto& item : out) {
    item.text = surface::tray::escape_menu_text(item.text);
    item.children = native_items(item.children);
  }
  return out;
}

ShellTrayIcon::ShellTrayIcon(std::function<void(const std::string&)> on_item, std::function<std::uint32_t()> icon_size,
                             std::function<void()> on_activate)
    : on_item_(std::move(on_item)), icon_size_(std::move(icon_size)), on_activate_(std::move(on_activate)) {}

tavo_shell::tray::Image ShellTrayIcon::make_icon(const surface::tray::TrayIconLook& look) {
  const std::uint32_t size = icon_size_();
  last_icon_size_ = size;
  return surface::tray::render::render_tray_image(look, size);
}

bool ShellTrayIcon::install(const surface::tray::TrayInstallRequest& request) {
  const auto items = native_items(request.items);
  for (int attempt = 1; attempt <= kAttempts; ++attempt) {
    if (auto menu = tavo_shell::tray::Menu::build(items, nullptr); !menu) {
      tavo_core::log::warn(kLogTarget, "tray menu: {}", menu.error());
      return false;
    }
    tavo_shell::tray::TrayOptions options;
    options.id = std::string(kTrayIconId);
    options.title = request.tooltip;
    options.items = items;
    options.secondary_target = "open";
    auto created = tavo_shell::tray::TrayIcon::create(options, [this](const std::string& id) {
      if (on_item_) on_item_(id);
    });
    if (!created) {
      tavo_core::log::warn(kLogTarget, "Windows tray failed: {}", created.error());
      continue;
    }
    // The host picks the icon up from the loop, after the picture is in place.
    installed_ = std::move(created).value();
    if (on_activate_) installed_->on_secondary_activate(on_activate_);
    set_icon(request.look);
    installed_->set_label(request.label);
    tavo_core::log::info(kLogTarget, "Windows tray installed (attempt {})", attempt);
    return true;
  }
  return false;
}

bool ShellTrayIcon::set_menu(const std::vector<TrayMenuItem>& items) {
  if (!installed_) return false;
  if (auto set = installed_->set_menu(native_items(items)); !set) {
    tavo_core::log::warn(kLogTarget, "tray menu: {}", set.error());
    return false;
  }
  return true;
}

void ShellTrayIcon::update_items_in_place(const std::vector<TrayMenuItem>& previous,
                                          const std::vector<TrayMenuItem>& next) {
  if (!installed_) return;
  const auto before = surface::tray::flatten_items(previous);
  const auto after = surface::tray::flatten_items(next);
  for (std::size_t i = 0; i < after.size(); ++i) {
    if (i < before.size() && before[i].get() == after[i].get()) continue;
    apply_item(installed_->menu(), after[i].get());
  }
}

void ShellTrayIcon::sync_check_items(const std::vector<TrayMenuItem>& items) {
  if (!installed_) return;
  auto& menu = installed_->menu();
  for (const TrayMenuItem& item : surface::tray::flatten_items(items)) {
    if (item.kind == Kind::check && menu.kind_of(item.id) == Kind::check) menu.set_checked(item.id, item.checked);
  }
}

void ShellTrayIcon::set_icon(const surface::tray::TrayIconLook& look) {
  if (!installed_) return;
  if (auto set = installed_->set_image(make_icon(look)); !set) {
    tavo_core::log::warn(kLogTarget, "tray set_icon: {}", set.error());
  }
}

void ShellTrayIcon::set_tooltip(const std::string& text) {
  if (installed_) installed_->set_title(text);
}

void ShellTrayIcon::set_label(const std::string& text) {
  if (installed_) installed_->set_label(text);
}

void ShellTrayIcon::remove() {
  std::unique_ptr<tavo_shell::tray::TrayIcon> icon = std::move(installed_);
  if (icon) tavo_core::log::info(kLogTarget, "Windows tray removed");
  icon.reset();
}

}  // namespace tavo_app::surface::tray::win
