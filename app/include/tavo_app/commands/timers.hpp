#pragma once
// The bodies of the timer commands: each runs its orchestration operation on the blocking pool
// and gives its value or one failure text (the task-join error's text when the closure threw),
// plus the small texts other command bodies share and the reading and showing of link times.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "tavo_app/ipc/inputs.hpp"
#include "tavo_app/orchestrator/nudge.hpp"
#include "tavo_app/orchestrator/timers.hpp"
#include "tavo_app/runtime/runtime.hpp"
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

// Where a command's outcome goes once its closure has finished on the blocking pool; called
// on the pool thread, never on the caller's.
template <class T>
using Done = std::function<void(CommandResult<T>)>;

// Each command moves its arguments into a closure for the blocking pool and returns at once,
// so an async thread never waits for the store.

// Starts with the "working on" fallback label; a failed start from the tray, a deep link or
// the command line is also reported as "timer.error.startFailed".
void start_timer(runtime::Runtime& runtime, std::shared_ptr<state::AppState> state, StartTimerRequest request,
                 Done<std::string> done);
void stop_timer(runtime::Runtime& runtime, std::shared_ptr<state::AppState> state, std::string entry_id,
                Done<void> done);
void stop_timer_at(runtime::Runtime& runtime, std::shared_ptr<state::AppState> state, std::string entry_id,
                   tavo_core::Instant end_time, Done<void> done);
void stop_all_timers(runtime::Runtime& runtime, std::shared_ptr<state::AppState> state, Done<void> done);
void update_running_entry(runtime::Runtime& runtime, std::shared_ptr<state::AppState> state, std::string entry_id,
                          tavo_storage::RunningEntryUpdate input, Done<void> done);
void nudge_act(runtime::Runtime& runtime, std::shared_ptr<state::AppState> state,
               std::shared_ptr<orchestrator::nudge::NudgeActionHandler> handler, std::string nudge_id,
               orchestrator::nudge::NudgeAction action, Done<void> done);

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
