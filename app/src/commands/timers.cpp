#include "tavo_app/commands/timers.hpp"

#include <cmath>
#include <limits>
#include <utility>

#include "tavo_app/state/app_state.hpp"
#include "tavo_app/state/instant_text.hpp"
#include "tavo_core/number_text.hpp"
#include "tavo_core/unicode.hpp"
#include "tavo_reports/locale_fmt.hpp"

namespace tavo_app::commands::timers {

namespace ot = orchestrator::timers;

namespace {

// The closure's own result, or the join error's text when the closure did not complete.
template <class T>
auto passing_on(Done<T> done) {
  return [done = std::move(done)](runtime::JoinResult<CommandResult<T>> result) {
    if (!result) return done(tavo_core::err(result.error().message()));
    done(std::move(*result));
  };
}

}  // namespace

void start_timer(runtime::Runtime& runtime, std::shared_ptr<state::AppState> state, StartTimerRequest request,
                 Done<std::string> done) {
  runtime.spawn_blocking_then(
      [state = std::move(state), request = std::move(request)]() -> CommandResult<std::string> {
        ot::TimerStartParams params{request.project_id, request.description, std::nullopt, request.mode,
                                    request.backdate_to_untracked, true, request.source};
        auto started = ot::start_timer(*state, std::move(params));
        if (!started && (request.source == StartSource::tray || request.source == StartSource::deepLink ||
                         request.source == StartSource::cli)) {
          // These starts have no panel to show the rejected call.
          ot::report_timer_error(*state, "timer.error.startFailed", started.error());
        }
        return started;
      },
      passing_on(std::move(done)));
}

void stop_timer(runtime::Runtime& runtime, std::shared_ptr<state::AppState> state, std::string entry_id,
                Done<void> done) {
  runtime.spawn_blocking_then(
      [state = std::move(state), id = std::move(entry_id)]() { return ot::stop_timer_at(*state, id, std::nullopt); },
      passing_on(std::move(done)));
}

void stop_timer_at(runtime::Runtime& runtime, std::shared_ptr<state::AppState> state, std::string entry_id,
                   tavo_core::Instant end_time, Done<void> done) {
  runtime.spawn_blocking_then(
      [state = std::move(state), id = std::move(entry_id), end_time]() { return ot::stop_timer_at(*state, id, end_time); },
      passing_on(std::move(done)));
}

void stop_all_timers(runtime::Runtime& runtime, std::shared_ptr<state::AppState> state, Done<void> done) {
  runtime.spawn_blocking_then([state = std::move(state)]() { return ot::stop_all(*state); },
                              passing_on(std::move(done)));
}

void update_running_entry(runtime::Runtime& runtime, std::shared_ptr<state::AppState> state, std::string entry_id,
                          tavo_storage::RunningEntryUpdate input, Done<void> done) {
  runtime.spawn_blocking_then(
      [state = std::move(state), id = std::move(entry_id), input = std::move(input)]() {
        return ot::update_running_entry(*state, id, input);
      },
      passing_on(std::move(done)));
}

void nudge_act(runtime::Runtime& runtime, std::shared_ptr<state::AppState> state,
               std::shared_ptr<orchestrator::nudge::NudgeActionHandler> handler, std::string nudge_id,
               orchestrator::nudge::NudgeAction action, Done<void> done) {
  runtime.spawn_blocking_then(
      [state = std::move(state), handler = std::move(handler), id = std::move(nudge_id), action]() -> CommandResult<void> {
        handler->apply_nudge_action(*state, id, action);
        return {};
      },
      passing_on(std::move(done)));
}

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
