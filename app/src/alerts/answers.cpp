#include "tavo_app/alerts/answers.hpp"

#include <utility>

#include "tavo_app/ipc/diagnostic.hpp"
#include "tavo_app/alerts/channel.hpp"
#include "tavo_app/orchestrator/timers.hpp"
#include "tavo_app/state/app_state.hpp"
#include "tavo_app/state/windows_part.hpp"
#include "tavo_core/log.hpp"
#include "zarvo_graph/action_worker.hpp"

namespace tavo_app::orchestrator::alerts {

void on_recovery_answer(const state::AppState& state, const std::string& prompt_id, ipc::RecoveryChoice choice) {
  tavo_core::log::info(kLogTarget, "recovery prompt {}: {}", prompt_id, diagnostic(choice));
  if (auto resolved = timers::apply_recovery_choice(state, prompt_id, choice); !resolved)
    tavo_core::log::warn(kLogTarget, "resolve recovery: {}", resolved.error());
}

void on_idle_recovery_answer(const state::AppState& state, const std::string& prompt_id,
                             ipc::IdleRecoveryChoice choice) {
  tavo_core::log::info(kLogTarget, "idle prompt {}: {}", prompt_id, diagnostic(choice));
  if (auto resolved = timers::apply_idle_recovery_choice(state, prompt_id, choice); !resolved)
    tavo_core::log::warn(kLogTarget, "resolve idle recovery: {}", resolved.error());
}

void on_message_closed(const state::AppState& state, bool clears_last_error) {
  if (!clears_last_error) return;
  state.lock_windows()->last_error.reset();
  state.request_snapshot(false);
}

void on_consent_answer(zarvo_graph::action_worker::PendingConfirmation confirmation, QuestionChoice choice) {
  confirmation.answer(choice == QuestionChoice::allow);
}

}  // namespace tavo_app::orchestrator::alerts
