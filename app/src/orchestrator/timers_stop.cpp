// Stopping timers and changing the running entry.

#include <utility>

#include "tavo_app/orchestrator/timers.hpp"
#include "tavo_app/orchestrator/webhooks.hpp"
#include "tavo_app/state/app_state.hpp"
#include "tavo_app/persisted/deferred_idle.hpp"
#include "tavo_app/state/runtime_part.hpp"
#include "tavo_app/text/translate.hpp"
#include "tavo_core/log.hpp"
#include "tavo_storage/store.hpp"
#include "timer_support.hpp"

namespace tavo_app::orchestrator::timers {

namespace {

constexpr std::int64_t kAheadSeconds = 90;

}  // namespace

namespace detail {

Instant cap_stop_instant(const state::AppState& state, const GateFlags& gate, const tavo_core::TimeEntry& entry,
                         Instant stop) {
  std::optional<Instant> idle_start;
  {
    auto inner = state.lock_runtime();
    if (const auto& deferred = inner->runtime.deferred_idle_recovery) {
      idle_start = state::idle_start_for(*deferred, entry.id);
    }
  }
  if (!entry.start_time) return stop;
  if (gate.heartbeat_frozen) stop = std::min(stop, entry.last_heartbeat.value_or(*entry.start_time));
  if (idle_start) stop = std::min(stop, std::max(*entry.start_time, *idle_start));
  return stop;
}

}  // namespace detail

tavo_core::Result<Instant, StopRefusal> resolve_stop_instant(std::optional<Instant> start,
                                                             std::optional<Instant> requested_end, Instant now) {
  if (!requested_end) return now;
  const Instant latest = now.plus_seconds(kAheadSeconds).value_or(now);
  if (*requested_end > latest) return tavo_core::err(StopRefusal::future);
  const Instant stop = std::min(*requested_end, now);
  if (start && stop <= *start) return tavo_core::err(StopRefusal::before_start);
  return stop;
}

TimerResult<void> stop_timer_at(const state::AppState& state, std::string_view entry_id,
                                std::optional<Instant> requested_end) {
  std::vector<tavo_storage::ChangeRecord> changes;
  {
    auto gate = state.install_gate().lock();
    const std::string language = state.ui_language();
    auto entry = state.store().get_entry(entry_id);
    if (!entry) return tavo_core::err(text::localized_store_error(language, entry.error()));
    if (!*entry || !(*entry)->is_running) return {};
    const Instant now = state.clock().utc_now();
    auto resolved = resolve_stop_instant((*entry)->start_time, requested_end, now);
    if (!resolved) {
      return tavo_core::err(text::translate_with_args(
          language, resolved.error() == StopRefusal::future ? "timer.error.stopAtFuture" : "timer.error.stopAtBeforeStart"));
    }
    const Instant stop = detail::cap_stop_instant(state, *gate, **entry, *resolved);
    auto ended = state.store().end_entry(entry_id, stop, now);
    if (!ended) {
      return tavo_core::err(text::translate_with_args(language, tavo_storage::kSaveFailedKey,
                                                      {text::localized_store_error(language, ended.error())}));
    }
    changes = std::move(ended->changes);
  }
  dispatch_webhooks(state, changes);
  tavo_core::log::info(kLogTarget, "timer stopped {}", entry_id);
  state.request_snapshot(true);
  return {};
}

TimerResult<void> stop_all(const state::AppState& state) {
  auto running = state.store().running_entries();
  if (!running) return tavo_core::err(running.error().message());
  std::optional<std::string> first_failure;
  for (const auto& entry : *running) {
    auto stopped = stop_timer_at(state, entry.id, std::nullopt);
    if (!stopped && !first_failure) first_failure = stopped.error();
  }
  if (first_failure) return tavo_core::err(std::move(*first_failure));
  return {};
}

std::optional<tavo_agents::FinalizedEntry> finalize_agent_entry(const state::AppState& state, std::string_view entry_id,
                                                                std::optional<Instant> end) {
  std::vector<tavo_storage::ChangeRecord> changes;
  {
    auto gate = state.install_gate().lock();
    auto entry = state.store().get_entry(entry_id);
    if (!entry || !*entry || !(*entry)->is_running) return std::nullopt;
    // A session's end stamped in whole seconds can fall before the start its entry got when the
    // event was read: the entry then ends at its start rather than run on with no session.
    const Instant now = state.clock().utc_now();
    Instant stop = std::min(end.value_or(now), now);
    if ((*entry)->start_time) stop = std::max(stop, *(*entry)->start_time);
    stop = detail::cap_stop_instant(state, *gate, **entry, stop);
    auto ended = state.store().end_entry(entry_id, stop, now);
    if (!ended) return std::nullopt;
    changes = std::move(ended->changes);
  }
  dispatch_webhooks(state, changes);
  tavo_core::log::info(kLogTarget, "timer stopped {}", entry_id);
  state.request_snapshot(true);
  auto entry = state.store().get_entry(entry_id);
  if (!entry || !*entry || !(*entry)->start_time || !(*entry)->end_time) return std::nullopt;
  std::optional<std::string> project_name;
  if ((*entry)->project_id) {
    if (auto project = state.store().get_project(*(*entry)->project_id); project && *project) {
      project_name = (*project)->name;
    }
  }
  return tavo_agents::FinalizedEntry{(*entry)->id, (*entry)->project_id, (*entry)->client_id, std::move(project_name),
                                     *(*entry)->start_time, *(*entry)->end_time};
}

TimerResult<void> update_running_entry(const state::AppState& state, std::string_view entry_id,
                                       tavo_storage::RunningEntryUpdate update) {
  std::vector<tavo_storage::ChangeRecord> changes;
  {
    auto guard = acquire_entry_guard(state, entry_id);
    if (!guard) return tavo_core::err(std::move(guard).error());
    const std::string language = state.ui_language();
    if (update.project_id && update.project_id->empty()) update.project_id.reset();
    auto changed = state.store().update_running_entry(entry_id, update, state.clock().utc_now());
    if (!changed) return tavo_core::err(text::localized_store_error(language, changed.error()));
    changes = std::move(changed->changes);
  }
  dispatch_webhooks(state, changes);
  tavo_core::log::info(kLogTarget, "running timer edited {}", entry_id);
  state.request_snapshot(true);
  return {};
}

}  // namespace tavo_app::orchestrator::timers
