#include "tavo_app/small_windows/nudge/nudges.hpp"

#include <utility>

#include "tavo_app/small_windows/nudge/answers.hpp"
#include "tavo_app/small_windows/nudge/engine.hpp"
#include "tavo_app/small_windows/nudge/host.hpp"
#include "tavo_app/orchestrator/start.hpp"
#include "tavo_app/state/app_state.hpp"

namespace tavo_app::orchestrator::nudge {

Nudges::Nudges(std::shared_ptr<NudgeHost> host) : host_(std::move(host)) {}

std::shared_ptr<Nudges> Nudges::program() {
  auto host = std::make_shared<ShellNudgeHost>();
  auto nudges = std::make_shared<Nudges>(host);
  nudges->shell_host_ = std::move(host);
  return nudges;
}

void Nudges::connect(const std::shared_ptr<runtime::Runtime>& runtime, std::shared_ptr<shell::ShellControl> shell) {
  if (shell_host_) shell_host_->connect(runtime, std::move(shell));
}

void Nudges::tick(const std::shared_ptr<state::AppState>& state) { nudge_tick(state, *host_); }

void Nudges::day_start(const state::AppState& state) { nudge_day_start(state, *host_); }

tavo_core::Result<void, std::string> Nudges::apply_nudge_action(const state::AppState& state, std::string_view nudge_id,
                                                                 NudgeAction action) {
  return answer_nudge(state, *host_, nudge_id, action);
}

void attach(StartParts& parts, const std::shared_ptr<Nudges>& nudges, const std::shared_ptr<state::AppState>& state) {
  const std::weak_ptr<state::AppState> weak = state;
  // The worker hands over the state it holds for the tick; the checks need their own share.
  parts.nudge_tick = [nudges, weak](const state::AppState&) {
    if (auto alive = weak.lock()) nudges->tick(alive);
  };
  parts.nudge_day_start = [nudges](const state::AppState& alive) { nudges->day_start(alive); };
}

}  // namespace tavo_app::orchestrator::nudge
