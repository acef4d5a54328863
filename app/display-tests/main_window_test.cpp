// The main window in the real toolkit and engine: built at a route or brought forward, its
// native close refused while its page holds unsaved input, the flags cleared with the window,
// and the window dialogs attach to. Needs a display; CTest runs it under xvfb-run.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tavo_app/context/app_context.hpp"
#include "tavo_app/main/window_state.hpp"
#include "tavo_app/surface/dialog_parent.hpp"
#include "tavo_app/surface/dirty_flags.hpp"
#include "tavo_shell/builder.hpp"
#include "tavo_testing/temp_dir.hpp"
#include "main/main_window.hpp"

namespace tavo_app::testing {
namespace {

class PageAssets final : public tavo_shell::AssetProvider {
 public:
  std::optional<tavo_shell::Asset> get(std::string_view path) const override {
    if (path != "index.html") return std::nullopt;
    return tavo_shell::Asset{"<!doctype html><title>main</title><body>main</body>", "text/html",
                             std::string("default-src 'self'")};
  }
};

TEST(MainWindowInTheShell, OpensAtARouteGuardsItsCloseAndPicksTheDialogParent) {
  tavo_testing::TempDir dir;
  auto& flags = surface::dirty_flags();
  flags.main.exchange(false);
  flags.panel.exchange(false);

  struct Seen {
    bool exists_after_opening = false;
    bool kept_while_dirty = false;
    bool brought_forward_still_one = false;
    bool closed_when_clean = false;
    bool destroy_cleared_flags = false;
    std::string parent_visible;
    std::string parent_hidden;
    std::string parent_prefer_panel;
    std::optional<std::string> reopen_error;
  } seen;

  tavo_shell::Builder builder;
  builder.application("tavo-main-window-test", "app.quabil.tavo-main-window-test", "0.0.0")
      .assets(std::make_shared<PageAssets>())
      .website_data(dir.path() / "data", dir.path() / "cache")
      .on_window_event([](tavo_shell::App& app, tavo_shell::WindowEvent& event) {
        orchestrator::windows::close_main_requested(app, event);
      })
      .setup([&](tavo_shell::App& app) -> tavo_core::Result<void, std::string> {
        surface::main::MainRoute route;
        route.page = ipc::MainPage::einstellungen;
        route.pane = ipc::SettingsTab::backup;
        if (auto opened = windows::open_main_at(app, route, settings::Appearance::light); !opened) return opened;
        seen.exists_after_opening = app.has_window("main");
        app.post([&, route] {
          // Unsaved input keeps the window through a native close.
          flags.main.exchange(true);
          app.close("main");
          seen.kept_while_dirty = app.has_window("main");
          // Open again: the same window, brought forward.
          auto again = windows::open_main_at(app, route, settings::Appearance::light);
          seen.reopen_error = again ? std::string() : again.error();
          seen.brought_forward_still_one = app.window_labels() == std::vector<std::string>{"main"};
          seen.parent_visible = surface::dialog_parent_window(app, true);
          app.hide("main");
          seen.parent_hidden = surface::dialog_parent_window(app, false);
          app.show("main");
          tavo_shell::WindowConfig panel;
          panel.label = "panel";
          panel.title = "panel";
          (void)app.create_window(panel);
          seen.parent_prefer_panel = surface::dialog_parent_window(app, true);
          // Without it the window closes; the flags go with their windows.
          flags.main.exchange(false);
          app.close("main");
          seen.closed_when_clean = !app.has_window("main");
          flags.panel.exchange(true);
          // The last window: the loop ends after it.
          app.destroy("panel");
          seen.destroy_cleared_flags = !flags.panel.load() && !flags.main.load();
        });
        return {};
      });
  auto code = builder.run(tavo_shell::StartInfo{{"/bin/main-window-test"}, "/"});
  ASSERT_TRUE(code) << code.error();
  EXPECT_TRUE(seen.exists_after_opening);
  EXPECT_TRUE(seen.kept_while_dirty);
  EXPECT_EQ(seen.reopen_error, "");
  EXPECT_TRUE(seen.brought_forward_still_one);
  EXPECT_EQ(seen.parent_visible, "main") << "no panel: the visible main window";
  EXPECT_EQ(seen.parent_hidden, "") << "nothing visible: no parent";
  EXPECT_EQ(seen.parent_prefer_panel, "panel");
  EXPECT_TRUE(seen.closed_when_clean);
  EXPECT_TRUE(seen.destroy_cleared_flags);
}

}  // namespace
}  // namespace tavo_app::testing
