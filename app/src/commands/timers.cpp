#include "tavo_app/commands/timers.hpp"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <utility>

#include "tavo_app/state/app_state.hpp"
#include "tavo_app/state/instant_text.hpp"
#include "tavo_core/unicode.hpp"

namespace tavo_app::commands::timers {

namespace ot = orchestrator::timers;

namespace {

// The body's own result, or the join error's text when the closure did not complete.
template <class T>
CommandResult<T> joined(runtime::JoinResult<CommandResult<T>> result) {
  if (!result) return tavo_core::err(result.error().message());
  return std::move(*result);
}

CommandResult<void> joined_void(runtime::JoinResult<void> result) {
  if (!result) return tavo_core::err(result.error().message());
  return {};
}

}  // namespace

CommandResult<std::string> start_timer(runtime::Runtime& runtime, std::shared_ptr<state::AppState> state,
                                       StartTimerRequest request) {
  return joined(runtime.run_blocking([state = std::move(state), request = std::move(request)]() -> CommandResult<std::string> {
    ot::TimerStartParams params{request.project_id, request.description, std::nullopt, request.mode,
                                request.backdate_to_untracked, true, request.source};
    auto started = ot::start_timer(*state, std::move(params));
    if (!started && (request.source == StartSource::tray || request.source == StartSource::deepLink ||
                     request.source == StartSource::cli)) {
      // These starts have no panel to show the rejected call.
      ot::report_timer_error(*state, "timer.error.startFailed", started.error());
    }
    return started;
  }));
}

CommandResult<void> stop_timer(runtime::Runtime& runtime, std::shared_ptr<state::AppState> state, std::string entry_id) {
  return joined(runtime.run_blocking([state = std::move(state), id = std::move(entry_id)]() {
    return ot::stop_timer_at(*state, id, std::nullopt);
  }));
}

CommandResult<void> stop_timer_at(runtime::Runtime& runtime, std::shared_ptr<state::AppState> state,
                                  std::string entry_id, tavo_core::Instant end_time) {
  return joined(runtime.run_blocking([state = std::move(state), id = std::move(entry_id), end_time]() {
    return ot::stop_timer_at(*state, id, end_time);
  }));
}

CommandResult<void> stop_all_timers(runtime::Runtime& runtime, std::shared_ptr<state::AppState> state) {
  return joined(runtime.run_blocking([state = std::move(state)]() { return ot::stop_all(*state); }));
}

CommandResult<void> update_running_entry(runtime::Runtime& runtime, std::shared_ptr<state::AppState> state,
                                         std::string entry_id, tavo_storage::RunningEntryUpdate input) {
  return joined(runtime.run_blocking([state = std::move(state), id = std::move(entry_id), input = std::move(input)]() {
    return ot::update_running_entry(*state, id, input);
  }));
}

CommandResult<void> nudge_act(runtime::Runtime& runtime, std::shared_ptr<state::AppState> state,
                              std::shared_ptr<orchestrator::nudge::NudgeActionHandler> handler, std::string nudge_id,
                              orchestrator::nudge::NudgeAction action) {
  return joined_void(runtime.run_blocking(
      [state = std::move(state), handler = std::move(handler), id = std::move(nudge_id), action]() {
        handler->apply_nudge_action(*state, id, action);
      }));
}

OnboardingSetupFailure onboarding_create_failed_message(const state::AppState& state, std::string failure) {
  return OnboardingSetupFailure{false, std::nullopt,
                                state.translate_with_args("onboarding.error.create_failed", {std::move(failure)})};
}

std::string timer_running_label(const state::AppState& state, const std::optional<std::string>& name) {
  if (name) return state.translate_with_args("main.palette.suite.timerRunning", {*name});
  return state.translate_with_args("main.palette.suite.timerRunningUnnamed");
}

std::optional<tavo_core::Instant> parse_link_time(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  const std::string trimmed(tavo_core::unicode::trim(*text));
  if (trimmed.empty()) return std::nullopt;
  if (auto instant = state::parse_state_instant(trimmed)) return instant;
  // Decimal text only: strtod would also read hexadecimal floats.
  if (trimmed.find_first_of("xX") != std::string::npos) return std::nullopt;
  char* end = nullptr;
  const double seconds = std::strtod(trimmed.c_str(), &end);
  if (end != trimmed.c_str() + trimmed.size()) return std::nullopt;
  const double millis = seconds * 1000.0;
  std::int64_t whole = 0;
  if (std::isnan(millis)) {
    whole = 0;
  } else if (millis >= 9.223372036854775807e18) {
    whole = std::numeric_limits<std::int64_t>::max();
  } else if (millis <= -9.223372036854775808e18) {
    whole = std::numeric_limits<std::int64_t>::min();
  } else {
    whole = static_cast<std::int64_t>(millis);
  }
  return tavo_core::Instant::from_unix_millis(whole);
}

}  // namespace tavo_app::commands::timers
