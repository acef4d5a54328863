// Idle recovery: capping the running timers at the moment the user went idle, the question
// that follows, and the capping put off during an update install.

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <utility>

#include "tavo_app/snapshot/lists.hpp"
#include "tavo_app/services/services.hpp"
#include "tavo_app/persisted/deferred_idle.hpp"
#include "tavo_app/state/prompts_part.hpp"
#include "tavo_app/state/runtime_part.hpp"
#include "tavo_app/state/settings_part.hpp"
#include "tavo_core/time.hpp"
#include "tavo_storage/store.hpp"
#include "timer_support.hpp"

namespace tavo_app::orchestrator::timers {

namespace {

std::string_view choice_name(IdleRecoveryChoice choice) {
  switch (choice) {
    case IdleRecoveryChoice::asBreak: return "AsBreak";
    case IdleRecoveryChoice::keep: return "Keep";
    case IdleRecoveryChoice::discardStop: return "DiscardStop";
  }
  return "AsBreak";
}

// now minus the idle seconds in whole microseconds, or now when that cannot be formed.
Instant idle_began(Instant now, double idle_seconds) {
  if (!std::isfinite(idle_seconds)) return now;
  const double micros = std::round(idle_seconds * 1e6);
  if (!(std::fabs(micros) < 9.2e18)) return now;
  return now.plus_micros(-static_cast<std::int64_t>(micros)).value_or(now);
}

}  // namespace

void idle_tick(const state::AppState& state) {
  std::uint32_t limit_seconds = 60;
  if (state.lock_prompts()->idle_recovery) return;
  {
    auto inner = state.lock_settings();
    if (!inner->settings.idle.detection_enabled) return;
    limit_seconds = static_cast<std::uint32_t>(std::max<std::int32_t>(inner->settings.idle.timeout_minutes, 1)) * 60;
  }
  auto running = state.store().running_entries();
  if (!running) return;
  const std::set<std::string> agents = services::agent_session_entry_ids(state.services());
  std::map<std::string, lists::RememberedCandidate> remembered;
  for (const auto& entry : *running) {
    if (agents.contains(entry.id) || !entry.start_time) continue;
    remembered.emplace(entry.id, lists::RememberedCandidate{entry.start_time, entry.updated_at});
  }
  if (remembered.empty()) return;
  const auto& idle_source = state.services().idle;
  const std::optional<double> idle_seconds = idle_source ? idle_source->idle_seconds() : std::nullopt;
  if (!idle_seconds || *idle_seconds < static_cast<double>(limit_seconds)) return;
  const Instant now1 = state.clock().utc_now();

  std::optional<TimerOutcome> outcome;
  {
    auto gate = state.install_gate().lock();
    if (state.lock_prompts()->idle_recovery) return;
    auto again = state.store().running_entries();
    if (!again) return;
    std::set<std::string> exempt = services::agent_session_entry_ids(state.services());
    lists::idle_exempt_ids(*again, remembered, exempt);
    std::vector<const tavo_core::TimeEntry*> targets;
    for (const auto& entry : *again) {
      if (!exempt.contains(entry.id)) targets.push_back(&entry);
    }
    if (targets.empty()) return;
    std::optional<Instant> earliest;
    for (const auto* target : targets) {
      if (target->start_time && (!earliest || *target->start_time < *earliest)) earliest = target->start_time;
    }
    if (!earliest) return;
    const Instant idle_start = std::min(now1, std::max(idle_began(now1, *idle_seconds), *earliest));

    if (gate->installing) {
      const bool stored = state.lock_runtime()->runtime.deferred_idle_recovery.has_value();
      if (!stored) {
        std::vector<std::string> ids;
        for (const auto* target : targets) ids.push_back(target->id);
        state.update_runtime([&](state::PersistedRuntime& runtime) {
          runtime.deferred_idle_recovery = state::DeferredIdleRecovery{idle_start, std::move(ids)};
        });
      }
      return;
    }
    const Instant now2 = state.clock().utc_now();
    auto summary = state.store().stop_other_running(*again, idle_start, exempt, now2);
    if (!summary) return;
    std::size_t kept = 0;
    for (const auto& entry : *again) kept += exempt.contains(entry.id) ? 1 : 0;
    outcome = install_idle_prompt(state, std::move(*summary), kept);
  }
  detail::publish_outcome(state, *outcome);
  state.host().alerts->ask_idle_recovery(state);
}

TimerOutcome install_idle_prompt(const state::AppState& state, tavo_storage::TimerBatch summary,
                                 std::size_t exempt_kept) {
  tavo_core::log::info(kLogTarget, "idle recovery: {} item(s) capped at {}, {} exempt kept", summary.items.size(),
                       tavo_core::format_rfc3339_utc(summary.at), exempt_kept);
  state.lock_prompts()->idle_recovery = state::PendingIdleRecovery{summary.id, std::move(summary.items), summary.at};
  return std::move(summary.outcome);
}

void clear_deferred_idle_recovery(const state::AppState& state) {
  if (!state.lock_runtime()->runtime.deferred_idle_recovery) return;
  state.update_runtime([](state::PersistedRuntime& runtime) { runtime.deferred_idle_recovery.reset(); });
}

std::optional<TimerOutcome> apply_deferred_idle_recovery(const state::AppState& state, Instant now,
                                                         std::vector<RecoveryOrphan>& orphans) {
  std::optional<state::DeferredIdleRecovery> deferred = state.lock_runtime()->runtime.deferred_idle_recovery;
  if (!deferred) return std::nullopt;
  const Instant cap = std::min(deferred->idle_start, now);
  auto running = state.store().running_entries();
  if (!running) {
    tavo_core::log::warn(kLogTarget, "idle recovery after update: {}", running.error().message());
    return std::nullopt;
  }
  std::vector<tavo_core::TimeEntry> selected;
  for (const auto& entry : *running) {
    if (!entry.start_time || !state::idle_start_for(*deferred, entry.id)) continue;
    const Instant bound = std::max(*entry.start_time, cap);
    // A heartbeat that stopped before the idle period is the stale-timer recovery's case.
    const bool stale_before = std::any_of(orphans.begin(), orphans.end(), [&](const RecoveryOrphan& o) {
      return o.entry_id == entry.id && o.last_heartbeat.value_or(o.start_time) < bound;
    });
    if (!stale_before) selected.push_back(entry);
  }
  std::erase_if(orphans, [&](const RecoveryOrphan& o) {
    return std::any_of(selected.begin(), selected.end(), [&](const tavo_core::TimeEntry& e) { return e.id == o.entry_id; });
  });
  auto summary = state.store().stop_other_running(selected, cap, {}, now);
  if (!summary || summary->outcome.failures.empty()) clear_deferred_idle_recovery(state);
  if (!summary) return std::nullopt;
  return install_idle_prompt(state, std::move(*summary), 0);
}

TimerResult<void> apply_idle_recovery_choice(const state::AppState& state, std::string_view prompt_id,
                                             IdleRecoveryChoice choice) {
  return detail::answer_prompt(
      state, "idle", prompt_id, choice != IdleRecoveryChoice::discardStop,
      [&] { return detail::take_if_id(state.lock_prompts()->idle_recovery, prompt_id); },
      [&](const state::PendingIdleRecovery& prompt) {
        auto outcome =
            state.store().resolve_idle_recovery(prompt.items, prompt.idle_start, choice, state.clock().utc_now());
        bool clear = false;
        {
          auto inner = state.lock_runtime();
          const auto& deferred = inner->runtime.deferred_idle_recovery;
          clear = deferred && outcome.failures.empty() &&
                  std::all_of(prompt.items.begin(), prompt.items.end(), [&](const tavo_storage::IdleRecoveryItem& item) {
                    return state::idle_start_for(*deferred, item.entry_id).has_value();
                  });
        }
        if (clear) clear_deferred_idle_recovery(state);
        tavo_core::log::info(kLogTarget, "idle {} resolved: {} ({} running)", prompt.id, choice_name(choice),
                             outcome.resumed.size());
        return outcome;
      });
}

}  // namespace tavo_app::orchestrator::timers
