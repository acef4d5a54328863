#pragma once
// Every start and stop of a timer, the running entry's heartbeat, the recovery of timers left
// running (after a crash, a sleep, an idle period or an update install that did not go
// through), and the one report of a failed timer operation. Operations run synchronously on
// the caller's thread; failures come back as one text in the interface language.

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "tavo_app/orchestrator/install_gate.hpp"
#include "tavo_app/ipc/timer_enums.hpp"
#include "tavo_agents/host.hpp"
#include "tavo_core/instant.hpp"
#include "tavo_core/result.hpp"
#include "tavo_storage/timers.hpp"
#include "tavo_storage/write_inputs.hpp"

namespace tavo_app::state {
class AppState;
}

namespace tavo_app::orchestrator::timers {

inline constexpr std::string_view kLogTarget = "tavo_app::orchestrator::timers";

using tavo_core::Instant;
using tavo_storage::IdleRecoveryChoice;
using tavo_storage::RecoveryChoice;
using tavo_storage::RecoveryOrphan;
using tavo_storage::TimerOutcome;

template <class T>
using TimerResult = tavo_core::Result<T, std::string>;


struct TimerStartParams {
  std::string project_id;
  std::optional<std::string> description;
  std::optional<Instant> start_at;  // none: now
  StartMode mode = StartMode::replace;
  bool backdate_to_untracked = false;
  bool label_fallback = false;  // a blank description becomes the "working on" label
  StartSource source = StartSource::panel;
};

// Starting (one write transaction; then webhooks, state.json, transient fields, the panel and
// a snapshot). Refused while an update installs; a repeat of the same project and mode within
// 1.5 s returns the running entry it started. The running entry's id.
TimerResult<std::string> start_timer(const state::AppState& state, TimerStartParams params);
// The beginning of the untracked stretch of now's local day: the latest end of an entry that
// started today, else local midnight. A failed read of the day's entries is passed on, so a
// backdated start never lands at midnight because the store could not answer.
tavo_storage::StoreResult<Instant> local_day_range(const state::AppState& state, Instant now);
// The foreground application to associate with the started project, when learning is on.
std::optional<std::string> foreground_app_for_learning(const state::AppState& state);

// Stopping one entry now (no requested end) or at a requested end: an end more than 90 s
// ahead or not after the start is refused; an entry capped by a sleep during an install or a
// deferred idle recovery never stops later than that cap. A missing or stopped entry is
// success without effect.
TimerResult<void> stop_timer_at(const state::AppState& state, std::string_view entry_id,
                                std::optional<Instant> requested_end);
// Stops every running entry; the first failure text (the others are still stopped).
TimerResult<void> stop_all(const state::AppState& state);

// The stop of an AI agent session's entry at the end (now when none), kept within the entry's
// start and now and capped like every stop; then the entry read back with its project's name.
// None when the entry was not running, the stop failed or the entry cannot be read.
std::optional<tavo_agents::FinalizedEntry> finalize_agent_entry(const state::AppState& state, std::string_view entry_id,
                                                                std::optional<Instant> end);

// Changes description, project (an empty one counts as absent) or start of the running entry.
TimerResult<void> update_running_entry(const state::AppState& state, std::string_view entry_id,
                                       tavo_storage::RunningEntryUpdate update);

enum class StopRefusal { future, before_start };
// No requested end: now. Later than now + 90 s: future. Else the earlier of it and now, which
// must lie strictly after the start.
tavo_core::Result<Instant, StopRefusal> resolve_stop_instant(std::optional<Instant> start,
                                                             std::optional<Instant> requested_end, Instant now);

// Logs the failure, keeps its text as the last error, asks for a snapshot and shows it.
void report_timer_error(const state::AppState& state, std::string_view key, std::string_view argument);

// Heartbeat: the current time as last heartbeat of every running entry, unless the gate
// froze the heartbeats.
void heartbeat_tick(const state::AppState& state);
// At service start: entries silent for more than 90 s are ended at their checkpoint and
// registered for the recovery question; a deferred idle recovery is applied first.
void scan_running_at_start(const state::AppState& state);
// After a sleep of more than 90 s with timers running: every running timer is ended at the
// sleep's start (or its heartbeat, if earlier) and the user is asked; during an install only
// the checkpoints are written and the heartbeats frozen.
void recover_after_wake(const state::AppState& state, Instant at, double gap_seconds);
// Ends the orphans at their checkpoints and merges them into the pending prompt (a new id);
// false for an empty list.
bool register_orphans(const state::AppState& state, const std::vector<RecoveryOrphan>& orphans);
void show_pending_recovery_prompt(const state::AppState& state);
// Applies the answer to the pending prompt; a stale id is success without effect.
TimerResult<void> apply_recovery_choice(const state::AppState& state, std::string_view prompt_id,
                                        RecoveryChoice choice);
// After a backup restore: prompts, nudge and untracked time cleared, the internal area
// ensured, the restored store's orphans registered.
void reload_after_restore(const state::AppState& state, const tavo_storage::RunningByHeartbeat& scan);

// Idle: with detection on and the user idle for at least the limit, the running timers (not
// those of live agent sessions, not those changed meanwhile) are capped at the idle start and
// the user asked; during an install the capping is deferred into state.json.
void idle_tick(const state::AppState& state);
// Caps the entries of a deferred idle recovery that still run and takes them out of the
// orphans; the outcome when anything was ended.
std::optional<TimerOutcome> apply_deferred_idle_recovery(const state::AppState& state, Instant now,
                                                         std::vector<RecoveryOrphan>& orphans);
TimerOutcome install_idle_prompt(const state::AppState& state, tavo_storage::TimerBatch summary,
                                 std::size_t exempt_kept);
void clear_deferred_idle_recovery(const state::AppState& state);
TimerResult<void> apply_idle_recovery_choice(const state::AppState& state, std::string_view prompt_id,
                                             IdleRecoveryChoice choice);

// After an install that did not go through: the gate's flags cleared and the held-back
// recovery done in this instance. Nothing without a claim.
void resume_after_failed_update(const std::optional<InstallClaim>& claim, const state::AppState& state);

// A fresh lower-case hyphenated version-4 UUID.
std::string new_prompt_id();

}  // namespace tavo_app::orchestrator::timers
