#pragma once
// A peer on a private message bus for the tests: owns a well-known name, emits signals and
// answers method calls of one exported object on its own thread's main loop.

#include <gio/gio.h>

#include <functional>
#include <future>
#include <string>
#include <thread>

namespace tavo_platform::testing {

class BusPeer {
 public:
  using MethodHandler = std::function<GVariant*(const std::string& method)>;  // a floating reply

  explicit BusPeer(const std::string& address) {
    GError* error = nullptr;
    bus_ = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (error != nullptr) g_error_free(error);
  }
  ~BusPeer() {
    if (loop_ != nullptr) {
      g_main_loop_quit(loop_);
      thread_.join();
      g_main_loop_unref(loop_);
    }
    if (bus_ != nullptr) {
      g_dbus_connection_close_sync(bus_, nullptr, nullptr);
      g_object_unref(bus_);
    }
  }
  BusPeer(const BusPeer&) = delete;
  BusPeer& operator=(const BusPeer&) = delete;

  bool connected() const { return bus_ != nullptr; }

  bool own_name(const std::string& name) {
    GVariant* reply = g_dbus_connection_call_sync(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "RequestName",
                                                  g_variant_new("(su)", name.c_str(), 4u /* do not queue */),
                                                  G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    if (reply == nullptr) return false;
    guint32 result = 0;
    g_variant_get(reply, "(u)", &result);
    g_variant_unref(reply);
    return result == 1;  // primary owner
  }

  bool emit(const std::string& path, const std::string& interface, const std::string& member, GVariant* args) {
    const bool sent = g_dbus_connection_emit_signal(bus_, nullptr, path.c_str(), interface.c_str(), member.c_str(),
                                                    args, nullptr) != 0;
    g_dbus_connection_flush_sync(bus_, nullptr, nullptr);
    return sent;
  }

  // Exports one object whose interface is given as introspection XML; calls are answered by
  // the handler on the peer's own thread.
  bool serve(const std::string& path, const std::string& xml, MethodHandler handler) {
    handler_ = std::move(handler);
    std::promise<bool> registered;
    auto done = registered.get_future();
    thread_ = std::thread([this, path, xml, &registered] {
      GMainContext* context = g_main_context_new();
      g_main_context_push_thread_default(context);
      loop_ = g_main_loop_new(context, FALSE);
      GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(xml.c_str(), nullptr);
      static const GDBusInterfaceVTable vtable = {&BusPeer::on_call, nullptr, nullptr, {}};
      const guint id = node != nullptr ? g_dbus_connection_register_object(bus_, path.c_str(), node->interfaces[0],
                                                                           &vtable, this, nullptr, nullptr)
                                       : 0;
      registered.set_value(id != 0);
      g_main_loop_run(loop_);
      if (id != 0) g_dbus_connection_unregister_object(bus_, id);
      if (node != nullptr) g_dbus_node_info_unref(node);
      while (g_main_context_iteration(context, FALSE)) {
      }
      g_main_context_pop_thread_default(context);
      g_main_context_unref(context);
    });
    return done.get();
  }

 private:
  static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant*,
                      GDBusMethodInvocation* invocation, gpointer self) {
    GVariant* reply = static_cast<BusPeer*>(self)->handler_(method);
    if (reply == nullptr) {
      g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.Failed", "refused");
      return;
    }
    g_dbus_method_invocation_return_value(invocation, reply);
  }

  GDBusConnection* bus_ = nullptr;
  GMainLoop* loop_ = nullptr;
  std::thread thread_;
  MethodHandler handler_;
};

}  // namespace tavo_platform::testing
