// The window-geometry plugin in the real toolkit: a size the user gave the window is saved
// at the quit and restored, centred on its display, at the next start; sizes are fitted
// between the minimum and the display; a store that fails is logged, never fatal.

#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#undef None
#undef Bool
#undef Status

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>

#include "tavo_app/windows/plugin.hpp"
#include "tavo_app/windows/window_sizes.hpp"
#include "tavo_core/file_io.hpp"
#include "tavo_core/log.hpp"
#include "tavo_shell/builder.hpp"
#include "tavo_testing/every_tick.hpp"
#include "tavo_testing/temp_dir.hpp"
#include "window_manager.hpp"

namespace tavo_app::window_geometry {
namespace {

using namespace std::chrono_literals;
using tavo_shell::App;
using tavo_shell::Builder;
using tavo_shell::RunEvent;
using tavo_shell::RunEventKind;
using tavo_shell::Size;
using tavo_shell::StartInfo;
using tavo_shell::WindowConfig;

void every_tick_until(App& app, std::function<bool()> step) {
  tavo_testing::every_tick_until(app, std::move(step), 10s);
}

std::shared_ptr<GeometryState> plugin_in(const std::filesystem::path& folder) {
  PluginConfig config;
  config.label = "main";
  config.min_size = Size{400, 300};
  config.folder = [folder] { return std::optional(folder); };
  config.second_callback = [] { return true; };
  config.echo_wait = 500ms;
  return std::make_shared<GeometryState>(config);
}

// The key of the display the test's X server has.
std::string primary_key(const App& app) {
  auto monitor = app.primary_monitor();
  return monitor ? orchestrator::windows::display_identity(*monitor).key : "";
}

SavedSizes kept_in(const std::filesystem::path& folder) {
  return read_json_store_or_default(folder / kFileName).value_or(SavedSizes{});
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

// The memory follows the window and the queued placement has run: it runs when the window
// comes on the screen, so a size the test gives before that would be placed over.
bool placed(const App& app, const GeometryState& plugin) {
  if (plugin.memory().phase != Phase::tracking) return false;
  const auto flags = app.window_flags("main");
  return flags && flags->mapped;
}

// Starts, places the window as the main window's opening does, lets the test act once it is
// placed, and quits with code 0 when `act` says so. `before` runs first.
tavo_core::Result<int, std::string> run_with(const std::shared_ptr<GeometryState>& plugin,
                                              std::function<bool(App&)> act,
                                              std::function<void(App&)> before = [](App&) {}) {
  Builder builder;
  builder.plugin(plugin).setup([&](App& app) -> tavo_core::Result<void, std::string> {
    before(app);
    if (auto made = app.create_window(main_window()); !made) return made;
    queue_work_window_placement(app, std::nullopt, true);
    every_tick_until(app, [&app, plugin, act] {
      if (!placed(app, *plugin)) return false;
      if (!act(app)) return false;
      app.request_exit(0);
      return true;
    });
    return {};
  });
  return builder.run(start());
}

TEST(WindowGeometry, TheUsersSizeIsSavedAtTheQuitAndRestoredCentredAtTheNextStart) {
  tavo_testing::TempDir dir;
  bool resized = false;
  std::string key;
  auto first = run_with(plugin_in(dir.path()), [&](App& app) {
    if (!resized) {
      app.set_size("main", Size{700, 500});  // as the user's drag would
      resized = true;
      return false;
    }
    if (app.size("main") != Size{700, 500}) return false;
    key = primary_key(app);
    return true;
  });
  ASSERT_TRUE(first) << first.error();
  ASSERT_EQ(*first, 0);
  const SavedSizes kept = kept_in(dir.path());
  ASSERT_EQ(kept.count(key), 1u) << key;
  EXPECT_EQ(kept.at(key).width, 700);
  EXPECT_EQ(kept.at(key).height, 500);

  std::optional<tavo_shell::Position> position;
  std::optional<tavo_shell::MonitorInfo> monitor;
  auto second = run_with(plugin_in(dir.path()), [&](App& app) {
    if (app.size("main") != Size{700, 500}) return false;
    position = app.position("main");
    monitor = app.current_monitor("main");
    return true;
  });
  ASSERT_TRUE(second) << second.error();
  ASSERT_EQ(*second, 0);
  ASSERT_TRUE(monitor && position);
  EXPECT_NEAR(position->x, (monitor->width - 700) / 2, 2);
  EXPECT_NEAR(position->y, (monitor->height - 500) / 2, 2);
}

TEST(WindowGeometry, ARestoredSizeIsFittedBetweenTheMinimumAndTheDisplay) {
  struct Case {
    double width;
    double height;
    bool to_display;  // else to the minimum
  };
  for (const Case c : {Case{100, 100, false}, Case{9000, 7000, true}}) {
    tavo_testing::TempDir dir;
    std::optional<Size> expected;
    std::optional<Size> seen;
    auto code = run_with(
        plugin_in(dir.path()),
        [&](App& app) {
          seen = app.size("main");
          return seen == expected;
        },
        [&](App& app) {
          auto monitor = app.primary_monitor();
          ASSERT_TRUE(monitor);
          const std::string key = orchestrator::windows::display_identity(*monitor).key;
          std::ofstream(dir.path() / kFileName) << "{\"" << key << "\":{\"width\":" << c.width << ",\"height\":" << c.height
                                                << "}}";
          expected = c.to_display ? Size{int(monitor->width), int(monitor->height)} : Size{400, 300};
        });
    ASSERT_TRUE(code);
    EXPECT_EQ(*code, 0) << "seen " << (seen ? seen->width : -1) << "x" << (seen ? seen->height : -1);
  }
}

TEST(WindowGeometry, NothingChangedWritesNoFile) {
  tavo_testing::TempDir dir;
  ASSERT_TRUE(run_with(plugin_in(dir.path()), [](App&) { return true; }));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / kFileName));
}

TEST(WindowGeometry, AStoreThatCannotSaveIsLoggedAndTheQuitGoesOn) {
  tavo_testing::TempDir dir;
  // The configuration folder's place is taken by a file: nothing can be written below it.
  std::ofstream(dir.path() / "taken") << "x";
  tavo_core::log::Capture capture;
  // Asked again until it holds: on a loaded machine the window manager's answer to the
  // placement can arrive after the first ask and bring the placed size back.
  auto code = run_with(plugin_in(dir.path() / "taken"), [&](App& app) {
    if (app.size("main") == Size{650, 450}) return true;
    app.set_size("main", Size{650, 450});
    return false;
  });
  ASSERT_TRUE(code) << code.error();
  EXPECT_EQ(*code, 0);
  EXPECT_TRUE(capture.contains(tavo_core::log::Level::debug, "tavo_app::window_geometry",
                               "could not save work window size: Not a directory"));
}

TEST(WindowGeometry, ClosingTheLastWindowWithoutAQuitSavesOnlyAtItsCloseRequest) {
  tavo_testing::TempDir dir;
  auto plugin = plugin_in(dir.path());
  SavedSizes after_close;
  Builder builder;
  builder.plugin(plugin)
      .setup([&](App& app) -> tavo_core::Result<void, std::string> {
        if (auto made = app.create_window(main_window()); !made) return made;
        queue_work_window_placement(app, std::nullopt, true);
        every_tick_until(app, [&] {
          if (!placed(app, *plugin)) return false;
          // Asked again until it holds, as above.
          if (app.size("main") != Size{720, 520}) {
            app.set_size("main", Size{720, 520});
            return false;
          }
          app.close("main");
          return true;
        });
        return {};
      })
      .on_run_event([&](App& app, RunEvent& event) {
        if (event.kind == RunEventKind::exit_requested && !event.exit_code) {
          // The last window went: the application stays (a tray application would).
          EXPECT_TRUE(plugin->store()->flush(10s));
          after_close = kept_in(dir.path());
          std::filesystem::remove(dir.path() / kFileName);
          event.prevent_exit = true;
          app.request_exit(0);
        }
      });
  auto code = builder.run(start());
  ASSERT_TRUE(code) << code.error();
  EXPECT_EQ(*code, 0);
  ASSERT_EQ(after_close.size(), 1u) << "the close request saved";
  EXPECT_EQ(after_close.begin()->second.width, 720);
  // Nor at the exit: the window was gone.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / kFileName));
}

// With a window manager's frame around the window, the size remembered and placed is the outer
// one: the frame is added when saving and taken off the inner size when restoring.
TEST(WindowGeometryUnderAWindowManager, TheRememberedSizeIsTheOuterOne) {
  if (!tavo_app::testing::window_manager_running()) {
    GTEST_SKIP() << "needs a window manager (CTest runs this under openbox)";
  }
  tavo_testing::TempDir dir;
  bool resized = false;
  std::string key;
  std::optional<Size> frame;
  auto first = run_with(plugin_in(dir.path()), [&](App& app) {
    if (!resized) {
      app.set_size("main", Size{700, 500});
      resized = true;
      return false;
    }
    const auto outer = app.outer_size("main");
    const auto inner = app.inner_size("main");
    if (inner != Size{700, 500} || !outer || *outer == *inner) return false;
    frame = Size{outer->width - inner->width, outer->height - inner->height};
    key = primary_key(app);
    return true;
  });
  ASSERT_TRUE(first) << first.error();
  ASSERT_EQ(*first, 0) << "the frame never showed";
  ASSERT_TRUE(frame);
  const SavedSizes kept = kept_in(dir.path());
  ASSERT_EQ(kept.count(key), 1u) << key;
  EXPECT_EQ(kept.at(key).width, 700 + frame->width);
  EXPECT_EQ(kept.at(key).height, 500 + frame->height);

  auto second = run_with(plugin_in(dir.path()), [&](App& app) { return app.inner_size("main") == Size{700, 500}; });
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ(*second, 0) << "the inner size was not restored";
}

}  // namespace
}  // namespace tavo_app::window_geometry
