#include "windows/windows.hpp"

namespace tavo_app::windows {

namespace {

constexpr const char* kIndexPage = "index.html";
constexpr const char* kTestPage = "test/index.html";

}  // namespace

Windows::Windows(Options options) : main_(options.test_pages ? kTestPage : kIndexPage) {
  if (options.test_pages) mini_.emplace(kTestPage);
}

tavo_core::Result<std::shared_ptr<Windows>, std::string> Windows::create(tavo_shell::App& app, Options options) {
  std::shared_ptr<Windows> windows(new Windows(options));
  if (auto made = windows->main_.create(app); !made) return tavo_core::err(made.error());
  if (windows->mini_) {
    if (auto made = windows->mini_->create(app); !made) return tavo_core::err(made.error());
  }
  return windows;
}

void Windows::on_window_event(tavo_shell::App& app, tavo_shell::WindowEvent& event) {
  if (event.label == MainWindow::kLabel) {
    main_.on_event(app, event);
  } else if (mini_ && event.label == MiniWindow::kLabel) {
    mini_->on_event(app, event);
  }
}

}  // namespace tavo_app::windows
