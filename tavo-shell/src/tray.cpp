#include "tavo_shell/tray.hpp"

#include <fmt/format.h>
#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

#include <atomic>
#include <cerrno>
#include <unordered_map>

#include "tavo_core/log.hpp"

namespace tavo_shell::tray {

MenuItem MenuItem::normal(std::string id, std::string text, bool enabled) {
  return MenuItem{Kind::normal, std::move(id), std::move(text), enabled, false, {}};
}
MenuItem MenuItem::check(std::string id, std::string text, bool checked, bool enabled) {
  return MenuItem{Kind::check, std::move(id), std::move(text), enabled, checked, {}};
}
MenuItem MenuItem::submenu(std::string id, std::string text, std::vector<MenuItem> children, bool enabled) {
  return MenuItem{Kind::submenu, std::move(id), std::move(text), enabled, false, std::move(children)};
}
MenuItem MenuItem::separator() { return MenuItem{Kind::separator, {}, {}, true, false, {}}; }

namespace {

constexpr const char* kIdKey = "tavo-shell-menu-id";
constexpr const char* kKindKey = "tavo-shell-menu-kind";

bool is_utf8(std::string_view text) {
  return g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr) != FALSE;
}

}  // namespace

struct Menu::Impl {
  struct Entry {
    GtkWidget* widget = nullptr;
    MenuItem::Kind kind = MenuItem::Kind::normal;
    gulong activate_handler = 0;
  };

  GtkWidget* menu = nullptr;
  std::unordered_map<std::string, Entry> registry;
  MenuHandler on_item;

  static void on_activate(GtkMenuItem* item, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    const char* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), kIdKey));
    // The handler may replace this menu; it runs from a copy of its own.
    MenuHandler handler = self->on_item;
    if (handler && id) handler(id);
  }

  tavo_core::Result<void, std::string> append(GtkWidget* parent, const std::vector<MenuItem>& items) {
    for (const auto& item : items) {
      if (item.kind == MenuItem::Kind::separator) {
        gtk_menu_shell_append(GTK_MENU_SHELL(parent), gtk_separator_menu_item_new());
        continue;
      }
      if (item.id.empty()) return tavo_core::err(fmt::format("menu item \"{}\" has no id", item.text));
      if (!is_utf8(item.text)) return tavo_core::err(fmt::format("menu item {}: the text is not UTF-8", item.id));
      GtkWidget* widget = item.kind == MenuItem::Kind::check ? gtk_check_menu_item_new_with_label(item.text.c_str())
                                                             : gtk_menu_item_new_with_label(item.text.c_str());
      g_object_set_data_full(G_OBJECT(widget), kIdKey, g_strdup(item.id.c_str()), g_free);
      g_object_set_data(G_OBJECT(widget), kKindKey, GINT_TO_POINTER(static_cast<int>(item.kind)));
      gtk_widget_set_sensitive(widget, item.enabled ? TRUE : FALSE);
      if (item.kind == MenuItem::Kind::check)
        gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(widget), item.checked ? TRUE : FALSE);
      Entry entry{widget, item.kind, 0};
      if (item.kind == MenuItem::Kind::submenu) {
        GtkWidget* submenu = gtk_menu_new();
        gtk_menu_item_set_submenu(GTK_MENU_ITEM(widget), submenu);
        if (auto done = append(submenu, item.children); !done) {
          gtk_widget_destroy(widget);
          return done;
        }
      } else {
        // Connected after the initial check state, so that state is no choice.
        entry.activate_handler = g_signal_connect(widget, "activate", G_CALLBACK(on_activate), this);
      }
      gtk_menu_shell_append(GTK_MENU_SHELL(parent), widget);
      registry[item.id] = entry;
    }
    return {};
  }

  const Entry* find(const std::string& id) const {
    auto it = registry.find(id);
    return it == registry.end() ? nullptr : &it->second;
  }

  static std::vector<MenuItem> read(GtkWidget* shell) {
    std::vector<MenuItem> out;
    GList* children = gtk_container_get_children(GTK_CONTAINER(shell));
    for (GList* l = children; l; l = l->next) {
      GtkWidget* widget = GTK_WIDGET(l->data);
      if (GTK_IS_SEPARATOR_MENU_ITEM(widget)) {
        out.push_back(MenuItem::separator());
        continue;
      }
      MenuItem item;
      item.kind = static_cast<MenuItem::Kind>(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(widget), kKindKey)));
      const char* id = static_cast<const char*>(g_object_get_data(G_OBJECT(widget), kIdKey));
      item.id = id ? id : "";
      const char* text = gtk_menu_item_get_label(GTK_MENU_ITEM(widget));
      item.text = text ? text : "";
      item.enabled = gtk_widget_get_sensitive(widget) != FALSE;
      if (item.kind == MenuItem::Kind::check)
        item.checked = gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(widget)) != FALSE;
      if (GtkWidget* submenu = gtk_menu_item_get_submenu(GTK_MENU_ITEM(widget))) item.children = read(submenu);
      out.push_back(std::move(item));
    }
    g_list_free(children);
    return out;
  }
};

Menu::Menu(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Menu::~Menu() {
  if (!impl_->menu) return;
  gtk_widget_destroy(impl_->menu);
  g_object_unref(impl_->menu);
}

tavo_core::Result<std::unique_ptr<Menu>, std::string> Menu::build(const std::vector<MenuItem>& items,
                                                                   MenuHandler on_item) {
  auto impl = std::make_unique<Impl>();
  impl->on_item = std::move(on_item);
  impl->menu = GTK_WIDGET(g_object_ref_sink(gtk_menu_new()));
  std::unique_ptr<Menu> menu(new Menu(std::move(impl)));
  if (auto done = menu->impl_->append(menu->impl_->menu, items); !done) return tavo_core::err(std::move(done).error());
  gtk_widget_show_all(menu->impl_->menu);
  return menu;
}

bool Menu::set_text(const std::string& id, std::string_view text) {
  const auto* entry = impl_->find(id);
  if (!entry || !is_utf8(text)) return false;
  gtk_menu_item_set_label(GTK_MENU_ITEM(entry->widget), std::string(text).c_str());
  return true;
}

bool Menu::set_enabled(const std::string& id, bool enabled) {
  const auto* entry = impl_->find(id);
  if (!entry) return false;
  gtk_widget_set_sensitive(entry->widget, enabled ? TRUE : FALSE);
  return true;
}

bool Menu::set_checked(const std::string& id, bool checked) {
  const auto* entry = impl_->find(id);
  if (!entry || entry->kind != MenuItem::Kind::check) return false;
  // GTK activates a check item whose state changes; that is no choice of the user's.
  g_signal_handler_block(entry->widget, entry->activate_handler);
  gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(entry->widget), checked ? TRUE : FALSE);
  g_signal_handler_unblock(entry->widget, entry->activate_handler);
  return true;
}

std::optional<MenuItem::Kind> Menu::kind_of(const std::string& id) const {
  const auto* entry = impl_->find(id);
  if (!entry) return std::nullopt;
  return entry->kind;
}

std::vector<MenuItem> Menu::items() const { return Impl::read(impl_->menu); }

bool Menu::activate(const std::string& id) {
  const auto* entry = impl_->find(id);
  if (!entry || !gtk_widget_is_sensitive(entry->widget)) return false;
  gtk_menu_item_activate(GTK_MENU_ITEM(entry->widget));
  return true;
}

struct TrayIcon::Impl {
  // The indicator answers a middle click by choosing its secondary target, as a choice in the
  // menu would. The click arrives as the item's SecondaryActivate call on the bus, which a
  // filter sees (on the bus's own thread) before the indicator acts on it; the choice of the
  // target that follows is the click.
  struct SecondaryWatch {
    std::string path;  // the indicator's item object
    std::atomic<int> pending{0};
  };

  // The indicator looks for the host's watcher and gets its own bus connection at once, both
  // asynchronously, and makes its proxy of the watcher on that connection; when the watcher is
  // found first (a loaded machine), it has no connection yet, makes no proxy and never
  // registers, until the watcher's name changes owner. So while a watcher is on the bus and
  // has not taken the icon in within this time (a refusal too), the icon is made anew, a few
  // times at most.
  static constexpr guint kTakenInSeconds = 3;
  static constexpr int kMakesAnew = 3;

  AppIndicator* indicator = nullptr;
  TrayOptions options;
  MenuHandler on_item;
  std::function<void(bool)> shown_handler;
  std::function<void()> secondary_handler;
  GDBusConnection* bus = nullptr;
  GCancellable* bus_wait = nullptr;  // while the bus is being connected
  SecondaryWatch* secondary = nullptr;  // freed by the bus once the filter is gone
  guint filter = 0;
  std::string folder;  // private folder of the picture files, made at the first picture
  std::string file;
  std::string picture;  // the picture's icon name in the folder; empty for the theme icon
  std::string label;
  unsigned serial = 0;                 // of the picture asked for last
  GCancellable* picture_wait = nullptr;  // the pictures still being written
  GtkMenu* menu = nullptr;  // the menu the icon shows now (owned by the TrayIcon)
  GtkWidget* secondary_item = nullptr;
  guint watcher_watch = 0;
  bool watcher_present = false;
  // Whether the watcher took the indicator in: it says so when its registration is answered.
  // (Its "connected" property means only that it has found a watcher.)
  bool taken_in = false;
  guint taken_in_check = 0;
  int made_anew = 0;

  ~Impl() {
    if (taken_in_check) g_source_remove(taken_in_check);
    if (watcher_watch) g_bus_unwatch_name(watcher_watch);
    for (GCancellable* wait : {bus_wait, picture_wait}) {
      if (!wait) continue;
      g_cancellable_cancel(wait);
      g_object_unref(wait);
    }
    if (bus) {
      if (filter) g_dbus_connection_remove_filter(bus, filter);
      g_object_unref(bus);
    }
    if (indicator) release(indicator, false);
    if (!file.empty()) g_remove(file.c_str());
    if (!folder.empty()) g_rmdir(folder.c_str());
  }

  void release(AppIndicator* old, bool end_now) {
    g_signal_handlers_disconnect_matched(old, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, this);
    app_indicator_set_status(old, APP_INDICATOR_STATUS_PASSIVE);
    if (end_now) {
      // A stuck indicator (see kTakenInSeconds) holds a reference to itself, so its object on
      // the bus and its watch are ended here, before the new one takes the same object path.
      // Its reference stays: the library's end of an indicator must not run a second time.
      g_object_run_dispose(G_OBJECT(old));
      return;
    }
    g_object_unref(old);
  }

  // A new indicator showing the icon's present state.
  bool make_indicator() {
    indicator = app_indicator_new(options.id.c_str(), options.icon_name.c_str(),
                                  APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
    if (!indicator) return false;
    g_signal_connect(indicator, APP_INDICATOR_SIGNAL_CONNECTION_CHANGED, G_CALLBACK(on_connection), this);
    app_indicator_set_title(indicator, options.title.c_str());
    if (menu) app_indicator_set_menu(indicator, menu);
    if (!picture.empty()) {
      app_indicator_set_icon_theme_path(indicator, folder.c_str());
      app_indicator_set_icon_full(indicator, picture.c_str(), options.title.c_str());
    }
    if (!label.empty()) app_indicator_set_label(indicator, label.c_str(), label.c_str());
    if (secondary_item) app_indicator_set_secondary_activate_target(indicator, secondary_item);
    return true;
  }

  void watch_watcher() {
    watcher_watch = g_bus_watch_name(
        G_BUS_TYPE_SESSION, "org.kde.StatusNotifierWatcher", G_BUS_NAME_WATCHER_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar*, gpointer data) {
          auto* self = static_cast<Impl*>(data);
          self->watcher_present = true;
          self->expect_taken_in();
        },
        [](GDBusConnection*, const gchar*, gpointer data) {
          auto* self = static_cast<Impl*>(data);
          self->watcher_present = false;
          self->stop_taken_in_check();
        },
        this, nullptr);
  }

  void expect_taken_in() {
    if (taken_in_check || !watcher_present || taken_in) return;
    taken_in_check = g_timeout_add_seconds(kTakenInSeconds, on_taken_in_check, this);
  }

  void stop_taken_in_check() {
    if (taken_in_check) g_source_remove(taken_in_check);
    taken_in_check = 0;
  }

  static gboolean on_taken_in_check(gpointer data) {
    auto* self = static_cast<Impl*>(data);
    self->taken_in_check = 0;
    if (!self->watcher_present || self->taken_in || self->made_anew >= kMakesAnew) return G_SOURCE_REMOVE;
    ++self->made_anew;
    AppIndicator* old = self->indicator;
    self->indicator = nullptr;
    self->release(old, true);
    if (!self->make_indicator()) return G_SOURCE_REMOVE;
    app_indicator_set_status(self->indicator, APP_INDICATOR_STATUS_ACTIVE);
    self->expect_taken_in();
    return G_SOURCE_REMOVE;
  }

  // A middle click on the icon chooses the secondary target of the menu.
  void point_secondary(Menu& target_menu) {
    const std::string& target = options.secondary_target;
    if (target.empty()) return;
    auto& registry = target_menu.impl().registry;
    auto it = registry.find(target);
    secondary_item = it == registry.end() ? nullptr : it->second.widget;
    app_indicator_set_secondary_activate_target(indicator, secondary_item);
  }

  static GDBusMessage* watch_bus(GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer data) {
    auto* watch = static_cast<SecondaryWatch*>(data);
    if (!incoming || g_dbus_message_get_message_type(message) != G_DBUS_MESSAGE_TYPE_METHOD_CALL) return message;
    const char* member = g_dbus_message_get_member(message);
    if (g_strcmp0(g_dbus_message_get_path(message), watch->path.c_str()) == 0 &&
        g_strcmp0(g_dbus_message_get_interface(message), "org.kde.StatusNotifierItem") == 0 &&
        (g_strcmp0(member, "SecondaryActivate") == 0 || g_strcmp0(member, "XAyatanaSecondaryActivate") == 0)) {
      watch->pending.fetch_add(1);
    }
    return message;
  }

  // The session bus comes asynchronously: connecting it may take a while, and the loop does
  // not wait. Until it is there a middle click counts as the choice of the target.
  void watch_secondary() {
    bus_wait = g_cancellable_new();
    g_bus_get(G_BUS_TYPE_SESSION, bus_wait, on_bus, this);
  }

  static void on_bus(GObject*, GAsyncResult* result, gpointer data) {
    // Cancelled when the icon went; then `data` is gone too and is not touched.
    GDBusConnection* connection = g_bus_get_finish(result, nullptr);
    if (!connection) return;
    auto* self = static_cast<Impl*>(data);
    g_clear_object(&self->bus_wait);
    self->bus = connection;
    self->filter_secondary();
  }

  void filter_secondary() {
    // The indicator's object path: its id with every character but letters and digits as "_".
    std::string clean = options.id;
    for (char& c : clean) {
      if (!g_ascii_isalnum(c)) c = '_';
    }
    secondary = new SecondaryWatch();
    secondary->path = "/org/ayatana/NotificationItem/" + clean;
    filter = g_dbus_connection_add_filter(bus, watch_bus, secondary,
                                          [](gpointer data) { delete static_cast<SecondaryWatch*>(data); });
  }

  // A chosen item: the secondary target right after a middle click is the click.
  void chosen(const std::string& id) {
    if (secondary && id == options.secondary_target && secondary->pending.load() > 0) {
      secondary->pending.fetch_sub(1);
      if (std::function<void()> handler = secondary_handler) {
        handler();
        return;
      }
    }
    if (MenuHandler handler = on_item) handler(id);
  }

  static void on_connection(AppIndicator*, gboolean connected, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    self->taken_in = connected != FALSE;
    if (self->taken_in) self->stop_taken_in_check();
    if (self->shown_handler) self->shown_handler(connected != FALSE);
  }

  // One picture on its way to its file, written on a thread of GIO's pool.
  struct PictureJob {
    Image image;
    std::string folder;
    std::string name;
    std::string path;
    unsigned serial = 0;
  };

  // Checks the pixels and hands the picture to a worker: encoding and writing the file keep
  // the loop waiting no longer. The icon shows it once it is written, unless a later picture
  // (or the theme icon) was asked for meanwhile.
  tavo_core::Result<void, std::string> write_image(const Image& image) {
    if (image.width <= 0 || image.height <= 0 ||
        image.rgba.size() != static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4) {
      return tavo_core::err(fmt::format("a {}x{} picture needs {}x{}x4 bytes, not {}", image.width, image.height,
                                        image.width, image.height, image.rgba.size()));
    }
    if (folder.empty()) {
      // The host reads the picture by file; the folder is the user's own (0700).
      gchar* path = g_build_filename(g_get_user_runtime_dir(), (options.id + "-XXXXXX").c_str(), nullptr);
      if (!g_mkdtemp_full(path, 0700)) {
        const std::string error = g_strerror(errno);
        g_free(path);
        return tavo_core::err(fmt::format("no folder for the tray picture: {}", error));
      }
      folder = path;
      g_free(path);
    }
    if (!picture_wait) picture_wait = g_cancellable_new();
    // A new name for every picture: hosts keep pictures by name.
    auto* job = new PictureJob{image, folder, fmt::format("icon-{}", ++serial), {}, serial};
    job->path = folder + "/" + job->name + ".png";
    GTask* task = g_task_new(nullptr, picture_wait, on_picture_written, this);
    g_task_set_task_data(task, job, [](gpointer data) { delete static_cast<PictureJob*>(data); });
    g_task_run_in_thread(task, write_picture);
    g_object_unref(task);
    return {};
  }

  static void write_picture(GTask* task, gpointer, gpointer data, GCancellable*) {
    auto* job = static_cast<PictureJob*>(data);
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(job->image.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8,
                                                 job->image.width, job->image.height, job->image.width * 4, nullptr,
                                                 nullptr);
    GError* error = nullptr;
    const gboolean saved = gdk_pixbuf_save(pixbuf, job->path.c_str(), "png", &error, nullptr);
    g_object_unref(pixbuf);
    if (saved) {
      g_task_return_boolean(task, TRUE);
      return;
    }
    g_remove(job->path.c_str());
    if (error) {
      g_task_return_error(task, error);
      return;
    }
    g_task_return_new_error(task, G_IO_ERROR, G_IO_ERROR_FAILED, "the picture was not written");
  }

  // Main thread, once the worker is done.
  static void on_picture_written(GObject*, GAsyncResult* result, gpointer data) {
    GTask* task = G_TASK(result);
    const auto* job = static_cast<const PictureJob*>(g_task_get_task_data(task));
    GError* error = nullptr;
    const bool written = g_task_propagate_boolean(task, &error);
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
      // The icon has gone (and `data` with it): its folder goes with the last file.
      g_error_free(error);
      g_remove(job->path.c_str());
      g_rmdir(job->folder.c_str());
      return;
    }
    auto* self = static_cast<Impl*>(data);
    if (!written) {
      tavo_core::log::warn("tavo_shell", "tray picture: {}", error ? error->message : "the picture was not written");
      g_clear_error(&error);
      return;
    }
    if (job->serial != self->serial) {
      g_remove(job->path.c_str());
      return;
    }
    app_indicator_set_icon_theme_path(self->indicator, job->folder.c_str());
    app_indicator_set_icon_full(self->indicator, job->name.c_str(), self->options.title.c_str());
    if (!self->file.empty()) g_remove(self->file.c_str());
    self->file = job->path;
    self->picture = job->name;
  }
};

TrayIcon::TrayIcon(std::unique_ptr<Impl> impl, std::unique_ptr<Menu> menu)
    : impl_(std::move(impl)), menu_(std::move(menu)) {}

TrayIcon::~TrayIcon() {
  // The icon goes before its menu.
  impl_.reset();
  menu_.reset();
}

tavo_core::Result<std::unique_ptr<TrayIcon>, std::string> TrayIcon::create(TrayOptions options, MenuHandler on_item) {
  auto impl = std::make_unique<Impl>();
  impl->on_item = std::move(on_item);
  // The menus' handler points at the icon's state: no choice comes between the end of the
  // state and the end of the menu (see ~TrayIcon).
  Impl* state = impl.get();
  auto menu = Menu::build(options.items, [state](const std::string& id) { state->chosen(id); });
  if (!menu) return tavo_core::err(std::move(menu).error());
  impl->options = std::move(options);
  impl->menu = GTK_MENU((*menu)->impl().menu);
  if (!impl->make_indicator()) return tavo_core::err(std::string("the tray icon could not be made"));
  if (impl->options.image) {
    if (auto written = impl->write_image(*impl->options.image); !written) return tavo_core::err(std::move(written).error());
  }
  impl->point_secondary(**menu);
  if (!impl->options.secondary_target.empty()) impl->watch_secondary();
  impl->watch_watcher();
  std::unique_ptr<TrayIcon> icon(new TrayIcon(std::move(impl), std::move(menu).value()));
  app_indicator_set_status(icon->impl_->indicator, APP_INDICATOR_STATUS_ACTIVE);
  return icon;
}

bool TrayIcon::shown() const { return impl_->taken_in; }

void TrayIcon::on_shown_changed(std::function<void(bool)> handler) { impl_->shown_handler = std::move(handler); }

void TrayIcon::on_secondary_activate(std::function<void()> handler) { impl_->secondary_handler = std::move(handler); }

void TrayIcon::set_title(std::string_view title) {
  impl_->options.title = std::string(title);
  app_indicator_set_title(impl_->indicator, impl_->options.title.c_str());
}

std::string TrayIcon::title() const {
  const char* title = app_indicator_get_title(impl_->indicator);
  return title ? title : "";
}

void TrayIcon::set_label(std::string_view label) {
  impl_->label = std::string(label);
  app_indicator_set_label(impl_->indicator, impl_->label.c_str(), impl_->label.c_str());
}

std::string TrayIcon::label() const {
  const char* label = app_indicator_get_label(impl_->indicator);
  return label ? label : "";
}

tavo_core::Result<void, std::string> TrayIcon::set_image(const std::optional<Image>& image) {
  if (image) return impl_->write_image(*image);
  // A picture still being written is not shown after this.
  ++impl_->serial;
  app_indicator_set_icon_full(impl_->indicator, impl_->options.icon_name.c_str(), impl_->options.title.c_str());
  if (!impl_->file.empty()) g_remove(impl_->file.c_str());
  impl_->file.clear();
  impl_->picture.clear();
  return {};
}

tavo_core::Result<void, std::string> TrayIcon::set_menu(const std::vector<MenuItem>& items) {
  Impl* state = impl_.get();
  auto menu = Menu::build(items, [state](const std::string& id) { state->chosen(id); });
  if (!menu) return tavo_core::err(std::move(menu).error());
  // The indicator checks its secondary target against the new menu by walking up from the
  // old item, which fails once the walk leaves the old menu: the target goes first.
  app_indicator_set_secondary_activate_target(impl_->indicator, nullptr);
  impl_->secondary_item = nullptr;
  impl_->menu = GTK_MENU((*menu)->impl().menu);
  app_indicator_set_menu(impl_->indicator, impl_->menu);
  impl_->point_secondary(**menu);
  menu_ = std::move(menu).value();
  return {};
}

std::string TrayIcon::image_file() const { return impl_->file; }

}  // namespace tavo_shell::tray
