#pragma once
// A notification-area host's StatusNotifierWatcher on the session bus (a private one under
// dbus-run-session), served from a thread and main context of its own: it takes in every
// item that registers and remembers the bus names that did.

#include <gio/gio.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tavo_testing {

inline constexpr const char* kWatcherIntrospection = R"(<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
  </interface>
</node>)";

// A notification-area host's watcher on the private session bus, on a thread and main context
// of its own: it takes in every item that registers.
class FakeStatusWatcher {
 public:
  // refuse: how many registrations, the first ones, are answered with an error and not
  // taken in, as a host that is not ready would.
  // The loop is the watcher's: the thread may end (failing) before the watcher asks it to quit.
  explicit FakeStatusWatcher(int refuse = 0)
      : context_(g_main_context_new()), loop_(g_main_loop_new(context_, FALSE)), refuse_(refuse) {
    thread_ = std::thread([this] { serve(); });
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(10), [this] { return owned_ || failed_; });
  }
  ~FakeStatusWatcher() {
    g_main_loop_quit(loop_);
    thread_.join();
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
  }
  bool owned() {
    std::lock_guard lock(mutex_);
    return owned_;
  }
  std::vector<std::string> items() {
    std::lock_guard lock(mutex_);
    return items_;
  }
  // The item's object as a host reaches it: the registering connection's bus name and the
  // object path it named (the default path when it named its bus name instead).
  struct ItemAddress {
    std::string bus_name;
    std::string path;
  };
  std::vector<ItemAddress> addresses() {
    std::lock_guard lock(mutex_);
    return addresses_;
  }
  int refused() {
    std::lock_guard lock(mutex_);
    return refused_;
  }

 private:
  void serve() {
    g_main_context_push_thread_default(context_);
    GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kWatcherIntrospection, nullptr);
    static const GDBusInterfaceVTable vtable = {
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant* parameters,
           GDBusMethodInvocation* invocation, gpointer data) {
          auto* self = static_cast<FakeStatusWatcher*>(data);
          if (g_strcmp0(method, "RegisterStatusNotifierItem") == 0) {
            const gchar* service = nullptr;
            g_variant_get(parameters, "(&s)", &service);
            std::lock_guard lock(self->mutex_);
            if (self->refused_ < self->refuse_) {
              ++self->refused_;
              g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.Failed",
                                                         "not ready");
              return;
            }
            self->items_.emplace_back(service);
            const bool path = service[0] == '/';
            self->addresses_.push_back({path ? g_dbus_method_invocation_get_sender(invocation) : service,
                                        path ? service : "/StatusNotifierItem"});
          }
          g_dbus_method_invocation_return_value(invocation, nullptr);
        },
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* property, GError**,
           gpointer) -> GVariant* {
          if (g_strcmp0(property, "IsStatusNotifierHostRegistered") == 0) return g_variant_new_boolean(TRUE);
          if (g_strcmp0(property, "ProtocolVersion") == 0) return g_variant_new_int32(0);
          return g_variant_new_strv(nullptr, 0);
        },
        nullptr, {}};
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    // The process's one session connection: a later watcher registers on it again.
    const guint object = bus ? g_dbus_connection_register_object(bus, "/StatusNotifierWatcher", info->interfaces[0],
                                                                 &vtable, this, nullptr, nullptr)
                             : 0;
    if (object > 0) {
      const guint owner = g_bus_own_name_on_connection(
          bus, "org.kde.StatusNotifierWatcher", G_BUS_NAME_OWNER_FLAGS_NONE,
          [](GDBusConnection*, const gchar*, gpointer data) { static_cast<FakeStatusWatcher*>(data)->set(true); },
          [](GDBusConnection*, const gchar*, gpointer data) { static_cast<FakeStatusWatcher*>(data)->set(false); }, this,
          nullptr);
      g_main_loop_run(loop_);
      g_bus_unown_name(owner);
      g_dbus_connection_unregister_object(bus, object);
      // Calls that came in before the object went are queued on this context: answered here,
      // else their callers (on the same connection) would wait for a reply until their
      // timeout, holding what they refer to.
      while (g_main_context_iteration(context_, FALSE)) {
      }
    } else {
      set(false);
    }
    if (bus) g_object_unref(bus);
    g_dbus_node_info_unref(info);
    g_main_context_pop_thread_default(context_);
  }
  void set(bool owned) {
    {
      std::lock_guard lock(mutex_);
      (owned ? owned_ : failed_) = true;
    }
    changed_.notify_all();
  }

  GMainContext* context_;
  GMainLoop* loop_;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool owned_ = false;
  bool failed_ = false;
  const int refuse_;
  int refused_ = 0;
  std::vector<std::string> items_;
  std::vector<ItemAddress> addresses_;
};

}  // namespace tavo_testing
