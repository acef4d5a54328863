// The panel dispatch in the real shell: window effects dispatched on the main thread and on
// another thread run on the main thread, in the order of the effects, while the page's
// visibility reaches the host on the dispatching thread. Needs a display; CTest runs it under
// xvfb-run.

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tavo_app/ipc/diagnostic.hpp"
#include "tavo_app/runtime/runtime.hpp"
#include "tavo_app/shell/shell_control.hpp"
#include "tavo_app/panel/dispatch.hpp"
#include "tavo_shell/builder.hpp"
#include "tavo_testing/temp_dir.hpp"

namespace tavo_app::testing {
namespace {

namespace panel = surface::panel;

class PageAssets final : public tavo_shell::AssetProvider {
 public:
  std::optional<tavo_shell::Asset> get(std::string_view path) const override {
    if (path != "index.html") return std::nullopt;
    return tavo_shell::Asset{"<!doctype html><title>panel</title><body>panel</body>", "text/html",
                             std::string("default-src 'self'")};
  }
};

class MainThreadShell final : public shell::ShellControl {
 public:
  explicit MainThreadShell(tavo_shell::MainThreadPtr main) : main_(std::move(main)) {}
  std::shared_ptr<state::AppState> registered_state() const override { return nullptr; }
  std::shared_ptr<surface::Surface> surface() const override { return nullptr; }
  void request_exit(int code) override { (void)main_->request_exit(code); }
  tavo_core::Result<void, std::string> post_to_main(std::function<void(tavo_shell::App&)> work) override {
    return main_->post(std::move(work));
  }
  bool on_main_thread() const override { return main_->on_main_thread(); }

 private:
  tavo_shell::MainThreadPtr main_;
};

struct Calls {
  std::mutex mutex;
  std::vector<std::string> window;
  std::vector<std::string> views;
  void add(std::vector<std::string>& list, std::string call) {
    std::lock_guard lock(mutex);
    list.push_back(std::move(call));
  }
};

class RealPanelWindow final : public panel::PanelWindow {
 public:
  explicit RealPanelWindow(Calls& calls) : calls_(calls) {}
  void show(tavo_shell::App& app, std::uint64_t open_id, ipc::PanelOpenReason reason) override {
    if (!app.has_window("panel")) {
      tavo_shell::WindowConfig config;
      config.label = "panel";
      config.title = "panel";
      if (auto made = app.create_window(config); !made) calls_.add(calls_.window, "create failed: " + made.error());
    }
    app.show("panel");
    calls_.add(calls_.window, where(app) + "show " + std::to_string(open_id) + " " +
                                  std::string(tavo_app::diagnostic(reason)) +
                                  (app.is_visible("panel").value_or(false) ? " visible" : " not visible"));
  }
  void focus(tavo_shell::App& app) override {
    app.focus("panel");
    calls_.add(calls_.window, where(app) + "focus");
  }
  void hide(tavo_shell::App& app, std::uint64_t open_id, ipc::PanelHideReason reason) override {
    app.hide("panel");
    calls_.add(calls_.window, where(app) + "hide " + std::to_string(open_id) + " " +
                                  std::string(tavo_app::diagnostic(reason)) +
                                  (app.is_visible("panel").value_or(true) ? " visible" : " not visible"));
  }

 private:
  static std::string where(const tavo_shell::App& app) { return app.on_main_thread() ? "main: " : "elsewhere: "; }
  Calls& calls_;
};

class RecordingHost final : public panel::PanelHost {
 public:
  RecordingHost(Calls& calls, tavo_shell::MainThreadPtr main) : calls_(calls), main_(std::move(main)) {}
  void set_view_visible(bool visible) override {
    calls_.add(calls_.views, std::string(main_->on_main_thread() ? "main: " : "worker: ") + (visible ? "visible" : "hidden"));
  }
  bool own_window_focused(panel::Millis) override { return false; }

 private:
  Calls& calls_;
  tavo_shell::MainThreadPtr main_;
};

TEST(PanelDispatchInTheShell, WindowEffectsRunOnTheMainThreadInOrder) {
  tavo_testing::TempDir dir;
  Calls calls;
  runtime::Runtime runtime({1, 1});
  std::shared_ptr<MainThreadShell> shell;
  std::shared_ptr<panel::PanelDispatch> dispatch;
  std::thread worker;

  tavo_shell::Builder builder;
  builder.application("tavo-panel-dispatch-test", "app.quabil.tavo-panel-dispatch-test", "0.0.0")
      .assets(std::make_shared<PageAssets>())
      .website_data(dir.path() / "data", dir.path() / "cache")
      .setup([&](tavo_shell::App& app) -> tavo_core::Result<void, std::string> {
        auto main = app.main_thread();
        shell = std::make_shared<MainThreadShell>(main);
        dispatch = panel::PanelDispatch::create(
            ipc::PanelMode::popover,
            panel::shell_panel_effects(*shell, runtime, std::make_shared<RealPanelWindow>(calls),
                                       std::make_shared<RecordingHost>(calls, main)));
        app.post([&, main] {
          // A tray click as the tray hook sends it, on the main thread: nothing waits.
          dispatch->dispatch(panel::event::TrayDown{});
          dispatch->dispatch(panel::event::TrayUp{});
          worker = std::thread([&, main] {
            dispatch->dispatch(panel::event::Ensure{ipc::PanelOpenReason::nudge});
            dispatch->dispatch(panel::event::Esc{});
            // After the effects' work: end the loop.
            (void)main->post([](tavo_shell::App& app) {
              app.destroy("panel");
              app.request_exit(0);
            });
          });
        });
        return {};
      });
  auto code = builder.run(tavo_shell::StartInfo{{"/bin/panel-dispatch-test"}, "/"});
  if (worker.joinable()) worker.join();
  ASSERT_TRUE(code) << code.error();
  EXPECT_EQ(calls.window, (std::vector<std::string>{"main: show 1 Tray visible", "main: focus",
                                                    "main: hide 1 Esc not visible"}));
  EXPECT_EQ(calls.views, (std::vector<std::string>{"main: visible", "worker: hidden"}));
  EXPECT_FALSE(dispatch->state().visible);
}

}  // namespace
}  // namespace tavo_app::testing
