#include "tavo_app/commands/timers.hpp"

#include <cmath>
#include <limits>
#include <utility>

#include "commands/wrappers.hpp"
#include "tavo_app/commands/registry.hpp"
#include "tavo_app/ipc/enums.hpp"
#include "tavo_app/state/app_state.hpp"
#include "tavo_app/json/instant_text.hpp"
#include "tavo_core/number_text.hpp"
#include "tavo_core/unicode.hpp"
#include "tavo_reports/locale_fmt.hpp"

namespace tavo_app::commands::timers {

namespace ot = orchestrator::timers;

CommandResult<std::string> start_timer(const state::AppState& state, const StartTimerRequest& request) {
  ot::TimerStartParams params{request.project_id, request.description, std::nullopt, request.mode,
                              request.backdate_to_untracked, true, request.source};
  auto started = ot::start_timer(state, std::move(params));
  if (!started && (request.source == StartSource::tray || request.source == StartSource::deepLink ||
                   request.source == StartSource::cli)) {
    // These starts have no panel to show the rejected call.
    ot::report_timer_error(state, "timer.error.startFailed", started.error());
  }
  return started;
}

CommandResult<void> stop_timer(const state::AppState& state, const std::string& entry_id) {
  return ot::stop_timer_at(state, entry_id, std::nullopt);
}

CommandResult<void> stop_timer_at(const state::AppState& state, const std::string& entry_id,
                                  tavo_core::Instant end_time) {
  return ot::stop_timer_at(state, entry_id, end_time);
}

CommandResult<void> stop_all_timers(const state::AppState& state) { return ot::stop_all(state); }

CommandResult<void> update_running_entry(const state::AppState& state, const std::string& entry_id,
                                         const tavo_storage::RunningEntryUpdate& input) {
  return ot::update_running_entry(state, entry_id, input);
}

CommandResult<void> resolve_recovery(const state::AppState& state, const std::string& prompt_id,
                                     ot::RecoveryChoice choice) {
  return ot::apply_recovery_choice(state, prompt_id, choice);
}

CommandResult<void> resolve_idle_recovery(const state::AppState& state, const std::string& prompt_id,
                                          ot::IdleRecoveryChoice choice) {
  return ot::apply_idle_recovery_choice(state, prompt_id, choice);
}

namespace {

constexpr auto kStartTimer = wrap::command(wrap::answer<std::string>, wrap::state,
                                           wrap::arg<StartTimerRequest>("request"));
Outcome body_start_timer(const CommandEnv& env, const InvokeCall& call) {
  TAVO_ASSIGN_OR_RETURN(auto args, wrap::decode(env, call, kStartTimer));
  auto& [state, request] = args;
  return kStartTimer.reply(start_timer(*state, request));
}

constexpr auto kStopTimer = wrap::command(wrap::answer<void>, wrap::state, wrap::arg<std::string>("entryId"));
Outcome body_stop_timer(const CommandEnv& env, const InvokeCall& call) {
  TAVO_ASSIGN_OR_RETURN(auto args, wrap::decode(env, call, kStopTimer));
  auto& [state, entry_id] = args;
  return kStopTimer.reply(stop_timer(*state, entry_id));
}

constexpr auto kStopTimerAt = wrap::command(wrap::answer<void>, wrap::state, wrap::arg<std::string>("entryId"),
                                            wrap::arg<tavo_core::Instant>("endTime"));
Outcome body_stop_timer_at(const CommandEnv& env, const InvokeCall& call) {
  TAVO_ASSIGN_OR_RETURN(auto args, wrap::decode(env, call, kStopTimerAt));
  auto& [state, entry_id, end_time] = args;
  return kStopTimerAt.reply(stop_timer_at(*state, entry_id, end_time));
}

constexpr auto kStopAllTimers = wrap::command(wrap::answer<void>, wrap::state);
Outcome body_stop_all_timers(const CommandEnv& env, const InvokeCall& call) {
  TAVO_ASSIGN_OR_RETURN(auto args, wrap::decode(env, call, kStopAllTimers));
  return kStopAllTimers.reply(stop_all_timers(*std::get<0>(args)));
}

constexpr auto kUpdateRunningEntry = wrap::command(wrap::answer<void>, wrap::state, wrap::arg<std::string>("entryId"),
                                                   wrap::arg<ipc::RunningEntryUpdate>("input"));
Outcome body_update_running_entry(const CommandEnv& env, const InvokeCall& call) {
  TAVO_ASSIGN_OR_RETURN(auto args, wrap::decode(env, call, kUpdateRunningEntry));
  auto& [state, entry_id, input] = args;
  return kUpdateRunningEntry.reply(update_running_entry(*state, entry_id, input));
}

constexpr auto kResolveRecovery = wrap::command(wrap::answer<void>, wrap::state, wrap::arg<std::string>("promptId"),
                                                wrap::arg<ipc::RecoveryChoice>("choice"));
Outcome body_resolve_recovery(const CommandEnv& env, const InvokeCall& call) {
  TAVO_ASSIGN_OR_RETURN(auto args, wrap::decode(env, call, kResolveRecovery));
  auto& [state, prompt_id, choice] = args;
  return kResolveRecovery.reply(resolve_recovery(*state, prompt_id, choice));
}

constexpr auto kResolveIdleRecovery = wrap::command(wrap::answer<void>, wrap::state, wrap::arg<std::string>("promptId"),
                                                    wrap::arg<ipc::IdleRecoveryChoice>("choice"));
Outcome body_resolve_idle_recovery(const CommandEnv& env, const InvokeCall& call) {
  TAVO_ASSIGN_OR_RETURN(auto args, wrap::decode(env, call, kResolveIdleRecovery));
  auto& [state, prompt_id, choice] = args;
  return kResolveIdleRecovery.reply(resolve_idle_recovery(*state, prompt_id, choice));
}

using enum Executor;

// The timer commands and the answers to the recovery prompts.
constexpr CommandRow kRows[] = {
    {"resolve_idle_recovery", blocking, kPanel, kResolveIdleRecovery.signature(), body_resolve_idle_recovery},
    {"resolve_recovery", blocking, kPanel, kResolveRecovery.signature(), body_resolve_recovery},
    {"start_timer", blocking, kMain | kMini | kPanel, kStartTimer.signature(), body_start_timer},
    {"stop_all_timers", blocking, kMain | kPanel, kStopAllTimers.signature(), body_stop_all_timers},
    {"stop_timer", blocking, kMain | kMini | kPanel, kStopTimer.signature(), body_stop_timer},
    {"stop_timer_at", blocking, kMain | kPanel, kStopTimerAt.signature(), body_stop_timer_at},
    {"update_running_entry", blocking, kMain | kPanel, kUpdateRunningEntry.signature(), body_update_running_entry},
};

}  // namespace

std::span<const CommandRow> rows() { return kRows; }

OnboardingSetupFailure onboarding_create_failed_message(const state::AppState& state, std::string failure) {
  return OnboardingSetupFailure{false, std::nullopt,
                                state.translate_with_args("onboarding.error.create_failed", {std::move(failure)})};
}

std::string timer_running_label(const state::AppState& state, const std::optional<std::string>& name) {
  if (name) return state.translate_with_args("main.palette.suite.timerRunning", {*name});
  return state.translate_with_args("main.palette.suite.timerRunningUnnamed");
}

LinkTimeRange format_link_time_range(const tavo_core::calc::calendar::LocalDateTime& start,
                                     const tavo_core::calc::calendar::LocalDateTime& end,
                                     const tavo_core::locale::Locale& locale) {
  namespace lf = tavo_reports::locale_fmt;
  LinkTimeRange range{lf::format_date(start, locale), {}};
  if (end.date == start.date) {
    range.end = lf::format_time(lf::resolve_locale(locale.tag), end, locale.uses_24_hour_clock);
  } else {
    range.end = lf::format_date(end, locale);
  }
  return range;
}

std::optional<tavo_core::Instant> parse_link_time(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  const std::string trimmed(tavo_core::unicode::trim(*text));
  if (trimmed.empty()) return std::nullopt;
  if (auto instant = state::parse_state_instant(trimmed)) return instant;
  const auto seconds = tavo_core::parse_decimal(trimmed);
  if (!seconds) return std::nullopt;
  const double millis = *seconds * 1000.0;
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
