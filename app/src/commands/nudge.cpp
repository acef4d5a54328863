#include "tavo_app/commands/nudge.hpp"

#include <string>

#include "commands/wrappers.hpp"
#include "tavo_app/commands/registry.hpp"
#include "tavo_app/state/app_state.hpp"

namespace tavo_app::commands::nudge {

tavo_core::Result<void, std::string> nudge_act(const state::AppState& state,
                                               orchestrator::nudge::NudgeActionHandler& handler,
                                               std::string_view nudge_id, orchestrator::nudge::NudgeAction action) {
  return handler.apply_nudge_action(state, nudge_id, action);
}

namespace {

bool has_nudge_actions(const CommandEnv& env) { return env.nudge_actions != nullptr; }

constexpr auto kNudgeAct = wrap::command(wrap::answer<void>, wrap::state, wrap::arg<std::string>("nudgeId"),
                                         wrap::arg<ipc::NudgeAction>("action"));
Outcome body_nudge_act(const CommandEnv& env, const InvokeCall& call) {
  TAVO_ASSIGN_OR_RETURN(auto args, wrap::decode(env, call, kNudgeAct));
  auto& [state, nudge_id, action] = args;
  return kNudgeAct.reply(nudge_act(*state, *env.nudge_actions, nudge_id, action));
}

constexpr CommandRow kRows[] = {
    {"nudge_act", Executor::blocking, kNudge | kPanel, kNudgeAct.signature(), body_nudge_act, has_nudge_actions},
};

}  // namespace

std::span<const CommandRow> rows() { return kRows; }

}  // namespace tavo_app::commands::nudge
