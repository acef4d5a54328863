#include "startup/windows.hpp"

#include "main/main_window.hpp"

namespace tavo_app::windows {

namespace {

constexpr const char* kTestPage = "test/index.html";

}  // namespace

Windows::Windows(Options options) {
  if (options.test_pages) mini_.emplace(kTestPage);
}

tavo_core::Result<std::shared_ptr<Windows>, std::string> Windows::create(tavo_shell::App& app, Options options) {
  std::shared_ptr<Windows> windows(new Windows(options));
  if (auto made = open_main_at(app, surface::main::MainRoute{}, options.appearance); !made) {
    return tavo_core::err(made.error());
  }
  if (windows->mini_) {
    if (auto made = windows->mini_->create(app); !made) return tavo_core::err(made.error());
  }
  if (options.tray.shell && options.tray.runtime) windows->tray_ = ProgramTray::start(std::move(options.tray));
  return windows;
}

void Windows::on_window_event(tavo_shell::App& app, tavo_shell::WindowEvent& event) {
  if (mini_ && event.label == MiniWindow::kLabel) mini_->on_event(app, event);
}

void Windows::teardown_tray() {
  if (tray_) tray_->teardown();
}

}  // namespace tavo_app::windows
