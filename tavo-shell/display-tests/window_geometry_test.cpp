// The window-geometry plugin in the real toolkit: a size the user gave the window is saved
// at the quit and restored, centred on its monitor, at the next start; sizes are fitted
// between the minimum and the monitor; a store that fails is logged, never fatal.

#include <gtk/gtk.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <mutex>

#include "tavo_core/log.hpp"
#include "tavo_shell/builder.hpp"
#include "tavo_shell/plugins/window_geometry.hpp"

namespace tavo_shell::window_geometry {
namespace {

using namespace std::chrono_literals;

// Keeps the sizes in memory, as the application's store keeps them in its file.
class FakeStore final : public GeometryStore {
 public:
  tavo_core::Result<SavedSizes, std::string> load(std::string_view label) override {
    std::lock_guard lock(mutex);
    ++loads;
    return kept[std::string(label)];
  }
  tavo_core::Result<void, std::string> save(std::string_view label, const SavedSizes& sizes) override {
    std::lock_guard lock(mutex);
    ++saves;
    if (failing) return tavo_core::err(std::string("disk full"));
    kept[std::string(label)] = sizes;
    return {};
  }
  std::mutex mutex;
  std::map<std::string, SavedSizes> kept;
  int loads = 0;
  int saves = 0;
  bool failing = false;
};

// Calls `step` every 20 ms until it returns true; ends the run with code 9 after 10 s.
void every_tick_until(App& app, std::function<bool()> step) {
  struct Poll {
    App* app;
    std::function<bool()> step;
    std::chrono::steady_clock::time_point deadline;
  };
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, 20,
      [](gpointer data) -> gboolean {
        auto* poll = static_cast<Poll*>(data);
        if (poll->step()) return G_SOURCE_REMOVE;
        if (std::chrono::steady_clock::now() < poll->deadline) return G_SOURCE_CONTINUE;
        poll->app->request_exit(9);
        return G_SOURCE_REMOVE;
      },
      new Poll{&app, std::move(step), std::chrono::steady_clock::now() + 10s},
      [](gpointer data) { delete static_cast<Poll*>(data); });
}

std::shared_ptr<WindowGeometryPlugin> plugin_with(const std::shared_ptr<FakeStore>& store) {
  Options options;
  options.label = "main";
  options.min_size = Size{400, 300};
  options.store = [store] { return store; };
  options.echo_wait = 500ms;
  return std::make_shared<WindowGeometryPlugin>(options);
}

WindowConfig main_window() {
  WindowConfig config;
  config.label = "main";
  config.title = "main";
  config.url = "about:blank";
  config.width = 500;
  config.height = 400;
  return config;
}

StartInfo start() { return StartInfo{{"/bin/display-test"}, "/"}; }

// Starts, lets the test act once the memory follows the window, and quits with code 0 when
// `act` says so.
tavo_core::Result<int, std::string> run_with(const std::shared_ptr<WindowGeometryPlugin>& plugin,
                                              std::function<bool(App&)> act) {
  Builder builder;
  builder.plugin(plugin).setup([&](App& app) -> tavo_core::Result<void, std::string> {
    if (auto made = app.create_window(main_window()); !made) return made;
    every_tick_until(app, [&app, plugin, act] {
      if (plugin->memory().phase != Phase::tracking) return false;
      if (!act(app)) return false;
      app.request_exit(0);
      return true;
    });
    return {};
  });
  return builder.run(start());
}

TEST(WindowGeometry, TheUsersSizeIsSavedAtTheQuitAndRestoredCentredAtTheNextStart) {
  auto store = std::make_shared<FakeStore>();
  bool resized = false;
  std::string monitor;
  auto first = run_with(plugin_with(store), [&](App& app) {
    if (!resized) {
      app.set_size("main", Size{700, 500});  // as the user's drag would
      resized = true;
      return false;
    }
    if (app.size("main") != Size{700, 500}) return false;
    monitor = app.geometry("main")->monitor.key;
    return true;
  });
  ASSERT_TRUE(first) << first.error();
  ASSERT_EQ(*first, 0);
  ASSERT_EQ(store->kept["main"].count(monitor), 1u) << monitor;
  EXPECT_EQ(store->kept["main"][monitor].width, 700);
  EXPECT_EQ(store->kept["main"][monitor].height, 500);

  std::optional<Size> size;
  std::optional<Position> position;
  std::optional<WindowGeometry> geometry;
  auto second = run_with(plugin_with(store), [&](App& app) {
    if (app.size("main") != Size{700, 500}) return false;
    size = app.size("main");
    position = app.position("main");
    geometry = app.geometry("main");
    return true;
  });
  ASSERT_TRUE(second) << second.error();
  ASSERT_EQ(*second, 0);
  ASSERT_TRUE(geometry);
  EXPECT_NEAR(position->x, (geometry->monitor.width - 700) / 2, 2);
  EXPECT_NEAR(position->y, (geometry->monitor.height - 500) / 2, 2);
}

TEST(WindowGeometry, ARestoredSizeIsFittedBetweenTheMinimumAndTheMonitor) {
  struct Case {
    double width;
    double height;
    bool to_monitor;  // else to the minimum
  };
  for (const Case c : {Case{100, 100, false}, Case{9000, 7000, true}}) {
    auto store = std::make_shared<FakeStore>();
    std::optional<Size> expected;
    std::optional<Size> seen;
    // Learn the monitor's key and size from a first run that saves nothing.
    std::optional<WindowGeometry> geometry;
    ASSERT_TRUE(run_with(plugin_with(store), [&](App& app) {
      geometry = app.geometry("main");
      return true;
    }));
    ASSERT_TRUE(geometry);
    EXPECT_EQ(store->saves, 0);  // nothing changed: nothing to keep
    store->kept["main"][geometry->monitor.key] = SavedWindowSize{geometry->monitor, c.width, c.height};
    expected = c.to_monitor ? Size{int(geometry->monitor.width), int(geometry->monitor.height)} : Size{400, 300};
    auto code = run_with(plugin_with(store), [&](App& app) {
      seen = app.size("main");
      return seen == expected;
    });
    ASSERT_TRUE(code);
    EXPECT_EQ(*code, 0) << "seen " << (seen ? seen->width : -1) << "x" << (seen ? seen->height : -1);
  }
}

TEST(WindowGeometry, AStoreThatCannotSaveIsLoggedAndTheQuitGoesOn) {
  auto store = std::make_shared<FakeStore>();
  store->failing = true;
  tavo_core::log::Capture capture;
  bool resized = false;
  auto code = run_with(plugin_with(store), [&](App& app) {
    if (!resized) {
      app.set_size("main", Size{650, 450});
      resized = true;
      return false;
    }
    return app.size("main") == Size{650, 450};
  });
  ASSERT_TRUE(code) << code.error();
  EXPECT_EQ(*code, 0);
  EXPECT_GE(store->saves, 1);
  EXPECT_TRUE(capture.contains(tavo_core::log::Level::debug, "tavo_shell::window_geometry",
                               "could not save work window size: disk full"));
}

TEST(WindowGeometry, ClosingTheLastWindowWithoutAQuitSavesOnlyAtItsCloseRequest) {
  auto store = std::make_shared<FakeStore>();
  auto plugin = plugin_with(store);
  bool resized = false;
  int saves_after_close = -1;
  Builder builder;
  builder.plugin(plugin)
      .setup([&](App& app) -> tavo_core::Result<void, std::string> {
        if (auto made = app.create_window(main_window()); !made) return made;
        every_tick_until(app, [&] {
          if (plugin->memory().phase != Phase::tracking) return false;
          if (!resized) {
            app.set_size("main", Size{720, 520});
            resized = true;
            return false;
          }
          if (app.size("main") != Size{720, 520}) return false;
          app.close("main");
          return true;
        });
        return {};
      })
      .on_run_event([&](App& app, RunEvent& event) {
        if (event.kind == RunEventKind::exit_requested && !event.exit_code) {
          // The last window went: the application stays (a tray application would).
          saves_after_close = store->saves;
          event.prevent_exit = true;
          app.request_exit(0);
        }
      });
  auto code = builder.run(start());
  ASSERT_TRUE(code) << code.error();
  EXPECT_EQ(*code, 0);
  EXPECT_EQ(saves_after_close, 1);  // the close request's, and no more for the exit request
  EXPECT_EQ(store->saves, 1);       // nor at the exit: the window was gone
}

}  // namespace
}  // namespace tavo_shell::window_geometry
