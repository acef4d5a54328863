// Where the main window opens in the real toolkit: on the display it is asked for (else the one
// under the pointer), at the size remembered there, the whole display when none is, never
// below the minimum nor beyond the display; and the appearance's theme on the open windows.

#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "tavo_app/main/window_state.hpp"
#include "tavo_app/windows/plugin.hpp"
#include "tavo_shell/builder.hpp"
#include "tavo_testing/temp_dir.hpp"
#include "test_support.hpp"
#include "main/main_window.hpp"

namespace tavo_app::testing {
namespace {

class PageAssets final : public tavo_shell::AssetProvider {
 public:
  std::optional<tavo_shell::Asset> get(std::string_view path) const override {
    if (path != "index.html") return std::nullopt;
    return tavo_shell::Asset{"<!doctype html><title>main</title>", "text/html", std::string("default-src 'self'")};
  }
};

// Runs `check` every 50 ms on the main thread until it answers true or 10 s have passed.
void poll(std::function<bool()> check, std::function<void()> done) {
  struct Poll {
    std::function<bool()> check;
    std::function<void()> done;
    std::chrono::steady_clock::time_point deadline;
  };
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, 50,
      [](gpointer data) -> gboolean {
        auto* p = static_cast<Poll*>(data);
        if (!p->check() && std::chrono::steady_clock::now() < p->deadline) return G_SOURCE_CONTINUE;
        p->done();
        return G_SOURCE_REMOVE;
      },
      new Poll{std::move(check), std::move(done), std::chrono::steady_clock::now() + std::chrono::seconds(10)},
      [](gpointer data) { delete static_cast<Poll*>(data); });
}

struct Placed {
  std::optional<tavo_shell::Size> size;
  std::string monitor_key;
};

// Runs the shell with the geometry plugin on a fresh configuration folder; `setup` runs in
// the set-up hook with that folder.
void run_with_geometry(
    const std::function<tavo_core::Result<void, std::string>(tavo_shell::App&, const std::filesystem::path&)>& setup) {
  tavo_testing::TempDir dir;
  const auto config = dir.path() / "config";
  std::filesystem::create_directories(config);
  tavo_shell::Builder builder;
  builder.application("tavo-placement-test", "app.quabil.tavo-placement-test", "0.0.0")
      .assets(std::make_shared<PageAssets>())
      .website_data(dir.path() / "data", dir.path() / "cache")
      .plugin(window_geometry::plugin("main", 940, 600, [config] { return std::optional(config); }, [] { return true; }))
      .setup([&](tavo_shell::App& app) { return setup(app, config); });
  auto code = builder.run(tavo_shell::StartInfo{{"/bin/placement-test"}, "/"});
  EXPECT_TRUE(code) << (code ? "" : code.error());
}

std::string primary_key(const tavo_shell::App& app) {
  return app.primary_monitor() ? orchestrator::windows::display_identity(*app.primary_monitor()).key : "";
}

// Opens the main window once, with the sizes file as given, on the display when one is given.
Placed open_once(const std::function<std::string(const std::string& key)>& sizes_file,
                 std::optional<orchestrator::windows::DisplayIdentity> display, tavo_shell::Size expected) {
  Placed placed;
  run_with_geometry([&](tavo_shell::App& app, const std::filesystem::path& config) -> tavo_core::Result<void, std::string> {
    placed.monitor_key = primary_key(app);
    write_file(config / "window-sizes.json", sizes_file(placed.monitor_key));
    if (auto opened = windows::open_main_at(app, surface::main::MainRoute{}, settings::Appearance::system, display);
        !opened) {
      return opened;
    }
    poll([&] { return app.size("main") == expected; },
         [&] {
           placed.size = app.size("main");
           app.destroy("main");
         });
    return {};
  });
  return placed;
}

std::string one_size(const std::string& key, int width, int height) {
  return "{\"" + key + "\":{\"width\":" + std::to_string(width) + ",\"height\":" + std::to_string(height) + "}}";
}

TEST(MainWindowPlacement, TheRememberedSizeOfTheDisplayWithinTheMinimumAndTheDisplay) {
  // CTest's X server has one 1280 × 1024 screen.
  struct Case {
    const char* name;
    std::optional<tavo_shell::Size> stored;
    tavo_shell::Size expected;
  };
  const Case cases[] = {
      {"nothing remembered: the whole display", std::nullopt, {1280, 1024}},
      {"a remembered size", tavo_shell::Size{1000, 700}, {1000, 700}},
      {"below the minimum", tavo_shell::Size{700, 500}, {940, 600}},
      {"beyond the display", tavo_shell::Size{5000, 3000}, {1280, 1024}},
  };
  for (const auto& c : cases) {
    const Placed placed = open_once(
        [&](const std::string& key) { return c.stored ? one_size(key, c.stored->width, c.stored->height) : "{}"; },
        std::nullopt, c.expected);
    EXPECT_EQ(placed.size, c.expected) << c.name;
  }
}

TEST(MainWindowPlacement, OpensOnTheDisplayItIsAskedForAtThatDisplaysSize) {
  const orchestrator::windows::DisplayIdentity other{"DP-2:1000x800@0,0", 1000, 800, 0, 0, 1};
  const Placed placed = open_once([&](const std::string&) { return one_size("DP-2:1000x800@0,0", 990, 780); }, other,
                                  tavo_shell::Size{990, 780});
  EXPECT_EQ(placed.size, (tavo_shell::Size{990, 780}));
}

TEST(MainWindowPlacement, TheLoopRunsOnWhileTheSizesFileIsRead) {
  int turns = 0;
  std::optional<int> turns_when_read;
  std::optional<tavo_shell::Size> size;
  run_with_geometry([&](tavo_shell::App& app, const std::filesystem::path& config) -> tavo_core::Result<void, std::string> {
    const std::string key = primary_key(app);
    // A file that takes a while to read: many other displays besides this one.
    std::string text = "{";
    for (int i = 0; i < 60000; ++i) text += "\"HDMI-" + std::to_string(i) + ":1920x1080@0,0\":{\"width\":1000,\"height\":700},";
    text += "\"" + key + "\":{\"width\":1000,\"height\":700}}";
    write_file(config / "window-sizes.json", text);
    if (auto opened = windows::open_main_at(app, surface::main::MainRoute{}, settings::Appearance::system, std::nullopt);
        !opened) {
      return opened;
    }
    // Every turn of the loop until the kept sizes are in the memory.
    const guint tick = g_timeout_add_full(
        G_PRIORITY_DEFAULT, 1,
        [](gpointer data) -> gboolean {
          return (*static_cast<std::function<bool()>*>(data))() ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
        },
        new std::function<bool()>([&, key] {
          ++turns;
          auto state = app.plugin<window_geometry::GeometryState>();
          if (state && state->memory().saved.count(key)) turns_when_read = turns;
          return !turns_when_read;
        }),
        [](gpointer data) { delete static_cast<std::function<bool()>*>(data); });
    poll([&] { return turns_when_read && app.size("main") == tavo_shell::Size{1000, 700}; },
         [&, tick] {
           if (!turns_when_read) g_source_remove(tick);
           size = app.size("main");
           app.destroy("main");
         });
    return {};
  });
  ASSERT_TRUE(turns_when_read) << "the kept sizes never came";
  // The read ran beside the loop, not on it.
  EXPECT_GE(*turns_when_read, 10);
  EXPECT_EQ(size, (tavo_shell::Size{1000, 700}));
}

TEST(DisplayIdentity, TheKeyNamesTheOutputItsLogicalSizeAndItsPlace) {
  struct Case {
    tavo_shell::MonitorInfo monitor;
    orchestrator::windows::DisplayIdentity identity;
  };
  const Case cases[] = {
      {{"DP-1", 1920, 1080, 0, 0, 1}, {"DP-1:1920x1080@0,0", 1920, 1080, 0, 0, 1}},
      // A 2560 × 1440 display at scale 1.25 is 2048 × 1152 logical pixels large.
      {{std::nullopt, 2560, 1440, 0, 0, 1.25}, {":2048x1152@0,0", 2048, 1152, 0, 0, 1.25}},
      {{"HDMI-1", 2731.2, 1535, 1920, -200, 2}, {"HDMI-1:1366x768@1920,-200", 1365.6, 767.5, 1920, -200, 2}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(orchestrator::windows::display_identity(c.monitor), c.identity) << c.identity.key;
  }
}

// The theme hint GTK leaves on the window's X11 frame, by the window's title.
std::string theme_variant(const std::string& title) {
  GList* windows = gtk_window_list_toplevels();
  std::string variant = "(none)";
  for (GList* it = windows; it; it = it->next) {
    GtkWindow* window = GTK_WINDOW(it->data);
    const char* t = gtk_window_get_title(window);
    GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
    if (!t || title != t || !gdk_window) continue;
    GdkAtom type = nullptr;
    gint format = 0, length = 0;
    guchar* data = nullptr;
    if (gdk_property_get(gdk_window, gdk_atom_intern_static_string("_GTK_THEME_VARIANT"),
                         gdk_atom_intern_static_string("UTF8_STRING"), 0, 64, FALSE, &type, &format, &length, &data)) {
      // A removed hint reads back as nothing at all.
      if (length > 0) variant = std::string(reinterpret_cast<char*>(data), length);
      g_free(data);
    }
  }
  g_list_free(windows);
  return variant;
}

TEST(WindowAppearance, TheThemeReachesEveryOpenWindowButTheMiniTimer) {
  tavo_testing::TempDir dir;
  std::map<std::string, std::string> dark;
  std::map<std::string, std::string> system;
  tavo_shell::Builder builder;
  builder.application("tavo-theme-test", "app.quabil.tavo-theme-test", "0.0.0")
      .assets(std::make_shared<PageAssets>())
      .website_data(dir.path() / "data", dir.path() / "cache")
      .setup([&](tavo_shell::App& app) -> tavo_core::Result<void, std::string> {
        for (const char* label : {"main", "panel", "nudge", "mini"}) {
          tavo_shell::WindowConfig config;
          config.label = label;
          config.title = label;
          if (auto made = app.create_window(config); !made) return made;
        }
        app.post([&] {
          orchestrator::windows::apply_window_settings(app, settings::Appearance::dark);
          for (const char* label : {"main", "panel", "nudge", "mini"}) dark[label] = theme_variant(label);
          orchestrator::windows::apply_window_settings(app, settings::Appearance::system);
          for (const char* label : {"main", "panel"}) system[label] = theme_variant(label);
          for (const char* label : {"main", "panel", "nudge", "mini"}) app.destroy(label);
        });
        return {};
      });
  auto code = builder.run(tavo_shell::StartInfo{{"/bin/theme-test"}, "/"});
  ASSERT_TRUE(code) << code.error();
  EXPECT_EQ(dark["main"], "dark");
  EXPECT_EQ(dark["panel"], "dark");
  EXPECT_EQ(dark["nudge"], "dark");
  EXPECT_NE(dark["mini"], "dark");
  EXPECT_EQ(system["main"], "(none)") << "system follows the desktop";
  EXPECT_EQ(system["panel"], "(none)");
}

}  // namespace
}  // namespace tavo_app::testing
