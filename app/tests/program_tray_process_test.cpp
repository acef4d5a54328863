// The tray of the real program, as a notification-area host meets it: the item registers with
// the host's watcher, its exported menu shows the store's project and today's time, and the
// host's clicks on the menu start and stop a timer in the program's store. Needs a display and
// a private session bus (CTest runs the ProgramInstances tests under both).

#include <gio/gio.h>
#include <signal.h>
#include <sqlite3.h>

#include <gtest/gtest.h>

#include <optional>

#include "program_process.hpp"
#include "tavo_core/locale/system.hpp"
#include "tavo_storage/db.hpp"
#include "tavo_storage/inputs.hpp"
#include "tavo_testing/status_watcher.hpp"
#include "tavo_testing/wait_until.hpp"

namespace tavo_app::testing {
namespace {

using namespace std::chrono_literals;

struct MenuEntry {
  std::int32_t id = 0;
  std::string label;
};

// Every entry of an exported menu layout, submenus included.
void collect(GVariant* layout, std::vector<MenuEntry>& out) {
  std::int32_t id = 0;
  GVariant* properties = nullptr;
  GVariant* children = nullptr;
  g_variant_get(layout, "(i@a{sv}@av)", &id, &properties, &children);
  const gchar* label = nullptr;
  if (g_variant_lookup(properties, "label", "&s", &label)) out.push_back({id, label});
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

class HostSide {
 public:
  explicit HostSide(tavo_testing::FakeStatusWatcher::ItemAddress item)
      : item_(std::move(item)), bus_(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {}
  ~HostSide() {
    if (bus_) g_object_unref(bus_);
  }

  // The item's exported menu, as the host reads it; empty when it cannot be read.
  std::vector<MenuEntry> menu() {
    if (menu_path_.empty()) {
      GVariant* answer = call(item_.path, "org.freedesktop.DBus.Properties", "Get",
                              g_variant_new("(ss)", "org.kde.StatusNotifierItem", "Menu"));
      if (!answer) return {};
      GVariant* value = nullptr;
      g_variant_get(answer, "(v)", &value);
      menu_path_ = g_variant_get_string(value, nullptr);
      g_variant_unref(value);
      g_variant_unref(answer);
    }
    const gchar* none[] = {nullptr};
    GVariant* answer = call(menu_path_, "com.canonical.dbusmenu", "GetLayout", g_variant_new("(ii^as)", 0, -1, none));
    if (!answer) return {};
    std::uint32_t revision = 0;
    GVariant* layout = nullptr;
    g_variant_get(answer, "(u@(ia{sv}av))", &revision, &layout);
    std::vector<MenuEntry> entries;
    collect(layout, entries);
    g_variant_unref(layout);
    g_variant_unref(answer);
    return entries;
  }

  // A click on the entry, as the host sends it.
  bool click(std::int32_t id) {
    GVariant* answer = call(menu_path_, "com.canonical.dbusmenu", "Event",
                            g_variant_new("(isvu)", id, "clicked", g_variant_new_int32(0), 0u));
    if (answer) g_variant_unref(answer);
    return answer != nullptr;
  }

 private:
  GVariant* call(const std::string& path, const char* interface, const char* method, GVariant* args) {
    return g_dbus_connection_call_sync(bus_, item_.bus_name.c_str(), path.c_str(), interface, method, args, nullptr,
                                       G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  }

  tavo_testing::FakeStatusWatcher::ItemAddress item_;
  GDBusConnection* bus_;
  std::string menu_path_;
};

std::optional<MenuEntry> entry_starting(const std::vector<MenuEntry>& entries, const std::string& prefix) {
  for (const auto& e : entries) {
    if (e.label.starts_with(prefix)) return e;
  }
  return std::nullopt;
}

// The running entries in the program's store, read beside it.
std::int64_t running_in(const std::filesystem::path& store) {
  sqlite3* db = nullptr;
  std::int64_t count = -1;
  if (sqlite3_open_v2(store.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_busy_timeout(db, 2000);
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM time_entry WHERE is_running = 1", -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW) {
      count = sqlite3_column_int64(stmt, 0);
    }
    sqlite3_finalize(stmt);
  }
  sqlite3_close(db);
  return count;
}

TEST(ProgramInstances, TheTrayRegistersShowsTheStoreAndItsMenuStartsAndStopsATimer) {
  if (!std::getenv("DISPLAY") || !std::getenv("DBUS_SESSION_BUS_ADDRESS")) {
    GTEST_SKIP() << "needs a display and a session bus";
  }
  tavo_testing::FakeStatusWatcher watcher;
  ASSERT_TRUE(watcher.owned());
  ProgramHome home;
  const auto data = home.path() / "tavo-data";
  std::filesystem::create_directories(data);
  {
    auto opened = tavo_storage::db::open_or_recover(data / "tavo.sqlite", tavo_core::locale::user_time_zone());
    ASSERT_TRUE(opened) << opened.error().message();
    tavo_storage::ClientInput client;
    client.name = "Acme";
    auto made = opened->store.create_client(client, tavo_core::Instant::now());
    ASSERT_TRUE(made) << made.error().message();
    tavo_storage::ProjectInput project;
    project.client_id = made->client.id;
    project.name = "Website";
    ASSERT_TRUE(opened->store.create_project(made->client.id, project, tavo_core::Instant::now()));
  }
  auto env = home.environment("only", true);
  env.push_back("TAVO_DATA_DIR=" + data.string());
  env.push_back("TAVO_TRAY_THEME=dark");
  ProgramProcess tavo({}, env, home.path() / "out.txt", home.path() / "err.txt");
  ASSERT_TRUE(tavo.started());

  ASSERT_TRUE(tavo_testing::wait_until([&] { return !watcher.addresses().empty(); }, 90s)) << tavo.out() << tavo.err();
  HostSide host(watcher.addresses().front());
  std::optional<MenuEntry> project;
  ASSERT_TRUE(tavo_testing::wait_until([&] {
    const auto menu = host.menu();
    project = entry_starting(menu, "Website  ");
    return project && entry_starting(menu, "Today · ") && entry_starting(menu, "Open Tavo");
  }, 30s)) << tavo.out();

  ASSERT_TRUE(host.click(project->id));
  ASSERT_TRUE(tavo_testing::wait_until([&] { return running_in(data / "tavo.sqlite") == 1; }, 30s)) << tavo.out();
  std::optional<MenuEntry> stop;
  ASSERT_TRUE(tavo_testing::wait_until([&] {
    stop = entry_starting(host.menu(), "■ Stop – ");
    return stop.has_value();
  }, 30s)) << tavo.out();
  ASSERT_TRUE(host.click(stop->id));
  ASSERT_TRUE(tavo_testing::wait_until([&] { return running_in(data / "tavo.sqlite") == 0; }, 30s)) << tavo.out();
  EXPECT_TRUE(tavo_testing::wait_until([&] { return entry_starting(host.menu(), "Today · ").has_value(); }, 30s)) << tavo.out();

  tavo.signal(SIGTERM);
  const auto code = tavo.wait(60s);
  ASSERT_TRUE(code) << tavo.out();
  EXPECT_EQ(*code, 0) << tavo.out();
  const std::string out = tavo.out();
  for (const char* line : {"Windows tray installed (attempt 1)", "tray menu: Start { project_id: ",
                           "tray menu: Stop(", "Windows tray removed"}) {
    EXPECT_NE(out.find(line), std::string::npos) << line << " missing:\n" << out;
  }
}

}  // namespace
}  // namespace tavo_app::testing
