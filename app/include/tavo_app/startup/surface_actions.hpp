#pragma once
// Surface actions: the timer commands, window openings and the quit that the tray menu, the
// nudge window and the launch arguments start without waiting for them. No page waits for an
// answer, so a failure is only logged, as "<label>: <error>" at warn level.
//
// Threads: every member may be called from any thread (the tray calls them on the main
// thread); each returns at once and its work runs on the runtime's blocking pool, since the
// bodies wait for the store's locks or for the main thread.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "tavo_app/ipc/inputs.hpp"
#include "tavo_app/small_windows/nudge/action_handler.hpp"
#include "tavo_core/result.hpp"

namespace tavo_app::runtime {
class Runtime;
}
namespace tavo_app::shell {
class ShellControl;
}
namespace tavo_app::state {
class AppState;
}

namespace tavo_app::surface {

inline constexpr std::string_view kActionsLogTarget = "tavo_app::surface";

using ActionOutcome = tavo_core::Result<void, std::string>;

// Runs the labelled action on the runtime and returns at once; a failure (or a body that
// throws or never runs) is logged with the label.
void spawn_action(runtime::Runtime& runtime, std::string label, std::function<ActionOutcome()> action);

class SurfaceActions {
 public:
  SurfaceActions(std::shared_ptr<shell::ShellControl> app, std::shared_ptr<runtime::Runtime> runtime);

  // "stop_timer", "stop_all_timers", "start_timer" and "nudge_act": the command bodies on the
  // registered application state ("Tavo is starting" before it is registered).
  void stop_timer(std::string entry_id) const;
  void stop_all_timers() const;
  void start_timer(ipc::StartTimerRequest request) const;
  void nudge_act(std::shared_ptr<orchestrator::nudge::NudgeActionHandler> handler, std::string nudge_id,
                 orchestrator::nudge::NudgeAction action) const;
  // "open_settings_window", "open_reports_window": the main window at the page, the panel
  // hidden first.
  void open_settings_window() const;
  void open_reports_window() const;
  // "quit_app": the quit request, as the command starts it.
  void quit_app() const;

 private:
  using StateBody = std::function<ActionOutcome(const state::AppState&)>;
  void spawn_with_state(std::string label, StateBody body) const;

  std::shared_ptr<shell::ShellControl> app_;
  std::shared_ptr<runtime::Runtime> runtime_;
};

}  // namespace tavo_app::surface
