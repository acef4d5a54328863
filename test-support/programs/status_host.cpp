// A notification-area host for end-to-end tests of a program's tray: it serves the fake
// StatusNotifierWatcher on the session bus (a private one under dbus-run-session) and does what
// a host's user does with the first item that registered. One command a line on standard
// input, one JSON answer a line on standard output; the first line out is {"ready":true} once
// the watcher's name is owned ({"ready":false} and exit 1 when it cannot be).
//
//   items            [{"bus": NAME, "path": PATH}, ...] of the registered items
//   menu             [{"id": N, "label": TEXT, "enabled": BOOL}, ...] of the item's exported menu
//   click ID         {"ok": BOOL}: a click on the menu entry, as a host sends it
//   activate         {"ok": BOOL}: a click on the icon (Activate)
//   secondary        {"ok": BOOL}: a middle click on the icon (SecondaryActivate)
//
// Standard input closed ends the host.

#include <gio/gio.h>

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>

#include "tavo_testing/status_watcher.hpp"

namespace {

using nlohmann::json;

class Host {
 public:
  explicit Host(tavo_testing::FakeStatusWatcher& watcher)
      : watcher_(watcher), bus_(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {}
  ~Host() {
    if (bus_) g_object_unref(bus_);
  }

  json items() {
    json out = json::array();
    for (const auto& item : watcher_.addresses()) out.push_back({{"bus", item.bus_name}, {"path", item.path}});
    return out;
  }

  json menu() {
    const auto path = menu_path();
    if (!path) return {{"error", "no item or no menu"}};
    const gchar* none[] = {nullptr};
    GError* error = nullptr;
    GVariant* answer = call(*path, "com.canonical.dbusmenu", "GetLayout", g_variant_new("(ii^as)", 0, -1, none), &error);
    if (!answer) return failure(error);
    std::uint32_t revision = 0;
    GVariant* layout = nullptr;
    g_variant_get(answer, "(u@(ia{sv}av))", &revision, &layout);
    json entries = json::array();
    collect(layout, entries);
    g_variant_unref(layout);
    g_variant_unref(answer);
    return entries;
  }

  json click(std::int32_t id) {
    const auto path = menu_path();
    if (!path) return {{"ok", false}, {"error", "no item or no menu"}};
    GError* error = nullptr;
    GVariant* answer = call(*path, "com.canonical.dbusmenu", "Event",
                            g_variant_new("(isvu)", id, "clicked", g_variant_new_int32(0), 0u), &error);
    return settled(answer, error);
  }

  json activate(const char* method) {
    const auto item = first_item();
    if (!item) return {{"ok", false}, {"error", "no item"}};
    GError* error = nullptr;
    GVariant* answer = call(item->path, "org.kde.StatusNotifierItem", method, g_variant_new("(ii)", 0, 0), &error);
    return settled(answer, error);
  }

 private:
  std::optional<tavo_testing::FakeStatusWatcher::ItemAddress> first_item() {
    const auto addresses = watcher_.addresses();
    if (addresses.empty()) return std::nullopt;
    return addresses.front();
  }

  // The item's Menu property; read each time, since an item that registers again may export
  // its menu elsewhere.
  std::optional<std::string> menu_path() {
    const auto item = first_item();
    if (!item) return std::nullopt;
    GVariant* answer = call(item->path, "org.freedesktop.DBus.Properties", "Get",
                            g_variant_new("(ss)", "org.kde.StatusNotifierItem", "Menu"), nullptr);
    if (!answer) return std::nullopt;
    GVariant* value = nullptr;
    g_variant_get(answer, "(v)", &value);
    std::string path = g_variant_get_string(value, nullptr);
    g_variant_unref(value);
    g_variant_unref(answer);
    return path;
  }

  // Every entry of an exported layout, submenus included, in menu order.
  static void collect(GVariant* layout, json& out) {
    std::int32_t id = 0;
    GVariant* properties = nullptr;
    GVariant* children = nullptr;
    g_variant_get(layout, "(i@a{sv}@av)", &id, &properties, &children);
    const gchar* label = nullptr;
    gboolean enabled = TRUE;
    g_variant_lookup(properties, "enabled", "b", &enabled);
    if (g_variant_lookup(properties, "label", "&s", &label)) {
      out.push_back({{"id", id}, {"label", label}, {"enabled", enabled != FALSE}});
    }
    GVariantIter iter;
    g_variant_iter_init(&iter, children);
    while (GVariant* child = g_variant_iter_next_value(&iter)) {
      GVariant* inner = g_variant_get_variant(child);
      collect(inner, out);
      g_variant_unref(inner);
      g_variant_unref(child);
    }
    g_variant_unref(properties);
    g_variant_unref(children);
  }

  GVariant* call(const std::string& path, const char* interface, const char* method, GVariant* args, GError** error) {
    const auto item = first_item();
    if (!bus_ || !item) {
      g_variant_unref(g_variant_ref_sink(args));
      return nullptr;
    }
    return g_dbus_connection_call_sync(bus_, item->bus_name.c_str(), path.c_str(), interface, method, args, nullptr,
                                       G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, error);
  }

  static json failure(GError* error) {
    json out = {{"error", error ? error->message : "no answer"}};
    if (error) g_error_free(error);
    return out;
  }

  static json settled(GVariant* answer, GError* error) {
    if (!answer) {
      json out = failure(error);
      out["ok"] = false;
      return out;
    }
    g_variant_unref(answer);
    return {{"ok", true}};
  }

  tavo_testing::FakeStatusWatcher& watcher_;
  GDBusConnection* bus_;
};

}  // namespace

int main() {
  tavo_testing::FakeStatusWatcher watcher;
  const bool owned = watcher.owned();
  std::cout << json{{"ready", owned}}.dump() << std::endl;
  if (!owned) return 1;
  Host host(watcher);
  std::string line;
  while (std::getline(std::cin, line)) {
    json answer;
    if (line == "items") {
      answer = host.items();
    } else if (line == "menu") {
      answer = host.menu();
    } else if (line.starts_with("click ")) {
      answer = host.click(static_cast<std::int32_t>(std::strtol(line.c_str() + 6, nullptr, 10)));
    } else if (line == "activate") {
      answer = host.activate("Activate");
    } else if (line == "secondary") {
      answer = host.activate("SecondaryActivate");
    } else {
      answer = {{"error", "unknown command: " + line}};
    }
    std::cout << answer.dump() << std::endl;
  }
  return 0;
}
