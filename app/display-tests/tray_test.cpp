// The tray in the real toolkit, on a private session bus with a notification-area host's
// watcher: the icon registers with the host, its menu follows the snapshots the program emits,
// its items start and stop timers in a real store, a menu that cannot be built is rebuilt by
// the next refresh, and the picture follows the panel theme. Needs a display and a session
// bus; CTest runs it under dbus-run-session and xvfb-run.

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtk/gtk.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

#include "state_fixture.hpp"
#include "tavo_app/ipc/snapshot_json.hpp"
#include "tavo_app/runtime/runtime.hpp"
#include "tavo_app/shell/on_main.hpp"
#include "tavo_app/shell/shell_control.hpp"
#include "tavo_app/views/app_state_builder.hpp"
#include "tavo_app/snapshot/parts.hpp"
#include "tavo_app/surface/rows.hpp"
#include "tavo_app/tray/render.hpp"
#include "tavo_shell/builder.hpp"
#include "tavo_testing/status_watcher.hpp"
#include "tavo_testing/wait_until.hpp"
#include "startup/surface_setup.hpp"
#include "startup/desktop_surface.hpp"
#include "startup/surface_hook.hpp"
#include "tray/window.hpp"
#include "startup/program_tray.hpp"
#include "small_windows/small_windows.hpp"

namespace tavo_app::testing {
namespace {

namespace tray = surface::tray;
using tavo_shell::tray::MenuItem;

class NoAssets final : public tavo_shell::AssetProvider {
 public:
  std::optional<tavo_shell::Asset> get(std::string_view) const override { return std::nullopt; }
};

class TestShell final : public shell::ShellControl {
 public:
  TestShell(tavo_shell::MainThreadPtr main, std::shared_ptr<state::AppState> state,
            std::shared_ptr<FakeSurface> surface)
      : main_(std::move(main)), state_(std::move(state)), surface_(std::move(surface)) {}
  std::shared_ptr<state::AppState> registered_state() const override { return state_; }
  std::shared_ptr<surface::Surface> surface() const override { return surface_; }
  void request_exit(int code) override { (void)main_->request_exit(code); }
  tavo_core::Result<void, std::string> post_to_main(std::function<void(tavo_shell::App&)> work) override {
    return main_->post(std::move(work));
  }
  bool on_main_thread() const override { return main_->on_main_thread(); }

 private:
  tavo_shell::MainThreadPtr main_;
  std::shared_ptr<state::AppState> state_;
  std::shared_ptr<FakeSurface> surface_;
};

const MenuItem* find(const std::vector<MenuItem>& items, std::string_view id) {
  for (const auto& item : items) {
    if (item.id == id) return &item;
    if (const auto* inner = find(item.children, id)) return inner;
  }
  return nullptr;
}

std::filesystem::path artifacts() {
  auto dir = std::filesystem::path(TAVO_BINARY_DIR) / "e2e-artifacts";
  std::filesystem::create_directories(dir);
  return dir;
}

// The RGBA pixels of a PNG file.
std::vector<std::uint8_t> pixels_of(const std::string& file) {
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(file.c_str(), nullptr);
  if (!pixbuf) return {};
  const int width = gdk_pixbuf_get_width(pixbuf);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  const guchar* data = gdk_pixbuf_read_pixels(pixbuf);
  std::vector<std::uint8_t> out;
  for (int y = 0; y < gdk_pixbuf_get_height(pixbuf); ++y) out.insert(out.end(), data + y * stride, data + y * stride + width * 4);
  g_object_unref(pixbuf);
  return out;
}

class TrayInTheProgram : public StateFixture {
 protected:
  void SetUp() override {
    StateFixture::SetUp();
    clock->set(Instant::now());
    set_settings([](settings::AppSettings& s) { s.language = "en"; });
  }

  // The snapshot of the store now, emitted as the publisher emits it; the record it carries.
  ipc::AppSnapshot emit_snapshot(const tavo_shell::MainThreadPtr& main) {
    const std::uint64_t revision = ++revision_;
    const std::string text = builder_.snapshot_text(*state, revision, revision);
    EXPECT_TRUE(main->emit(snapshot::kSnapshotEvent, text));
    return ipc::read_snapshot(text).value();
  }

  // The native menu's items as the icon holds them, read on the main thread.
  std::vector<MenuItem> native_menu(windows::ProgramTray& program, shell::ShellControl& shell) {
    std::vector<MenuItem> items;
    (void)shell::run_on_main(shell, [&](tavo_shell::App&) -> shell::Settled {
      if (auto* icon = program.icon().icon()) items = icon->menu().items();
      return {};
    });
    return items;
  }

  // The program's one reading of the snapshots: the desktop surface reads each emitted one and
  // hands it on to the tray and the small windows (main thread, at set-up).
  std::shared_ptr<surface::DesktopSurface> read_snapshots(tavo_shell::App& app, shell::ShellControl& shell,
                                                          const std::shared_ptr<runtime::Runtime>& runtime,
                                                          const std::shared_ptr<windows::ProgramTray>& program,
                                                          const std::shared_ptr<windows::SmallWindowsHost>& small) {
    auto desktop = surface::DesktopSurface::create({}, shell, *runtime);
    startup::listen_for_snapshots(app, desktop, runtime);
    surface::hand_on_snapshots(*desktop, program, small);
    return desktop;
  }

  snapshot::AppStateSnapshots builder_;
  std::uint64_t revision_ = 0;
};

TEST_F(TrayInTheProgram, RegistersShowsTheSnapshotAndStartsAndStopsTimersInTheStore) {
  tavo_testing::FakeStatusWatcher watcher;
  ASSERT_TRUE(watcher.owned()) << "needs a session bus (run under dbus-run-session)";
  ScopedEnv theme{"TAVO_TRAY_THEME", std::string("dark")};
  const std::string project = add_project("Website");
  auto runtime = std::make_shared<runtime::Runtime>(runtime::Runtime::Options{1, 2});
  auto surface = std::make_shared<FakeSurface>();
  std::shared_ptr<TestShell> shell;
  std::shared_ptr<windows::ProgramTray> program;
  std::shared_ptr<surface::DesktopSurface> desktop;
  std::thread worker;
  tavo_core::log::Capture log;

  tavo_shell::Builder builder;
  builder.application("tavo-tray-test", "app.quabil.tavo-tray-test", "0.0.0")
      .assets(std::make_shared<NoAssets>())
      .website_data(dir.path() / "web-data", dir.path() / "web-cache")
      .setup([&](tavo_shell::App& app) -> tavo_core::Result<void, std::string> {
        auto main = app.main_thread();
        shell = std::make_shared<TestShell>(main, state, surface);
        program = windows::ProgramTray::start(windows::ProgramTray::Deps{shell, runtime, nullptr, {}});
        desktop = read_snapshots(app, *shell, runtime, program, nullptr);
        worker = std::thread([&, main] {
          // Registered with the host.
          EXPECT_TRUE(program->tray()->registered());
          EXPECT_TRUE(tavo_testing::wait_until([&] { return !watcher.items().empty(); }));
          EXPECT_TRUE(log.contains(tavo_core::log::Level::info, surface::tray::win::kLogTarget,
                                   "Windows tray installed (attempt 1)"));

          // A middle click on the icon, as the host sends it, toggles the panel for the tray.
          if (!watcher.addresses().empty()) {
            const auto item = watcher.addresses().front();
            GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
            GVariant* answer = g_dbus_connection_call_sync(
                bus, item.bus_name.c_str(), item.path.c_str(), "org.kde.StatusNotifierItem", "SecondaryActivate",
                g_variant_new("(ii)", 0, 0), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
            if (answer) g_variant_unref(answer);
            g_object_unref(bus);
          }
          EXPECT_TRUE(tavo_testing::wait_until([&] { return surface->count(surface::PanelEvent::Kind::Toggle) == 1; }));

          // Today's time after the first snapshot.
          const ipc::AppSnapshot idle = emit_snapshot(main);
          const std::string today = "Today · " +
                                    tray::total_form(surface::running_minutes_total(idle.today, clock->utc_now())) +
                                    " tracked";
          EXPECT_TRUE(tavo_testing::wait_until([&] {
            const auto items = native_menu(*program, *shell);
            const auto* item = find(items, "today");
            return item && item->text == today && !item->enabled && find(items, "m:" + project);
          })) << today;

          // The project's row starts a timer in the store.
          (void)shell::run_on_main(*shell, [&](tavo_shell::App&) -> shell::Settled {
            EXPECT_TRUE(program->icon().icon()->menu().activate("m:" + project));
            return {};
          });
          EXPECT_TRUE(tavo_testing::wait_until([&] { return running_count() == 1; }));
          const std::string entry = query_text("SELECT id FROM time_entry WHERE is_running = 1");
          EXPECT_TRUE(log.contains(tavo_core::log::Level::info, tray::kLogTarget, "tray menu: Start { project_id: \""));

          // The next snapshot shows its stop row and checks the project's row.
          const ipc::AppSnapshot running = emit_snapshot(main);
          EXPECT_EQ(running.timers.size(), 1u);
          const std::string stop_text =
              "■ Stop – " + (running.timers.empty() ? "" : surface::timer_display_label(running.timers[0], "en")) + " · ";
          EXPECT_TRUE(tavo_testing::wait_until([&] {
            const auto items = native_menu(*program, *shell);
            const auto* stop = find(items, "stop:" + entry);
            const auto* row = find(items, "m:" + project);
            return stop && stop->text.starts_with(stop_text) && row && row->checked && !row->enabled &&
                   !find(items, "today");
          })) << stop_text;

          // Its stop row stops it.
          (void)shell::run_on_main(*shell, [&](tavo_shell::App&) -> shell::Settled {
            EXPECT_TRUE(program->icon().icon()->menu().activate("stop:" + entry));
            EXPECT_TRUE(program->icon().icon()->menu().activate("open"));
            return {};
          });
          EXPECT_TRUE(tavo_testing::wait_until([&] { return running_count() == 0; }));
          {
            std::lock_guard lock(surface->mutex);
            std::vector<surface::ShowReason> toggles;
            for (const auto& e : surface->events) {
              if (e.kind == surface::PanelEvent::Kind::Toggle) toggles.push_back(e.reason);
            }
            EXPECT_EQ(toggles, (std::vector<surface::ShowReason>{surface::ShowReason::Tray, surface::ShowReason::Menu}));
          }

          (void)main->post([&](tavo_shell::App& app) {
            program->teardown();
            app.request_exit(0);
          });
        });
        return {};
      });
  auto code = builder.run(tavo_shell::StartInfo{{"/bin/tray-test"}, "/"});
  if (worker.joinable()) worker.join();
  ASSERT_TRUE(code) << code.error();
  EXPECT_FALSE(program->tray()->registered());
  EXPECT_TRUE(log.contains(tavo_core::log::Level::info, surface::tray::win::kLogTarget, "Windows tray removed"));
}

TEST_F(TrayInTheProgram, OneEmittedSnapshotReachesTheTrayAndTheSmallWindowsAsReadOnceAndAnOlderOneChangesNothing) {
  tavo_testing::FakeStatusWatcher watcher;
  ASSERT_TRUE(watcher.owned()) << "needs a session bus (run under dbus-run-session)";
  add_project("Website");
  auto runtime = std::make_shared<runtime::Runtime>(runtime::Runtime::Options{1, 2});
  std::shared_ptr<TestShell> shell;
  std::shared_ptr<windows::ProgramTray> program;
  std::shared_ptr<windows::SmallWindowsHost> small;
  std::shared_ptr<surface::DesktopSurface> desktop;
  std::thread worker;

  auto mini_snapshot = [&] {
    std::lock_guard lock(small->mini()->mutex);
    return small->mini()->snapshot;
  };
  // Every snapshot task queued before this one has run to its end.
  auto settled = [&] {
    auto done = std::make_shared<std::promise<void>>();
    auto future = done->get_future();
    runtime->spawn_ordered([done] { done->set_value(); });
    return future.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  };

  tavo_shell::Builder builder;
  builder.application("tavo-tray-test", "app.quabil.tavo-tray-test", "0.0.0")
      .assets(std::make_shared<NoAssets>())
      .website_data(dir.path() / "web-data", dir.path() / "web-cache")
      .setup([&](tavo_shell::App& app) -> tavo_core::Result<void, std::string> {
        auto main = app.main_thread();
        shell = std::make_shared<TestShell>(main, state, std::make_shared<FakeSurface>());
        program = windows::ProgramTray::start(windows::ProgramTray::Deps{shell, runtime, nullptr, {}});
        windows::SmallWindowsHost::Deps deps;
        deps.mini.main = main;
        deps.mini.availability = ipc::MiniTimerAvailability::needs_layer_shell;  // no pill window here
        deps.nudge.main = main;
        small = windows::SmallWindowsHost::create(std::move(deps));
        desktop = read_snapshots(app, *shell, runtime, program, small);
        worker = std::thread([&, main] {
          const ipc::AppSnapshot idle = emit_snapshot(main);
          EXPECT_TRUE(tavo_testing::wait_until([&] {
            auto kept = desktop->last_snapshot();
            return kept && kept->revision == idle.revision;
          }));
          EXPECT_TRUE(settled());
          const auto read = desktop->last_snapshot();
          // One reading: the tray and the mini timer hold the surface's own record.
          EXPECT_EQ(program->kept_snapshot(), read);
          EXPECT_EQ(mini_snapshot(), read);
          EXPECT_TRUE(tavo_testing::wait_until([&] { return find(native_menu(*program, *shell), "today") != nullptr; }));

          // An older snapshot read after it (a running timer, an older revision): the surface
          // keeps what it read, the tray and the mini timer stay with the newer one.
          auto older = ipc::read_snapshot(builder_.snapshot_text(*state, idle.revision - 1, idle.revision - 1)).value();
          ipc::RunningTimer timer;
          timer.entry_id = "e-old";
          timer.started_at = Instant::now();
          older.timers = {timer};
          EXPECT_TRUE(main->emit(snapshot::kSnapshotEvent, ipc::snapshot_text(older)));
          EXPECT_TRUE(tavo_testing::wait_until([&] { return desktop->last_snapshot() != read; }));
          EXPECT_TRUE(settled());
          EXPECT_EQ(desktop->last_snapshot()->revision, older.revision);
          EXPECT_EQ(program->kept_snapshot(), read);
          EXPECT_EQ(mini_snapshot(), read);
          const auto items = native_menu(*program, *shell);
          EXPECT_NE(find(items, "today"), nullptr);
          EXPECT_EQ(find(items, "stop:e-old"), nullptr);

          (void)main->post([&](tavo_shell::App& app) {
            program->teardown();
            app.request_exit(0);
          });
        });
        return {};
      });
  auto code = builder.run(tavo_shell::StartInfo{{"/bin/tray-test"}, "/"});
  if (worker.joinable()) worker.join();
  ASSERT_TRUE(code) << code.error();
}

// A host that keeps the snapshot the test gives it and runs main-thread work at once (the test
// runs on the toolkit's thread).
class DirectHost final : public tray::TrayHost {
 public:
  std::shared_ptr<const ipc::AppSnapshot> kept_snapshot() const override { return snapshot; }
  void set_panel_title(const std::string&) override {}
  void set_tray_available(bool) override {}
  tavo_core::Result<void, std::string> post_to_main(std::function<void()> work) override {
    work();
    return {};
  }
  void post_after(std::chrono::milliseconds, std::function<void()>) override {}
  std::shared_ptr<const ipc::AppSnapshot> snapshot;
};

class NoTargets final : public tray::TrayActionTargets {
 public:
  void dispatch_panel(const surface::PanelEvent&) override {}
  void open_overlay(ipc::PanelOverlay) override {}
  void stop_timer(std::string) override {}
  void stop_all_timers() override {}
  void start_timer(ipc::StartTimerRequest) override {}
  void open_reports_window() override {}
  void open_settings_window() override {}
  void quit_app() override {}
  void toggle_mini_timer() override {}
};

class TrayIconInTheToolkit : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)); }

  void set(const std::function<void(ipc::AppSnapshot&)>& change) {
    auto next = std::make_shared<ipc::AppSnapshot>(*host->snapshot);
    change(*next);
    host->snapshot = next;
  }

  std::shared_ptr<DirectHost> host = [] {
    auto h = std::make_shared<DirectHost>();
    auto s = std::make_shared<ipc::AppSnapshot>(snapshot::placeholder_snapshot());
    s->settings.language = "en";
    h->snapshot = s;
    return h;
  }();
  std::shared_ptr<surface::tray::win::ShellTrayIcon> icon =
      std::make_shared<surface::tray::win::ShellTrayIcon>(nullptr, [] { return std::uint32_t{24}; });
  bool light = false;
  std::shared_ptr<tray::Tray> tray =
      tray::Tray::create(host, icon, std::make_shared<NoTargets>(), [] { return Instant::now(); }, [this] { return light; });
};

ipc::PanelClient client_with(std::string project_name) {
  ipc::PanelClient client{"c1", "R&D", std::nullopt, "EUR", {}, {}, false};
  client.projects.push_back(ipc::PanelProject{"p1", "c1", std::move(project_name), {}, {}});
  return client;
}

TEST_F(TrayIconInTheToolkit, AMenuThatCannotBeBuiltIsRebuiltByTheNextRefresh) {
  ASSERT_TRUE(tray->install_tray());
  tavo_core::log::Capture log;
  set([](auto& s) { s.panel.clients = {client_with("Bad \xff name")}; });
  tray->refresh_tray();
  EXPECT_TRUE(log.contains(tavo_core::log::Level::warn, surface::tray::win::kLogTarget, "tray menu: menu item m:p1"));
  EXPECT_EQ(find(icon->icon()->menu().items(), "more"), nullptr);  // the old menu stays

  // The same structure with a readable name: built now, though the signature did not change.
  set([](auto& s) { s.panel.clients = {client_with("Site\tA")}; });
  tray->refresh_tray();
  const auto items = icon->icon()->menu().items();
  const auto* row = find(items, "m:p1");
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->text, "Site A  00:00");
  EXPECT_EQ(find(items, "client:c1")->text, "R&D  00:00");
}

// Turns the loop until the icon names another picture file than `before` (the files are
// written by a worker), at most ten seconds; the file named then.
std::string next_picture(const tavo_shell::tray::TrayIcon& shown, const std::string& before) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (shown.image_file() == before && std::chrono::steady_clock::now() < deadline) {
    g_main_context_iteration(nullptr, FALSE);
  }
  return shown.image_file();
}

TEST_F(TrayIconInTheToolkit, ThePictureFollowsTheLookAndThePanelTheme) {
  ASSERT_TRUE(tray->install_tray());
  const std::string idle_dark = next_picture(*icon->icon(), "");
  ASSERT_FALSE(idle_dark.empty());
  EXPECT_EQ(pixels_of(idle_dark), tray::render::render_tray_image({{}, false, tray::TrayIconKind::Idle}, 24).rgba);
  std::filesystem::copy_file(idle_dark, artifacts() / "tray-idle-dark.png",
                             std::filesystem::copy_options::overwrite_existing);

  light = true;
  tray->refresh_tray();
  const std::string idle_light = next_picture(*icon->icon(), idle_dark);
  EXPECT_NE(idle_light, idle_dark);
  EXPECT_EQ(pixels_of(idle_light), tray::render::render_tray_image({{}, true, tray::TrayIconKind::Idle}, 24).rgba);
  std::filesystem::copy_file(idle_light, artifacts() / "tray-idle-light.png",
                             std::filesystem::copy_options::overwrite_existing);

  set([](auto& s) {
    ipc::RunningTimer a;
    a.entry_id = "e1";
    a.started_at = Instant::now();
    a.client_color = "#4FB6C9";
    ipc::RunningTimer b = a;
    b.entry_id = "e2";
    b.client_color = "#E8789A";
    s.timers = {a, b};
  });
  tray->refresh_tray();
  const std::string multi = next_picture(*icon->icon(), idle_light);
  EXPECT_EQ(pixels_of(multi),
            tray::render::render_tray_image({{0xFFC9B64F, 0xFF9A78E8}, true, tray::TrayIconKind::Multi}, 24).rgba);
  std::filesystem::copy_file(multi, artifacts() / "tray-multi-light.png",
                             std::filesystem::copy_options::overwrite_existing);
  EXPECT_EQ(icon->icon()->title(), "Tavo · 2 timers · 00:00");

  tray->teardown_tray();
  EXPECT_EQ(icon->icon(), nullptr);
  EXPECT_FALSE(std::filesystem::exists(multi));
}

}  // namespace
}  // namespace tavo_app::testing
