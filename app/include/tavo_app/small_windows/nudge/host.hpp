#pragma once
// What the nudges reach outside the application state: somewhere to run a check off the
// worker's thread, and the windows (whether they exist, whether the user is busy in the
// panel, the day review in the main window, the panel as its fallback). The program's host
// runs checks on the runtime's blocking pool and asks the shell; tests drive their own.
//
// Threads: every operation may be called from any thread but the shell's main thread
// (open_day_review waits for the window work there).

#include <functional>
#include <memory>
#include <string>

#include "tavo_core/result.hpp"

namespace tavo_app::state {
class AppState;
}
namespace tavo_app::runtime {
class Runtime;
}
namespace tavo_app::shell {
class ShellControl;
}

namespace tavo_app::orchestrator::nudge {

class NudgeHost {
 public:
  virtual ~NudgeHost() = default;
  // Runs the task elsewhere, without waiting for it; false when it cannot be taken (the task
  // is then dropped unrun).
  virtual bool spawn(std::function<void()> task) = 0;
  // Whether the window surfaces are set up.
  virtual bool surfaces_exist(const state::AppState& state) const = 0;
  // The panel is visible and held open, or the user touched it less than 60 s ago.
  virtual bool panel_in_use(const state::AppState& state) const = 0;
  // Brings up the main window at the day review; the window's error.
  virtual tavo_core::Result<void, std::string> open_day_review(const state::AppState& state) = 0;
  // Shows the panel for a nudge.
  virtual void show_panel(const state::AppState& state) = 0;
};

// The program's host. Until connect gives it the runtime and the shell it takes no task and
// sees no windows.
class ShellNudgeHost final : public NudgeHost {
 public:
  ShellNudgeHost();
  ~ShellNudgeHost() override;
  // Once, before the event loop runs; a second call is ignored. The runtime is kept weakly.
  void connect(const std::shared_ptr<runtime::Runtime>& runtime, std::shared_ptr<shell::ShellControl> shell);

  bool spawn(std::function<void()> task) override;
  bool surfaces_exist(const state::AppState& state) const override;
  bool panel_in_use(const state::AppState& state) const override;
  tavo_core::Result<void, std::string> open_day_review(const state::AppState& state) override;
  void show_panel(const state::AppState& state) override;

 private:
  struct Link;
  std::unique_ptr<Link> link_;
};

}  // namespace tavo_app::orchestrator::nudge
