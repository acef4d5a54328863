#pragma once
// The application's windows made at start-up, and the one place where the shell's window
// events reach them (by label). Main thread only.

#include <memory>
#include <optional>

#include "tavo_app/settings/enums.hpp"
#include "tavo_core/result.hpp"
#include "tavo_shell/app.hpp"
#include "small_windows/mini/mini.hpp"
#include "startup/program_tray.hpp"

namespace tavo_app::windows {

class Windows {
 public:
  struct Options {
    // Under automation every window opens the end-to-end tests' page, and the mini timer
    // window is made as well.
    bool test_pages = false;
    settings::Appearance appearance = settings::Appearance::system;
    // The tray icon is made when both are given.
    ProgramTray::Deps tray;
  };

  // Opens the main window at today's page (and the mini timer under automation); the error of
  // the first one the shell could not make.
  static tavo_core::Result<std::shared_ptr<Windows>, std::string> create(tavo_shell::App& app, Options options);

  // Every window event of the shell.
  void on_window_event(tavo_shell::App& app, tavo_shell::WindowEvent& event);
  // The teardown step "tray" at the loop's exit.
  void teardown_tray();
  // The tray, when it was made.
  const std::shared_ptr<ProgramTray>& tray() const { return tray_; }

 private:
  explicit Windows(Options options);

  std::optional<MiniWindow> mini_;
  std::shared_ptr<ProgramTray> tray_;
};

}  // namespace tavo_app::windows
