// Mutter's idle monitor on the session bus: GetIdletime answers milliseconds since the last
// input. One connection for the life of the source; GDBus connections may be used from any
// thread.

#include <gio/gio.h>

#include "gio_handles.hpp"
#include "idle/backends.hpp"

namespace tavo_platform::idle {
namespace {

constexpr const char* kBusName = "org.gnome.Mutter.IdleMonitor";
constexpr const char* kPath = "/org/gnome/Mutter/IdleMonitor/Core";
constexpr const char* kInterface = "org.gnome.Mutter.IdleMonitor";
constexpr int kCallTimeoutMs = 2000;

tavo_core::Result<double, std::string> ask_idle_time(GDBusConnection* bus) {
  GError* error = nullptr;
  gio::Owned<GVariant> reply(g_dbus_connection_call_sync(bus, kBusName, kPath, kInterface, "GetIdletime", nullptr,
                                                         G_VARIANT_TYPE("(t)"), G_DBUS_CALL_FLAGS_NO_AUTO_START,
                                                         kCallTimeoutMs, nullptr, &error));
  if (!reply) return tavo_core::err(gio::take_message(error));
  guint64 millis = 0;
  g_variant_get(reply.get(), "(t)", &millis);
  return static_cast<double>(millis) / 1000.0;
}

class MutterIdle final : public IdleBackend {
 public:
  explicit MutterIdle(gio::Owned<GDBusConnection> bus) : bus_(std::move(bus)) {}

  std::optional<double> idle_seconds() const override {
    auto seconds = ask_idle_time(bus_.get());
    if (!seconds) return std::nullopt;
    return *seconds;
  }
  IdleCapability capability() const override { return {IdleBackendKind::MutterIdleMonitor, true, std::nullopt}; }

 private:
  gio::Owned<GDBusConnection> bus_;
};

}  // namespace

tavo_core::Result<std::shared_ptr<IdleBackend>, std::string> open_mutter_idle_monitor(
    const std::optional<std::string>& bus_address) {
  auto bus = gio::connect_bus(G_BUS_TYPE_SESSION, bus_address);
  if (!bus) return tavo_core::err(bus.error());
  auto first = ask_idle_time(bus->get());
  if (!first) return tavo_core::err(first.error());
  return std::shared_ptr<IdleBackend>(std::make_shared<MutterIdle>(std::move(bus).value()));
}

}  // namespace tavo_platform::idle
