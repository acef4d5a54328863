#pragma once
// What the surfaces keep for the life of the program (made by surface::setup), and the plugin
// "tavo-surface", their exit hook.
//
// Threads: everything here runs on the main thread (the set-up hook, the exit hook, window
// events).

#include <functional>
#include <memory>

#include "startup/presence.hpp"
#include "tavo_shell/plugin.hpp"

namespace tavo_app::windows {
class Windows;
class SmallWindowsHost;
}
namespace tavo_app::surface {
class SmallWindowsSlot;
}
namespace tavo_app::orchestrator::settings {
class SettingsEffects;
}
namespace tavo_app::orchestrator::nudge {
class NudgeActionHandler;
}
namespace tavo_app::surface {
class DesktopSurface;
}

namespace tavo_app::startup {

// What the surfaces keep for the life of the program.
struct Surfaces {
  SurfacePresence presence;
  std::shared_ptr<windows::Windows> windows;  // null until the set-up made them
  std::shared_ptr<surface::DesktopSurface> surface;  // null until the set-up made it
  // The mini timer and the nudge card, made by the set-up; their pages' commands reach them
  // through the slot, which the command table holds from the start.
  std::shared_ptr<windows::SmallWindowsHost> small_windows;
  std::shared_ptr<surface::SmallWindowsSlot> small_windows_slot;
  std::shared_ptr<orchestrator::settings::SettingsEffects> settings_effects;
  std::shared_ptr<orchestrator::nudge::NudgeActionHandler> nudge_actions;
  // The pill's press (true) and release, for the panel.
  std::function<void(bool down)> mini_pointer;
};

// The plugin "tavo-surface": at the loop's exit it runs the timed step "tray", waits for the
// window sizes' writes and runs the timed step "zarvo presence release". It is registered after "tavo-quit", so the services stop first.
class SurfacePlugin final : public tavo_shell::Plugin {
 public:
  explicit SurfacePlugin(std::shared_ptr<Surfaces> surfaces) : surfaces_(std::move(surfaces)) {}
  std::string_view name() const override { return "tavo-surface"; }
  void on_run_event(tavo_shell::App& app, tavo_shell::RunEvent& event) override;

 private:
  std::shared_ptr<Surfaces> surfaces_;
};

}  // namespace tavo_app::startup
