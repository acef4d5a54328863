#pragma once
// The handlers of the timer commands, plus the small texts other command bodies share and the
// reading and showing of link times.

#include <optional>
#include <string>
#include <string_view>

#include "tavo_app/ipc/inputs.hpp"
#include "tavo_app/orchestrator/timers.hpp"
#include "tavo_core/calc/calendar.hpp"
#include "tavo_core/instant.hpp"
#include "tavo_core/locale.hpp"
#include "tavo_core/result.hpp"
#include "tavo_storage/write_inputs.hpp"

namespace tavo_app::state {
class AppState;
}

namespace tavo_app::commands::timers {

using orchestrator::timers::StartMode;
using orchestrator::timers::StartSource;

template <class T>
using CommandResult = tavo_core::Result<T, std::string>;

// The decoded argument of start_timer.
using ipc::StartTimerRequest;

// The timer commands' handlers. The dispatcher runs them on the blocking pool (never on the
// GTK main thread), since they wait for the store's write locks; each gives its value or one
// failure text.

// Starts with the "working on" fallback label; a failed start from the tray, a deep link or
// the command line is also reported as "timer.error.startFailed".
CommandResult<std::string> start_timer(const state::AppState& state, const StartTimerRequest& request);
CommandResult<void> stop_timer(const state::AppState& state, const std::string& entry_id);
CommandResult<void> stop_timer_at(const state::AppState& state, const std::string& entry_id,
                                  tavo_core::Instant end_time);
CommandResult<void> stop_all_timers(const state::AppState& state);
CommandResult<void> update_running_entry(const state::AppState& state, const std::string& entry_id,
                                         const tavo_storage::RunningEntryUpdate& input);

// The user's answer to the timer recovery and the idle recovery prompt. An id that is not that
// of the pending prompt is success without effect; a failed entry is shown as the timer-error
// alert and the call still succeeds. Refused only while an update installs, for the choices
// that keep a timer running (the prompt then stays pending).
CommandResult<void> resolve_recovery(const state::AppState& state, const std::string& prompt_id,
                                     orchestrator::timers::RecoveryChoice choice);
CommandResult<void> resolve_idle_recovery(const state::AppState& state, const std::string& prompt_id,
                                          orchestrator::timers::IdleRecoveryChoice choice);

// The failed outcome of the onboarding set-up.
struct OnboardingSetupFailure {
  bool ok = false;
  std::optional<std::string> entry_id;
  std::string error;  // "onboarding.error.create_failed" filled with the failure text
};
OnboardingSetupFailure onboarding_create_failed_message(const state::AppState& state, std::string failure);

// "A timer is already running (%@). ..." with the name, or its unnamed form.
std::string timer_running_label(const state::AppState& state, const std::optional<std::string>& name);

// The two texts of a link's time range in the report locale: the start as date and time; the
// end as a time alone when it falls on the start's local date, else as date and time too.
struct LinkTimeRange {
  std::string start;
  std::string end;
};
LinkTimeRange format_link_time_range(const tavo_core::calc::calendar::LocalDateTime& start,
                                     const tavo_core::calc::calendar::LocalDateTime& end,
                                     const tavo_core::locale::Locale& locale);

// A link's time: RFC 3339 with an offset, or seconds since 1970 as a decimal number (cut to
// whole milliseconds, NaN as 0); nothing for anything else or out of range.
std::optional<tavo_core::Instant> parse_link_time(const std::optional<std::string>& text);

}  // namespace tavo_app::commands::timers
