#pragma once
// The tray icon in the desktop's notification area, as a StatusNotifierItem through the shell's
// tray (libayatana-appindicator): registration under the id "tavo-tray", the native menu with
// its in-place changes, the picture drawn from the look, the title the hosts show as the
// tooltip, and the label beside the icon. The protocol gives no icon rectangle.
//
// Threads: main thread only, where the icon and its menu live.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tavo_app/tray/tray.hpp"
#include "tavo_shell/tray.hpp"

namespace tavo_app::surface::tray::win {

inline constexpr std::string_view kLogTarget = "tavo_app::surface::tray::win";
inline constexpr std::string_view kTrayIconId = "tavo-tray";

// The picture's side for a resolution: 16 pixels at 96 dots per inch, scaled (halves rounded
// up) and limited to 16 ... 64; 16 for an unknown resolution (0).
std::uint32_t icon_size_for_dpi(std::uint32_t dpi);
// The side for the display's resolution (its dots per inch times its scale factor); 16 without
// a display. Main thread.
std::uint32_t icon_size();

// The items with the texts the native menu gets (surface::tray::escape_menu_text).
std::vector<tavo_shell::tray::MenuItem> native_items(const std::vector<surface::tray::TrayMenuItem>& items);

class ShellTrayIcon final : public surface::tray::TrayIconBackend {
 public:
  // `on_item` hears the id of every chosen item, `on_activate` a middle click on the icon (the
  // protocol has no other click on the icon itself; without a handler the click chooses
  // "open").
  explicit ShellTrayIcon(std::function<void(const std::string& id)> on_item,
                         std::function<std::uint32_t()> icon_size = win::icon_size,
                         std::function<void()> on_activate = {});

  bool install(const surface::tray::TrayInstallRequest& request) override;
  bool set_menu(const std::vector<surface::tray::TrayMenuItem>& items) override;
  void update_items_in_place(const std::vector<surface::tray::TrayMenuItem>& previous,
                             const std::vector<surface::tray::TrayMenuItem>& next) override;
  void sync_check_items(const std::vector<surface::tray::TrayMenuItem>& items) override;
  void set_icon(const surface::tray::TrayIconLook& look) override;
  void set_tooltip(const std::string& text) override;
  void set_label(const std::string& text) override;
  std::uint32_t icon_size() const override { return icon_size_(); }
  std::uint32_t last_icon_size() const override { return last_icon_size_; }
  void remove() override;

  // The icon while one is installed (tests read its menu, title and picture), else null.
  tavo_shell::tray::TrayIcon* icon() const { return installed_.get(); }

 private:
  // The picture of the look at the current size.
  tavo_shell::tray::Image make_icon(const surface::tray::TrayIconLook& look);

  std::function<void(const std::string&)> on_item_;
  std::function<std::uint32_t()> icon_size_;
  std::function<void()> on_activate_;
  std::uint32_t last_icon_size_ = 0;
  std::unique_ptr<tavo_shell::tray::TrayIcon> installed_;
};

}  // namespace tavo_app::surface::tray::win
