// The notification-area host of the panel-open benchmark: it owns the StatusNotifierWatcher on
// the session bus, so the program's tray item registers with it, and sends the activations
// that the benchmark asks for on standard input, one line each:
//   item                      -> "item <bus name> <path>" once an item registered, or "no item"
//   tray                      -> a host's activation of that item (SecondaryActivate)
//   app <bus name> <path>     -> org.freedesktop.Application.Activate on that object
// Each activation answers "at <µs>", the wall clock (µs since the epoch) just before its call
// went out, or "failed <message>".

#include <gio/gio.h>

#include <chrono>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

#include "tavo_testing/status_watcher.hpp"

namespace {

using namespace std::chrono_literals;

void answer(const std::string& line) { std::cout << line << std::endl; }

// Calls the method and answers with the time the call went out.
void activate(GDBusConnection* bus, const std::string& name, const std::string& path, const char* interface,
              const char* method, GVariant* args) {
  const gint64 at = g_get_real_time();
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(bus, name.c_str(), path.c_str(), interface, method, args, nullptr,
                                                G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
  if (!reply) {
    answer(std::string("failed ") + (error ? error->message : "no reply"));
    g_clear_error(&error);
    return;
  }
  g_variant_unref(reply);
  answer("at " + std::to_string(at));
}

}  // namespace

int main() {
  tavo_testing::FakeStatusWatcher watcher;
  if (!watcher.owned()) {
    answer("failed the watcher's bus name is taken or there is no session bus");
    return 1;
  }
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus) {
    answer("failed no session bus");
    return 1;
  }
  answer("ready");
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream words(line);
    std::string command;
    words >> command;
    if (command == "item") {
      const auto deadline = std::chrono::steady_clock::now() + 60s;
      while (watcher.addresses().empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(20ms);
      }
      const auto items = watcher.addresses();
      answer(items.empty() ? "no item" : "item " + items.front().bus_name + " " + items.front().path);
    } else if (command == "tray") {
      const auto items = watcher.addresses();
      if (items.empty()) {
        answer("failed no item registered");
        continue;
      }
      activate(bus, items.front().bus_name, items.front().path, "org.kde.StatusNotifierItem", "SecondaryActivate",
               g_variant_new("(ii)", 0, 0));
    } else if (command == "app") {
      std::string name;
      std::string path;
      words >> name >> path;
      activate(bus, name, path, "org.freedesktop.Application", "Activate",
               g_variant_new_parsed("(@a{sv} {},)"));
    } else {
      answer("failed unknown command " + command);
    }
  }
  g_object_unref(bus);
  return 0;
}
