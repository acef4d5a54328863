// A first start in the real toolkit: with no remembered size the main window opens over the
// whole display with the welcome, so the onboarding's panel stays closed while it shows and
// opens once it is closed. CTest runs it on a 1280 × 800 and a 1920 × 1080 screen; a picture of
// the screen is kept in TAVO_TEST_ARTIFACTS.

#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "main/main_window.hpp"
#include "screenshot.hpp"
#include "state_fixture.hpp"
#include "tavo_app/shell/shell_control.hpp"
#include "tavo_app/tray/background.hpp"
#include "tavo_app/windows/plugin.hpp"
#include "tavo_core/log.hpp"
#include "tavo_shell/builder.hpp"
#include "tavo_testing/temp_dir.hpp"

namespace tavo_app::testing {
namespace {

class WelcomePage final : public tavo_shell::AssetProvider {
 public:
  std::optional<tavo_shell::Asset> get(std::string_view path) const override {
    if (path != "index.html") return std::nullopt;
    return tavo_shell::Asset{"<!doctype html><title>Tavo</title><body style=\"background:#3B5BDB\">Welcome</body>",
                             "text/html", std::string("default-src 'self'")};
  }
};

// The shell as the opener sees it: the panel's surface records what it is asked.
class Shell final : public shell::ShellControl {
 public:
  std::shared_ptr<state::AppState> registered_state() const override { return nullptr; }
  std::shared_ptr<surface::Surface> surface() const override { return panel; }
  void request_exit(int) override {}
  std::shared_ptr<FakeSurface> panel = std::make_shared<FakeSurface>();
};

// Runs `check` every 50 ms on the main thread until it answers true or 10 s have passed, then
// `done` with the answer.
void wait_on_main(std::function<bool()> check, std::function<void(bool)> done) {
  struct Wait {
    std::function<bool()> check;
    std::function<void(bool)> done;
    std::chrono::steady_clock::time_point deadline;
  };
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, 50,
      [](gpointer data) -> gboolean {
        auto* w = static_cast<Wait*>(data);
        const bool met = w->check();
        if (!met && std::chrono::steady_clock::now() < w->deadline) return G_SOURCE_CONTINUE;
        w->done(met);
        return G_SOURCE_REMOVE;
      },
      new Wait{std::move(check), std::move(done), std::chrono::steady_clock::now() + std::chrono::seconds(10)},
      [](gpointer data) { delete static_cast<Wait*>(data); });
}

// Whether the screen shows something other than the bare server's black at the point.
bool drawn_at(int x, int y) {
  GdkPixbuf* pixel = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), x, y, 1, 1);
  if (!pixel) return false;
  const guchar* rgb = gdk_pixbuf_get_pixels(pixel);
  const bool drawn = rgb[0] != 0 || rgb[1] != 0 || rgb[2] != 0;
  g_object_unref(pixel);
  return drawn;
}

tavo_shell::Size whole(const tavo_shell::MonitorInfo& display) {
  return {static_cast<int>(display.width), static_cast<int>(display.height)};
}

TEST(FirstStart, TheOnboardingPanelStaysClosedWhileTheMainWindowShowsTheWelcome) {
  tavo_core::log::Capture log;
  tavo_testing::TempDir dir;
  const auto config = dir.path() / "config";
  std::filesystem::create_directories(config);  // no window-sizes file: a first start
  auto shell = std::make_shared<Shell>();
  std::optional<tavo_shell::MonitorInfo> display;
  std::optional<tavo_shell::Size> main_size;
  std::size_t events_while_shown = 99;
  bool logged = false;
  bool opened_once_closed = false;

  tavo_shell::Builder builder;
  builder.application("tavo-first-start-test", "app.quabil.tavo-first-start-test", "0.0.0")
      .assets(std::make_shared<WelcomePage>())
      .website_data(dir.path() / "data", dir.path() / "cache")
      .plugin(window_geometry::plugin("main", 940, 600, [config] { return std::optional(config); }, [] { return true; }))
      .setup([&](tavo_shell::App& app) -> tavo_core::Result<void, std::string> {
        display = app.primary_monitor();
        if (!display) return tavo_core::err(std::string("no display"));
        if (auto opened = windows::open_main_at(app, surface::main::MainRoute{}, settings::Appearance::light,
                                                std::nullopt);
            !opened) {
          return opened;
        }
        wait_on_main([&app, size = whole(*display)] {
                       return app.is_visible("main").value_or(false) && app.size("main") == size;
                     },
                     [&](bool) {
                       main_size = app.size("main");
                       // The opener's main-thread half, as the runtime's timer posts it.
                       surface::open_onboarding_panel(app, shell);
                       events_while_shown = shell->panel->events.size();
                       logged = log.contains(tavo_core::log::Level::info, "tavo_app::surface",
                                             "onboarding: the main window shows the welcome; the panel stays closed");
                       const int cx = static_cast<int>(display->x + display->width / 2);
                       const int cy = static_cast<int>(display->y + display->height / 2);
                       wait_on_main([cx, cy] { return drawn_at(cx, cy); }, [&](bool) {
                         screenshot("first-start-" + std::to_string(whole(*display).width) + "x" +
                                    std::to_string(whole(*display).height) + ".png");
                         // Closed before the opener runs: the panel holds the welcome instead.
                         app.hide("main");
                         surface::open_onboarding_panel(app, shell);
                         const auto& events = shell->panel->events;
                         opened_once_closed = events.size() == 1 &&
                                              events[0].kind == surface::PanelEvent::Kind::Ensure &&
                                              events[0].reason == surface::ShowReason::Onboarding;
                         app.request_exit(0);
                       });
                     });
        return {};
      });
  auto code = builder.run(tavo_shell::StartInfo{{"/bin/first-start-test"}, "/"});
  ASSERT_TRUE(code) << (code ? "" : code.error());
  ASSERT_TRUE(display && main_size);
  // The main window takes the whole display, so a panel opened at its corner would lie over it.
  EXPECT_EQ(*main_size, whole(*display));
  EXPECT_EQ(events_while_shown, 0u) << "the panel was opened over the main window";
  EXPECT_TRUE(logged);
  EXPECT_TRUE(opened_once_closed);
}

}  // namespace
}  // namespace tavo_app::testing
