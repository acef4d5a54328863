#pragma once
// The nudge engine: notices untracked work without a running timer (forgot to start), the
// end of the working day with untracked time left (end-of-day review) and the first wake of a
// working day (day start), and raises at most one pending nudge at a time for the windows to
// show. The worker "tavo-nudge" ticks every 60 s; the wake handling runs the day start. The
// store is read outside the prompts' lock, so every writer checks again under that lock right
// before it stores a nudge.
//
// Threads: the tick on its worker thread, the checks wherever the host runs them, the day
// start on the wake's thread; never the shell's main thread.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "tavo_app/ipc/snapshot.hpp"
#include "tavo_app/persisted/ai_session_record.hpp"
#include "tavo_app/settings/sections.hpp"
#include "tavo_core/calc/calendar.hpp"
#include "tavo_core/instant.hpp"

namespace tavo_app::state {
class AppState;
}

namespace tavo_app::orchestrator::nudge {

class NudgeHost;

inline constexpr std::string_view kLogTarget = "tavo_app::orchestrator::nudge";

using tavo_core::Instant;

// A fresh request: a random lower-case version-4 UUID as id, shown 15 s in the nudge window.
ipc::NudgeRequest new_nudge_request(ipc::NudgeKind kind, Instant untracked_start, Instant shown_at,
                                    std::optional<ipc::NudgeSuggestion> suggestion,
                                    std::optional<std::string> dominant_app_name,
                                    std::optional<ipc::ReviewSummary> review,
                                    std::optional<ipc::AISessionSummary> ai_session);

// Inside the work hours: always when they are switched off, else on a listed workday with
// start hour <= local hour < end hour.
bool in_work_hours(const tavo_app::settings::NudgeSettings& settings, const tavo_core::calc::calendar::Calendar& calendar,
                   Instant now);

// "2025-03-07 09:12:00.5 UTC": the date, the time with its fraction when there is one, "UTC".
std::string log_instant(Instant instant);

// One pass of the worker: the working-since mark, then the end-of-day or the forgot-to-start
// check handed to the host.
void nudge_tick(const std::shared_ptr<state::AppState>& state, NudgeHost& host);
// Marks a check as running and hands the forgot-to-start check to the host.
void spawn_forgot_to_start(const std::shared_ptr<state::AppState>& state, NudgeHost& host, Instant now,
                           Instant working_since);
// The checks; each clears the running mark as its last step, whatever it found.
void check_forgot_to_start(const state::AppState& state, Instant now, Instant working_since);
void check_end_of_day(const state::AppState& state, double idle_seconds, Instant now);
// After a wake: the first timer of the working day offered, at most once a local day.
void nudge_day_start(const state::AppState& state, NudgeHost& host);

// The project to suggest: the one learned for the application when it qualifies, else the
// most recent one when that qualifies, else none.
std::optional<ipc::NudgeSuggestion> suggest_project(const state::AppState& state,
                                                    const std::optional<std::string>& app_identifier);
// The suggestion of an active project with an active client; a nameless project is shown by
// the fallback name of the interface language.
std::optional<ipc::NudgeSuggestion> suggestion_for_project(const state::AppState& state, std::string_view project_id);

}  // namespace tavo_app::orchestrator::nudge
