#pragma once
// A status icon in the desktop's notification area with a menu, through the
// StatusNotifierItem protocol (libayatana-appindicator): a picture, a title (which hosts show
// as the icon's tooltip), a text label beside the icon where the panel has room for one, and
// a menu of normal items, check items, separators and submenus. Choosing an item hands its id
// to the menu handler. The protocol has no click on the icon itself: a click opens the menu,
// and a middle click chooses the item named as the secondary target. Everything here runs
// on the main thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tavo_core/result.hpp"

namespace tavo_shell::tray {

struct MenuItem {
  enum class Kind { normal, check, submenu, separator };
  Kind kind = Kind::normal;
  std::string id;
  std::string text;  // shown as written: no mnemonics, no accelerator column
  bool enabled = true;
  bool checked = false;            // check items
  std::vector<MenuItem> children;  // submenus

  static MenuItem normal(std::string id, std::string text, bool enabled = true);
  static MenuItem check(std::string id, std::string text, bool checked, bool enabled = true);
  static MenuItem submenu(std::string id, std::string text, std::vector<MenuItem> children, bool enabled = true);
  static MenuItem separator();
  friend bool operator==(const MenuItem&, const MenuItem&) = default;
};

using MenuHandler = std::function<void(const std::string& id)>;

// The native menu of a list of items. Items are known by id; of two items with one id the
// later is the one the updates reach.
class Menu {
 public:
  // Fails, naming the item, on an item without an id or with a text that is not UTF-8.
  static tavo_core::Result<std::unique_ptr<Menu>, std::string> build(const std::vector<MenuItem>& items,
                                                                     MenuHandler on_item);
  ~Menu();
  Menu(const Menu&) = delete;
  Menu& operator=(const Menu&) = delete;

  // Changes of existing items; false when no item of the id exists (checked: no check item).
  // Setting the checked flag does not count as choosing the item.
  bool set_text(const std::string& id, std::string_view text);
  bool set_enabled(const std::string& id, bool enabled);
  bool set_checked(const std::string& id, bool checked);
  std::optional<MenuItem::Kind> kind_of(const std::string& id) const;
  // The items as the native menu holds them now (texts, flags, order).
  std::vector<MenuItem> items() const;
  // Chooses the item as a click on it would; false for an unknown or disabled id.
  bool activate(const std::string& id);

  struct Impl;

 private:
  friend class TrayIcon;
  explicit Menu(std::unique_ptr<Impl> impl);
  Impl& impl() const { return *impl_; }
  std::unique_ptr<Impl> impl_;
};

// RGBA pixels, 8 bits a channel, not premultiplied, rows from the top.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
};

struct TrayOptions {
  std::string id;     // the icon's identifier towards the host ("tavo-tray")
  std::string title;  // the tooltip
  std::optional<Image> image;
  std::string icon_name = "application-x-executable";  // a theme icon, used while there is no image
  std::vector<MenuItem> items;
  std::string secondary_target;  // the id of the item a middle click chooses; empty for none
};

class TrayIcon {
 public:
  // Fails when the menu cannot be built or the image is refused (see set_image); a host that
  // is missing is no failure (see shown).
  static tavo_core::Result<std::unique_ptr<TrayIcon>, std::string> create(TrayOptions options, MenuHandler on_item);
  // Takes the icon out of the notification area and removes its picture files.
  ~TrayIcon();
  TrayIcon(const TrayIcon&) = delete;
  TrayIcon& operator=(const TrayIcon&) = delete;

  // Whether a notification-area host has taken the icon in; the handler hears of changes.
  bool shown() const;
  void on_shown_changed(std::function<void(bool shown)> handler);
  // A middle click on the icon (the protocol's secondary activation): while a handler is set
  // it hears the click, and the secondary target is not chosen. Choosing that item from the
  // menu still chooses it.
  void on_secondary_activate(std::function<void()> handler);

  void set_title(std::string_view title);
  std::string title() const;
  void set_label(std::string_view label);
  std::string label() const;
  // Replaces the picture (none: back to the theme icon). Fails on pixels that do not match
  // the size, or when no folder for the picture files can be made. The file is written by a
  // worker thread, so the icon shows the picture (and image_file names it) once the loop has
  // heard that it was written; a failed write is logged and the old picture stays.
  tavo_core::Result<void, std::string> set_image(const std::optional<Image>& image);
  // A new menu from the items; the old one stays when the new one cannot be built.
  tavo_core::Result<void, std::string> set_menu(const std::vector<MenuItem>& items);
  Menu& menu() { return *menu_; }
  // The picture file the host reads now; empty for the theme icon.
  std::string image_file() const;

  struct Impl;

 private:
  TrayIcon(std::unique_ptr<Impl> impl, std::unique_ptr<Menu> menu);
  std::unique_ptr<Impl> impl_;
  std::unique_ptr<Menu> menu_;
};

}  // namespace tavo_shell::tray
