// Starting timers: the install and repeat checks, the start instant and description, the
// store's start, and the follow-ups in their fixed order.

#include <chrono>
#include <mutex>
#include <utility>

#include "tavo_app/orchestrator/timers.hpp"
#include "tavo_app/orchestrator/webhooks.hpp"
#include "tavo_app/services/services.hpp"
#include "tavo_app/settings/catalog.hpp"
#include "tavo_app/shell/app_handle.hpp"
#include "tavo_app/state/app_state.hpp"
#include "tavo_app/persisted/deferred_idle.hpp"
#include "tavo_app/state/prompts_part.hpp"
#include "tavo_app/state/runtime_part.hpp"
#include "tavo_app/state/settings_part.hpp"
#include "tavo_app/state/windows_part.hpp"
#include "tavo_app/surface/surface.hpp"
#include "tavo_app/text/translate.hpp"
#include "tavo_core/calc/calendar.hpp"
#include "tavo_core/learned_projects.hpp"
#include "tavo_core/log.hpp"
#include "tavo_core/time.hpp"
#include "tavo_core/unicode.hpp"
#include "tavo_storage/store.hpp"

namespace tavo_app::orchestrator::timers {

namespace {

constexpr auto kRepeatWindow = std::chrono::milliseconds(1500);
constexpr std::string_view kNotFound = "Client or project not found";

bool samples_foreground(StartSource source) {
  switch (source) {
    case StartSource::panel:
    case StartSource::suggestion:
    case StartSource::chip:
    case StartSource::continue_:
    case StartSource::tray:
    case StartSource::nudge:
      return true;
    default:
      return false;
  }
}

bool updates_recent(StartSource source) {
  return source != StartSource::recovery && source != StartSource::mcp && source != StartSource::deepLink;
}

std::string description_for(const TimerStartParams& params, const std::string& language,
                            const std::optional<std::string>& project_name) {
  if (params.description) {
    const std::string_view trimmed = tavo_core::unicode::trim(*params.description);
    if (!trimmed.empty()) return std::string(trimmed);
    return params.label_fallback ? tavo_app::settings::working_on_label(language, project_name) : *params.description;
  }
  return params.label_fallback ? tavo_app::settings::working_on_label(language, project_name) : std::string();
}

// Clears the in-progress flag on every way out once it was set.
struct StartRunningFlag {
  const state::AppState& state;
  explicit StartRunningFlag(const state::AppState& s) : state(s) { state.lock_runtime()->timer_start_running = true; }
  ~StartRunningFlag() { state.lock_runtime()->timer_start_running = false; }
};

}  // namespace

std::string_view debug_name(StartMode mode) { return mode == StartMode::replace ? "Replace" : "Parallel"; }

std::string_view debug_name(StartSource source) {
  switch (source) {
    case StartSource::panel: return "Panel";
    case StartSource::suggestion: return "Suggestion";
    case StartSource::chip: return "Chip";
    case StartSource::continue_: return "Continue";
    case StartSource::tray: return "Tray";
    case StartSource::nudge: return "Nudge";
    case StartSource::onboarding: return "Onboarding";
    case StartSource::recovery: return "Recovery";
    case StartSource::mcp: return "Mcp";
    case StartSource::deepLink: return "DeepLink";
    case StartSource::cli: return "Cli";
  }
  return "Panel";
}

tavo_storage::StoreResult<Instant> local_day_range(const state::AppState& state, Instant now) {
  const auto calendar = state.services().calendar->read();
  const Instant day_start = tavo_core::calc::calendar::local_day_start(calendar, now);
  const Instant until = now.plus_nanos(1'000'000).value_or(now);
  auto entries = state.store().entries_between(day_start, until);
  if (!entries) return tavo_core::err(std::move(entries).error());
  std::optional<Instant> latest_end;
  for (const auto& entry : *entries) {
    if (entry.end_time && (!latest_end || *entry.end_time > *latest_end)) latest_end = entry.end_time;
  }
  return latest_end.value_or(day_start);
}

std::optional<std::string> foreground_app_for_learning(const state::AppState& state) {
  bool learn = false;
  std::optional<services::ForegroundApp> known;
  learn = state.lock_settings()->settings.nudge.learn_app_projects;
  known = state.lock_windows()->foreground_app;
  if (!learn) return std::nullopt;
  const auto& tracker = state.services().foreground;
  if (!tracker || !services::foreground_status(*tracker).available) return std::nullopt;
  if (known) return known->identifier;
  if (auto current = tracker->current_app()) return current->bundle_id;
  return std::nullopt;
}

TimerResult<std::string> start_timer(const state::AppState& state, TimerStartParams params) {
  auto gate = state.install_gate().lock();
  if (gate->installing) return tavo_core::err(state.translate_with_args(kInstallRunningKey));

  {
    auto recent = state.recent_start().lock();
    if (const auto& record = *recent; record && state::equals_ignore_ascii_case(record->project_id, params.project_id) &&
                                      record->parallel == (params.mode == StartMode::parallel)) {
      const auto now = state.clock().monotonic_now();
      const auto elapsed = now < record->started ? std::chrono::steady_clock::duration::zero() : now - record->started;
      if (elapsed < kRepeatWindow) {
        auto entry = state.store().get_entry(record->entry_id);
        if (entry && *entry && (*entry)->is_running) {
          tavo_core::log::info(kLogTarget, "timer start deduplicated ({})", params.project_id);
          return record->entry_id;
        }
      }
    }
  }

  StartRunningFlag running(state);
  const std::string language = state.ui_language();
  const Instant now = state.clock().utc_now();

  auto project = state.store().get_project(params.project_id);
  if (!project) return tavo_core::err(text::localized_store_error(language, project.error()));
  if (!*project || !(*project)->is_active || (*project)->client_id.empty()) return tavo_core::err(std::string(kNotFound));
  auto client = state.store().get_client((*project)->client_id);
  // A store that cannot answer says so; only a missing or archived client is "not found".
  if (!client) return tavo_core::err(text::localized_store_error(language, client.error()));
  if (!*client || !(*client)->is_active) return tavo_core::err(std::string(kNotFound));

  auto running_entries = state.store().running_entries();
  if (!running_entries) return tavo_core::err(text::localized_store_error(language, running_entries.error()));
  const std::size_t running_count = running_entries->size();

  Instant start = std::min(params.start_at.value_or(now), now);
  if (params.backdate_to_untracked && running_count == 0) {
    // The one store read under the prompts' lock: the untracked stretch must not move meanwhile.
    auto inner = state.lock_prompts();
    if (inner->untracked_since) {
      auto day_floor = local_day_range(state, now);
      if (!day_floor) return tavo_core::err(text::localized_store_error(language, day_floor.error()));
      start = tavo_core::clamp_instant(*day_floor, *inner->untracked_since, now);
    }
  }

  const std::string description = description_for(params, language, (*project)->name);
  auto started = state.store().start_timer((*project)->id, description, start,
                                           params.mode == StartMode::parallel, now);
  if (!started) return tavo_core::err(text::localized_store_error(language, started.error()));

  const std::string entry_id = started->entry.entry.id;
  dispatch_webhooks(state, started->changes);
  tavo_core::log::info(kLogTarget, "timer started {} ({}, {}, {} stopped)", entry_id, debug_name(params.mode),
                       debug_name(params.source), started->stopped.size());
  std::optional<std::string> application;
  if (samples_foreground(params.source)) application = foreground_app_for_learning(state);
  const bool update_recent = updates_recent(params.source);
  const std::string project_id = (*project)->id;
  state.update_runtime([&](state::PersistedRuntime& runtime) {
    if (update_recent) runtime.push_recent_project(project_id);
    if (application) {
      runtime.app_project_associations =
          tavo_core::learn_app_project(runtime.app_project_associations, *application, project_id);
    }
  });
  {
    auto inner = state.lock_prompts();
    inner->untracked_since.reset();
    const bool keep_nudge =
        params.source == StartSource::deepLink && inner->nudge && inner->nudge->kind == "aiSession";
    if (!keep_nudge) inner->nudge.reset();
  }
  bool preselected = false;
  {
    auto inner = state.lock_windows();
    preselected = inner->onboarding_preselection &&
                  state::equals_ignore_ascii_case(*inner->onboarding_preselection, project_id);
  }
  if (auto surface = state.host().app->surface(); surface && !preselected) {
    surface->dispatch_panel(surface::PanelEvent{surface::PanelEvent::Kind::TimerStarted});
  }
  state.request_snapshot(true);

  {
    auto inner = state.lock_runtime();
    inner->timer_start_running = false;
  }
  state.lock_windows()->onboarding_preselection.reset();
  {
    *state.recent_start().lock() = state::RecentStart{params.project_id, state.clock().monotonic_now(),
                                                      params.mode == StartMode::parallel, entry_id};
  }
  return entry_id;
}

}  // namespace tavo_app::orchestrator::timers
