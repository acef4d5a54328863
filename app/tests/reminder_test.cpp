// The reminder about long-running timers: its texts, its turns over the real store, and the
// notification through libnotify to a fake notification server on a bus of the test's own.

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <libnotify/notify.h>

#include <future>
#include <map>

#include "state_fixture.hpp"
#include "tavo_app/orchestrator/reminder.hpp"

namespace tavo_app::testing {
namespace {

using namespace std::chrono_literals;
namespace reminder = orchestrator::reminder;

// The catalogue texts the reminder uses, in English.
const std::map<std::string, std::string, std::less<>> kForms = {
    {"reminder.title", "Timer still running"},
    {"tray.running", "Running (%lld) · %@"},
    {"reminder.body", "Your timer has been running for %lld hours on %@."},
};

std::optional<std::string> form(std::string_view key) {
  auto found = kForms.find(key);
  return found == kForms.end() ? std::nullopt : std::optional<std::string>(found->second);
}

TEST(ReminderDue, GivesTheHoursWaitedForOnlyWhenDue) {
  struct Case {
    double after_hours;
    std::int64_t seconds;  // after the list was first seen
    std::optional<double> due;
  } cases[] = {
      {2.5, 2 * 3600 + 1799, std::nullopt},
      {2.5, 2 * 3600 + 1800, 2.5},
      {0, 4 * 3600 - 1, std::nullopt},
      {0, 4 * 3600, 4.0},
      {-1, 4 * 3600, 4.0},
  };
  const tavo_core::Instant start = *tavo_core::Instant::from_unix(1'700'000'000);
  for (const auto& c : cases) {
    orchestrator::reminder::ReminderTracker memory;
    settings::ReminderSettings reminder;
    reminder.enabled = true;
    reminder.after_hours = c.after_hours;
    EXPECT_EQ(reminder::reminder_due(memory, start, {"a"}, reminder), std::nullopt);
    EXPECT_EQ(reminder::reminder_due(memory, *start.plus_seconds(c.seconds), {"a"}, reminder), c.due)
        << c.after_hours << " h after " << c.seconds << " s";
  }
}

TEST(ReminderTexts, NameTheWholeHoursReallyRunAndHowManyTimersRun) {
  struct Case {
    std::size_t running;
    std::int64_t seconds;
    std::string title;
    std::string body;
  } cases[] = {
      {1, 2 * 3600 + 1800, "Timer still running", "Your timer has been running for 2 hours on Site."},
      {1, 5 * 3600 + 59, "Timer still running", "Your timer has been running for 5 hours on Site."},
      {3, 4 * 3600, "Running (3) · Site", "Your timer has been running for 4 hours on Site."},
      // A clock set back before the start counts as no time at all.
      {1, -600, "Timer still running", "Your timer has been running for 0 hours on Site."},
  };
  for (const auto& c : cases) {
    const auto texts = reminder::reminder_texts(form, "Site", c.running, c.seconds);
    EXPECT_EQ(texts.title, c.title) << c.running;
    EXPECT_EQ(texts.body, c.body) << c.seconds;
  }
}

class ReminderTurns : public StateFixture {
 protected:
  void SetUp() override {
    StateFixture::SetUp();
    set_settings([](settings::AppSettings& s) {
      s.reminder.enabled = true;
      s.reminder.after_hours = 2.5;
    });
    memory.since = clock->utc_now();
  }
  reminder::Notify recorder() {
    return [this](const std::string& title, const std::string& body) -> tavo_core::Result<void, std::string> {
      shown.emplace_back(title, body);
      return {};
    };
  }
  orchestrator::reminder::ReminderTracker memory;
  std::vector<std::pair<std::string, std::string>> shown;
};

TEST_F(ReminderTurns, ComesOnceAfterTheThresholdForTheSetSeenSinceTheWorkerStarted) {
  const std::string site = add_project("Site");
  // Already 3 hours in when the worker first saw it: the wait counts from then.
  add_running(site, plus_s(clock->utc_now(), -3 * 3600));
  reminder::reminder_turn(*state, memory, recorder());
  clock->advance(std::chrono::seconds(2 * 3600 + 1799));
  reminder::reminder_turn(*state, memory, recorder());
  EXPECT_TRUE(shown.empty());
  clock->advance(1s);
  reminder::reminder_turn(*state, memory, recorder());
  ASSERT_EQ(shown.size(), 1u);
  // The whole hours the timer really ran (5.5), not the threshold.
  EXPECT_EQ(shown[0].second, "Your timer has been running for 5 hours on Site.");
  clock->advance(1h);
  reminder::reminder_turn(*state, memory, recorder());
  EXPECT_EQ(shown.size(), 1u);

  // A second timer starts the wait again and is the one named; without a project the
  // fallback text names it.
  exec("INSERT INTO time_entry (id, start_time, is_running) VALUES ('loose', '" +
       tavo_core::format_db_timestamp(clock->utc_now()) + "', 1)");
  reminder::reminder_turn(*state, memory, recorder());
  clock->advance(std::chrono::seconds(2 * 3600 + 1800));
  reminder::reminder_turn(*state, memory, recorder());
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[1].first, "Running (2) · Unknown Project") << "two timers run";
  EXPECT_EQ(shown[1].second, "Your timer has been running for 2 hours on Unknown Project.");
}

// The session bus of the test: a dbus-daemon of its own, and the notification server on it.
class NotificationServer {
 public:
  struct Shown {
    std::string summary;
    std::string body;
  };

  NotificationServer() {
    GError* error = nullptr;
    daemon_ = g_subprocess_new(G_SUBPROCESS_FLAGS_STDOUT_PIPE, &error, "dbus-daemon", "--session", "--nofork",
                               "--print-address=1", nullptr);
    if (!daemon_) {
      g_clear_error(&error);
      return;
    }
    GDataInputStream* out = g_data_input_stream_new(g_subprocess_get_stdout_pipe(daemon_));
    char* line = g_data_input_stream_read_line(out, nullptr, nullptr, nullptr);
    g_object_unref(out);
    if (!line) return;
    address_ = line;
    g_free(line);
    std::promise<bool> ready;
    auto serving = ready.get_future();
    thread_ = std::thread([this, &ready] { serve(ready); });
    ok_ = serving.get();
  }
  ~NotificationServer() {
    if (loop_) g_main_loop_quit(loop_);
    if (thread_.joinable()) thread_.join();
    if (daemon_) {
      g_subprocess_force_exit(daemon_);
      g_subprocess_wait(daemon_, nullptr, nullptr);
      g_object_unref(daemon_);
    }
  }
  bool ok() const { return ok_; }
  const std::string& address() const { return address_; }
  std::vector<Shown> shown() {
    std::lock_guard lock(mutex_);
    return shown_;
  }

 private:
  static constexpr const char* kXml = R"(<node><interface name="org.freedesktop.Notifications">
    <method name="Notify"><arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/></method>
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="GetServerInformation"><arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/><arg type="s" direction="out"/></method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
  </interface></node>)";

  void serve(std::promise<bool>& ready) {
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    loop_ = g_main_loop_new(context, FALSE);
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        address_.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kXml, nullptr);
    static const GDBusInterfaceVTable vtable = {&NotificationServer::on_call, nullptr, nullptr, {}};
    guint id = 0;
    bool owned = false;
    if (bus && node) {
      id = g_dbus_connection_register_object(bus, "/org/freedesktop/Notifications", node->interfaces[0], &vtable, this,
                                             nullptr, nullptr);
      GVariant* reply = g_dbus_connection_call_sync(
          bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
          g_variant_new("(su)", "org.freedesktop.Notifications", 4u), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE,
          5000, nullptr, nullptr);
      if (reply) {
        guint32 result = 0;
        g_variant_get(reply, "(u)", &result);
        g_variant_unref(reply);
        owned = result == 1;
      }
    }
    ready.set_value(id != 0 && owned);
    g_main_loop_run(loop_);
    if (id != 0) g_dbus_connection_unregister_object(bus, id);
    if (node) g_dbus_node_info_unref(node);
    if (bus) {
      g_dbus_connection_close_sync(bus, nullptr, nullptr);
      g_object_unref(bus);
    }
    while (g_main_context_iteration(context, FALSE)) {
    }
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
  }

  static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                      GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self) {
    auto* server = static_cast<NotificationServer*>(self);
    const std::string name = method;
    if (name == "Notify") {
      const gchar* summary = nullptr;
      const gchar* body = nullptr;
      g_variant_get_child(parameters, 3, "&s", &summary);
      g_variant_get_child(parameters, 4, "&s", &body);
      {
        std::lock_guard lock(server->mutex_);
        server->shown_.push_back({summary, body});
      }
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", 1u));
    } else if (name == "GetCapabilities") {
      const gchar* caps[] = {"body", nullptr};
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", caps));
    } else if (name == "GetServerInformation") {
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(ssss)", "fake", "tavo tests", "1", "1.2"));
    } else {
      g_dbus_method_invocation_return_value(invocation, nullptr);
    }
  }

  GSubprocess* daemon_ = nullptr;
  std::string address_;
  std::thread thread_;
  GMainLoop* loop_ = nullptr;
  bool ok_ = false;
  std::mutex mutex_;
  std::vector<Shown> shown_;
};

TEST_F(ReminderTurns, IsShownThroughLibnotifyOnTheSessionBusFromTheWorkersThread) {
  NotificationServer server;
  if (!server.ok()) GTEST_SKIP() << "no dbus-daemon";
  ScopedEnv bus{"DBUS_SESSION_BUS_ADDRESS", server.address()};
  ASSERT_TRUE(notify_init("Tavo"));
  const std::string site = add_project("Site");
  add_running(site, plus_s(clock->utc_now(), -60));
  reminder::reminder_turn(*state, memory, reminder::desktop_notifier());
  clock->advance(std::chrono::seconds(2 * 3600 + 1800));
  // The worker's own thread shows it, as "tavo-reminder" does.
  std::thread worker([&] { reminder::reminder_turn(*state, memory, reminder::desktop_notifier()); });
  worker.join();
  const auto shown = server.shown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].summary, "Timer still running");
  EXPECT_EQ(shown[0].body, "Your timer has been running for 2 hours on Site.");
  notify_uninit();
}

TEST_F(ReminderTurns, AFailedNotificationIsLoggedAndNotRetriedForTheSameTimers) {
  const std::string site = add_project("Site");
  add_running(site, clock->utc_now());
  int calls = 0;
  const reminder::Notify failing = [&](const std::string&, const std::string&) -> tavo_core::Result<void, std::string> {
    ++calls;
    return tavo_core::err(std::string("no notification service"));
  };
  reminder::reminder_turn(*state, memory, failing);
  clock->advance(3h);
  tavo_core::log::Capture log;
  reminder::reminder_turn(*state, memory, failing);
  reminder::reminder_turn(*state, memory, failing);
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(log.contains(tavo_core::log::Level::warn, "tavo_app::orchestrator",
                           "reminder notification: no notification service"));
  EXPECT_TRUE(log.contains(tavo_core::log::Level::info, "tavo_app::orchestrator", "reminder notification (2.5 h)"));
}

}  // namespace
}  // namespace tavo_app::testing
