#pragma once
// How the orchestration shows failures and asks the recovery questions: native dialogs or
// alerts queued for the panel page, as the alert delivery decides. Every operation returns at
// once; the answers come back through apply_recovery_choice and apply_idle_recovery_choice.

#include <string_view>

namespace tavo_app::state {
class AppState;
}

namespace tavo_app::orchestrator::alerts {

class Alerts {
 public:
  virtual ~Alerts() = default;
  // The failure text of the key filled with the argument, under "timer.error.title".
  virtual void show_timer_error(const state::AppState& state, std::string_view key, std::string_view argument) = 0;
  // Asks the pending recovery question, if any.
  virtual void ask_timer_recovery(const state::AppState& state) = 0;
  // Asks the pending idle-recovery question, if any.
  virtual void ask_idle_recovery(const state::AppState& state) = 0;
  // Removes the queued web-view alerts of the prompt.
  virtual void withdraw_queued(std::string_view prompt_id) = 0;
};

}  // namespace tavo_app::orchestrator::alerts
