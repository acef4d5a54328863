#pragma once
// The nudges as the program holds them: one host, the worker's tick and the wake's day start
// over it, and the answers behind the command `nudge_act`.
//
// Threads: as engine.hpp and answers.hpp; connect once on the main thread before the loop.

#include <memory>
#include <string_view>

#include "tavo_app/small_windows/nudge/action_handler.hpp"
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
namespace tavo_app::orchestrator {
struct StartParts;
}

namespace tavo_app::orchestrator::nudge {

class NudgeHost;
class ShellNudgeHost;

class Nudges final : public NudgeActionHandler {
 public:
  explicit Nudges(std::shared_ptr<NudgeHost> host);
  // The program's: checks on the runtime's blocking pool and windows through the shell, once
  // connected.
  static std::shared_ptr<Nudges> program();
  // Gives the program's host its runtime and shell; nothing for another host.
  void connect(const std::shared_ptr<runtime::Runtime>& runtime, std::shared_ptr<shell::ShellControl> shell);

  void tick(const std::shared_ptr<state::AppState>& state);
  void day_start(const state::AppState& state);
  tavo_core::Result<void, std::string> apply_nudge_action(const state::AppState& state, std::string_view nudge_id,
                                                           NudgeAction action) override;

 private:
  std::shared_ptr<NudgeHost> host_;
  std::shared_ptr<ShellNudgeHost> shell_host_;  // the same host, when it is the program's
};

// Fills the start's nudge tick and wake follow-up with these nudges; they hold the state
// weakly and do nothing once it is gone.
void attach(StartParts& parts, const std::shared_ptr<Nudges>& nudges, const std::shared_ptr<state::AppState>& state);

}  // namespace tavo_app::orchestrator::nudge
