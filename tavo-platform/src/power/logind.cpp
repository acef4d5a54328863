#include "power/logind.hpp"

#include <future>

#include "gio_handles.hpp"
#include "tavo_core/named_thread.hpp"

namespace tavo_platform::power::logind {
namespace {

constexpr const char* kLogindName = "org.freedesktop.login1";
constexpr const char* kManagerPath = "/org/freedesktop/login1";
constexpr const char* kManagerInterface = "org.freedesktop.login1.Manager";

using StartResult = tavo_core::Result<std::function<void()>, std::string>;

void on_prepare_for_sleep(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                          GVariant* parameters, gpointer user_data) {
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)"))) return;
  gboolean starting = FALSE;
  g_variant_get(parameters, "(b)", &starting);
  auto* core = static_cast<Core*>(user_data);
  if (starting) core->will_sleep(PowerSignalSource::Logind);
  else core->did_wake(PowerSignalSource::Logind);
}

tavo_core::Result<void, std::string> require_logind(GDBusConnection* bus) {
  GError* error = nullptr;
  gio::Owned<GVariant> reply(g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
      g_variant_new("(s)", kLogindName), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error));
  if (!reply) return tavo_core::err("NameHasOwner: " + gio::take_message(error));
  gboolean owned = FALSE;
  g_variant_get(reply.get(), "(b)", &owned);
  if (!owned) return tavo_core::err(std::string(kLogindName) + " is not on the bus");
  return tavo_core::ok;
}

struct StartSignal {
  std::promise<StartResult> promise;
  std::shared_ptr<GMainLoop> loop;
};

// Runs once the loop runs, so that a quit can never come before the loop has started.
gboolean report_started(gpointer data) {
  auto* start = static_cast<StartSignal*>(data);
  std::shared_ptr<GMainLoop> loop = start->loop;
  start->promise.set_value(std::function<void()>([loop] { g_main_loop_quit(loop.get()); }));
  return G_SOURCE_REMOVE;
}

void run(const std::shared_ptr<Core>& core, const std::optional<std::string>& address,
         std::promise<StartResult> promise) {
  gio::Owned<GMainContext> context(g_main_context_new());
  g_main_context_push_thread_default(context.get());
  auto bus = gio::connect_bus(G_BUS_TYPE_SYSTEM, address);
  if (!bus) {
    g_main_context_pop_thread_default(context.get());
    promise.set_value(tavo_core::err("system bus: " + bus.error()));
    return;
  }
  // The sender is logind's name: the bus delivers only what its owner sends.
  const guint subscription = g_dbus_connection_signal_subscribe(
      bus->get(), kLogindName, kManagerInterface, "PrepareForSleep", kManagerPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
      on_prepare_for_sleep, core.get(), nullptr);
  // The bus handles one connection's messages in order: once this call is answered, the
  // subscription's match rule is in place and no signal sent after the start is missed.
  if (auto present = require_logind(bus->get()); !present) {
    g_dbus_connection_signal_unsubscribe(bus->get(), subscription);
    g_dbus_connection_close_sync(bus->get(), nullptr, nullptr);
    bus->reset();
    while (g_main_context_iteration(context.get(), FALSE)) {
    }
    g_main_context_pop_thread_default(context.get());
    promise.set_value(tavo_core::err(present.error()));
    return;
  }

  StartSignal start{std::move(promise), std::shared_ptr<GMainLoop>(g_main_loop_new(context.get(), FALSE),
                                                                   g_main_loop_unref)};
  GSource* idle = g_idle_source_new();
  g_source_set_callback(idle, report_started, &start, nullptr);
  g_source_attach(idle, context.get());
  g_source_unref(idle);
  g_main_loop_run(start.loop.get());

  g_dbus_connection_signal_unsubscribe(bus->get(), subscription);
  g_dbus_connection_close_sync(bus->get(), nullptr, nullptr);
  bus->reset();
  // Sources queued for this context run their clean-up before the context goes.
  while (g_main_context_iteration(context.get(), FALSE)) {
  }
  g_main_context_pop_thread_default(context.get());
}

}  // namespace

tavo_core::Result<MessageLoopThread, PlatformError> start_notifications(std::shared_ptr<Core> core,
                                                                        std::optional<std::string> bus_address) {
  std::promise<StartResult> promise;
  std::future<StartResult> started = promise.get_future();
  auto thread = tavo_core::NamedThread::start(
      "tavo-power-bus", [core = std::move(core), address = std::move(bus_address), p = std::move(promise)]() mutable {
        run(core, address, std::move(p));
      });
  if (!thread) return tavo_core::err(PlatformError{PlatformError::Kind::Spawn, thread.error()});
  StartResult result = started.get();
  if (!result) {
    thread->join();
    return tavo_core::err(PlatformError{PlatformError::Kind::DBus, result.error()});
  }
  return MessageLoopThread(std::move(thread).value(), std::move(result).value());
}

}  // namespace tavo_platform::power::logind
