// The heartbeat of running entries, the recovery of timers left running after an unclean end
// or a sleep, the failure report, and the catch-up after an update install that failed.

#include <algorithm>
#include <cmath>
#include <utility>

#include "tavo_app/orchestrator/internal_area.hpp"
#include "tavo_app/orchestrator/webhooks.hpp"
#include "tavo_app/shell/app_handle.hpp"
#include "tavo_app/state/prompts_part.hpp"
#include "tavo_core/random_uuid.hpp"
#include "tavo_app/state/windows_part.hpp"
#include "tavo_app/text/translate.hpp"
#include "tavo_storage/store.hpp"
#include "timer_support.hpp"

namespace tavo_app::orchestrator::timers {

namespace {

std::string_view choice_name(RecoveryChoice choice) {
  switch (choice) {
    case RecoveryChoice::resume: return "Resume";
    case RecoveryChoice::stopAtHeartbeat: return "StopAtHeartbeat";
    case RecoveryChoice::discard: return "Discard";
  }
  return "Resume";
}

}  // namespace

void detail::publish_outcome(const state::AppState& state, const TimerOutcome& outcome) {
  dispatch_webhooks(state, outcome.changes);
  if (!outcome.failures.empty()) {
    const auto& first = outcome.failures.front();
    report_timer_error(state, first.key, first.message);
  }
  state.request_snapshot(true);
}

std::string new_prompt_id() { return tavo_core::random_uuid_text(); }

void report_timer_error(const state::AppState& state, std::string_view key, std::string_view argument) {
  const std::string text = state.translate_with_args(key, {std::string(argument)});
  tavo_core::log::error(kLogTarget, "{}: {}", key, argument);
  state.lock_windows()->last_error = text;
  state.request_snapshot(false);
  state.host().alerts->show_timer_error(state, key, argument);
}

void heartbeat_tick(const state::AppState& state) {
  auto gate = state.install_gate().lock();
  if (gate->heartbeat_frozen) return;
  const Instant now = state.clock().utc_now();
  auto running = state.store().running_entries();
  if (!running) return;
  for (const auto& entry : *running) {
    // A wall clock set back must not move a heartbeat before the one already written or
    // before the start: a recovery at that heartbeat would give the entry a negative length.
    if ((entry.start_time && now < *entry.start_time) || (entry.last_heartbeat && now < *entry.last_heartbeat)) {
      tavo_core::log::debug(kLogTarget, "heartbeat {}: the clock reads before the last checkpoint, kept", entry.id);
      continue;
    }
    // One write per entry, so one failure does not cost the others their heartbeat.
    if (auto written = state.store().record_heartbeat({entry.id}, now); !written) {
      tavo_core::log::warn(kLogTarget, "heartbeat {}: {}", entry.id, written.error().message());
    }
  }
}

void scan_running_at_start(const state::AppState& state) {
  const Instant now = state.clock().utc_now();
  auto scan = state.store().running_entries_by_heartbeat(now);
  if (!scan) {
    tavo_core::log::error(kLogTarget, "running-timer scan failed: {}", scan.error().message());
    return;
  }
  tavo_core::log::info(kLogTarget, "running timers at start: {} healthy, {} orphaned", scan->fresh.size(),
                       scan->stale.size());
  auto orphans = std::move(scan->stale);
  auto outcome = apply_deferred_idle_recovery(state, now, orphans);
  register_orphans(state, orphans);
  if (outcome) detail::publish_outcome(state, *outcome);
}

bool register_orphans(const state::AppState& state, const std::vector<RecoveryOrphan>& orphans) {
  if (orphans.empty()) return false;
  const Instant now = state.clock().utc_now();
  auto batch = state.store().stop_orphans_at_heartbeat(orphans, now);
  std::string id = new_prompt_id();
  std::size_t merged_size = 0;
  {
    auto inner = state.lock_prompts();
    std::vector<RecoveryOrphan> merged;
    if (inner->recovery) merged = std::move(inner->recovery->orphans);
    inner->recovery.reset();
    for (const auto& orphan : batch.orphans) {
      const bool known = std::any_of(merged.begin(), merged.end(),
                                     [&](const RecoveryOrphan& o) { return o.entry_id == orphan.entry_id; });
      if (!known) merged.push_back(orphan);
    }
    merged_size = merged.size();
    inner->recovery = state::PendingRecovery{id, std::move(merged)};
  }
  tavo_core::log::warn(kLogTarget, "timer recovery needed: {} orphan(s), prompt {}", merged_size, id);
  detail::publish_outcome(state, batch.outcome);
  return true;
}

void recover_after_wake(const state::AppState& state, Instant at, double gap_seconds) {
  bool show_prompt = false;
  {
    auto gate = state.install_gate().lock();
    auto running = state.store().running_entries();
    if (!running) return;
    if (running->empty() || !(gap_seconds > 90.0)) return;
    std::vector<RecoveryOrphan> orphans;
    for (const auto& entry : *running) {
      if (entry.start_time) orphans.push_back(RecoveryOrphan{entry.id, *entry.start_time, entry.last_heartbeat});
    }
    const auto gap_millis = static_cast<std::int64_t>(std::llround(std::max(gap_seconds, 0.0) * 1000.0));
    const Instant gap_start = at.plus_nanos(-gap_millis * 1'000'000).value_or(at);
    for (auto& orphan : orphans) {
      // A heartbeat after the sleep's start would count the sleep; a timer started after the
      // sleep's start ends where it started.
      if (orphan.last_heartbeat) {
        orphan.last_heartbeat = std::max(orphan.start_time, std::min(*orphan.last_heartbeat, gap_start));
      }
    }
    tavo_core::log::info(kLogTarget, "woke after {:.0f} s with {} running timer(s) → recovery", gap_seconds,
                         orphans.size());
    if (gate->installing) {
      for (const auto& orphan : orphans) {
        const Instant checkpoint = orphan.last_heartbeat.value_or(orphan.start_time);
        if (auto written = state.store().record_heartbeat({orphan.entry_id}, checkpoint); !written) {
          tavo_core::log::warn(kLogTarget, "sleep recovery checkpoint {}: {}", orphan.entry_id,
                               written.error().message());
        }
      }
      gate->heartbeat_frozen = true;
      return;
    }
    show_prompt = register_orphans(state, orphans);
  }
  if (show_prompt) show_pending_recovery_prompt(state);
}

void show_pending_recovery_prompt(const state::AppState& state) {
  if (!state.host().app->surface()) return;
  const bool pending = state.lock_prompts()->recovery.has_value();
  if (pending) state.host().alerts->ask_timer_recovery(state);
}

TimerResult<void> apply_recovery_choice(const state::AppState& state, std::string_view prompt_id,
                                        RecoveryChoice choice) {
  return detail::answer_prompt(
      state, "recovery", prompt_id, choice == RecoveryChoice::resume,
      [&] { return detail::take_if_id(state.lock_prompts()->recovery, prompt_id); },
      [&](const state::PendingRecovery& prompt) {
        auto outcome = state.store().resolve_recovery(prompt.orphans, choice, state.clock().utc_now());
        tavo_core::log::info(kLogTarget, "recovery {} resolved: {} ({} running again)", prompt.id,
                             choice_name(choice), outcome.resumed.size());
        return outcome;
      });
}

void reload_after_restore(const state::AppState& state, const tavo_storage::RunningByHeartbeat& scan) {
  {
    auto inner = state.lock_prompts();
    inner->recovery.reset();
    inner->idle_recovery.reset();
    inner->nudge.reset();
    inner->untracked_since.reset();
  }
  clear_deferred_idle_recovery(state);
  if (auto made = ensure_internal_area(state); !made) {
    tavo_core::log::warn(kLogTarget, "creating the Intern area after restore failed: {}", made.error().message());
  }
  state.request_snapshot(true);
  register_orphans(state, scan.stale);
}

void resume_after_failed_update(const std::optional<InstallClaim>& claim, const state::AppState& state) {
  if (!claim) return;
  bool show_prompt = false;
  std::optional<TimerOutcome> outcome;
  {
    auto gate = state.install_gate().lock();
    const bool was_frozen = gate->heartbeat_frozen;
    gate->installing = false;
    gate->heartbeat_frozen = false;
    const Instant now = state.clock().utc_now();
    std::vector<RecoveryOrphan> orphans;
    if (was_frozen) {
      auto scan = state.store().running_entries_by_heartbeat(now);
      if (!scan) {
        tavo_core::log::warn(kLogTarget, "running-timer scan after failed update: {}", scan.error().message());
        return;
      }
      orphans = std::move(scan->stale);
    }
    outcome = apply_deferred_idle_recovery(state, now, orphans);
    show_prompt = register_orphans(state, orphans);
  }
  if (show_prompt) show_pending_recovery_prompt(state);
  if (outcome) {
    detail::publish_outcome(state, *outcome);
    state.host().alerts->ask_idle_recovery(state);
  }
}

}  // namespace tavo_app::orchestrator::timers
