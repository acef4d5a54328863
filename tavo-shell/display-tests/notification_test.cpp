// Notifications through libnotify, answered by a notification service of the test's own on
// the private session bus that CTest starts (dbus-run-session).

#include <gio/gio.h>
#include <libnotify/notify.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "tavo_shell/plugins/notification.hpp"

namespace tavo_shell::notification {
namespace {

constexpr const char* kIntrospection = R"(<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
    </method>
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/><arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
  </interface>
</node>)";

// A notification service on its own thread and main context, so the program's synchronous
// call does not wait on itself.
class FakeNotificationService {
 public:
  // The loop is the test's: the thread may end (failing) before the test asks it to quit.
  FakeNotificationService() : context_(g_main_context_new()), loop_(g_main_loop_new(context_, FALSE)) {
    thread_ = std::thread([this] { serve(); });
    std::unique_lock lock(mutex_);
    ready_.wait_for(lock, std::chrono::seconds(10), [this] { return state_ != State::starting; });
  }
  ~FakeNotificationService() {
    g_main_loop_quit(loop_);
    thread_.join();
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
  }
  bool owned() {
    std::lock_guard lock(mutex_);
    return state_ == State::owned;
  }
  std::vector<std::pair<std::string, std::string>> shown() {
    std::lock_guard lock(mutex_);
    return shown_;
  }

 private:
  enum class State { starting, owned, failed };

  void serve() {
    g_main_context_push_thread_default(context_);
    GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
    static const GDBusInterfaceVTable vtable = {
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant* parameters,
           GDBusMethodInvocation* invocation, gpointer data) {
          auto* self = static_cast<FakeNotificationService*>(data);
          if (g_strcmp0(method, "Notify") == 0) {
            const gchar* summary = nullptr;
            const gchar* body = nullptr;
            g_variant_get_child(parameters, 3, "&s", &summary);
            g_variant_get_child(parameters, 4, "&s", &body);
            {
              std::lock_guard lock(self->mutex_);
              self->shown_.emplace_back(summary, body);
            }
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", 1u));
          } else if (g_strcmp0(method, "GetCapabilities") == 0) {
            const gchar* caps[] = {"body", nullptr};
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", caps));
          } else if (g_strcmp0(method, "GetServerInformation") == 0) {
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(ssss)", "fake", "tavo", "1", "1.2"));
          } else {
            g_dbus_method_invocation_return_value(invocation, nullptr);
          }
        },
        nullptr, nullptr, {}};
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    const guint object = bus ? g_dbus_connection_register_object(bus, "/org/freedesktop/Notifications",
                                                                 info->interfaces[0], &vtable, this, nullptr, &error)
                             : 0;
    g_clear_error(&error);
    guint owner = 0;
    if (object > 0) {
      owner = g_bus_own_name_on_connection(
          bus, "org.freedesktop.Notifications", G_BUS_NAME_OWNER_FLAGS_NONE,
          [](GDBusConnection*, const gchar*, gpointer data) { static_cast<FakeNotificationService*>(data)->set(State::owned); },
          [](GDBusConnection*, const gchar*, gpointer data) { static_cast<FakeNotificationService*>(data)->set(State::failed); },
          this, nullptr);
      g_main_loop_run(loop_);
      g_bus_unown_name(owner);
      // The object goes with the service (it points at it); calls queued for it are answered.
      g_dbus_connection_unregister_object(bus, object);
      while (g_main_context_iteration(context_, FALSE)) {
      }
    } else {
      set(State::failed);
    }
    if (bus) g_object_unref(bus);
    g_dbus_node_info_unref(info);
    g_main_context_pop_thread_default(context_);
  }

  void set(State state) {
    {
      std::lock_guard lock(mutex_);
      if (state_ == State::starting) state_ = state;
    }
    ready_.notify_all();
    if (state == State::failed) g_main_loop_quit(loop_);
  }

  GMainContext* context_;
  GMainLoop* loop_;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable ready_;
  State state_ = State::starting;
  std::vector<std::pair<std::string, std::string>> shown_;
};

TEST(Notifications, ANoticeReachesTheNotificationService) {
  FakeNotificationService service;
  ASSERT_TRUE(service.owned()) << "needs a session bus (run under dbus-run-session)";
  ASSERT_TRUE(notify_init("tavo-display-test"));
  auto shown = show(Notice{"Timer läuft", "Projekt Kunde — 0:25", ""});
  notify_uninit();
  ASSERT_TRUE(shown) << shown.error();
  EXPECT_EQ(service.shown(), (std::vector<std::pair<std::string, std::string>>{{"Timer läuft", "Projekt Kunde — 0:25"}}));
}

TEST(Notifications, WithoutTheLibrarySetUpTheNoticeFailsWithAText) {
  auto shown = show(Notice{"x", "y", ""});
  ASSERT_FALSE(shown);
  EXPECT_EQ(shown.error(), "notifications are not set up");
}

}  // namespace
}  // namespace tavo_shell::notification
