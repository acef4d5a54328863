#pragma once
// The main window: its make-up and the shell side of its events. Main thread.

#include <string>

#include "tavo_core/result.hpp"
#include "tavo_shell/app.hpp"

namespace tavo_app::windows {

class MainWindow {
 public:
  static constexpr std::string_view kLabel = "main";

  // `page` is the asset path the window opens.
  explicit MainWindow(std::string page) : page_(std::move(page)) {}
  tavo_core::Result<void, std::string> create(tavo_shell::App& app) const;
  void on_event(tavo_shell::App& app, tavo_shell::WindowEvent& event);

 private:
  std::string page_;
};

}  // namespace tavo_app::windows
