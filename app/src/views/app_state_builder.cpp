#include "tavo_app/views/app_state_builder.hpp"

#include <nlohmann/json.hpp>

#include <memory>
#include <utility>

#include "tavo_app/ipc/snapshot_json.hpp"
#include "tavo_app/process/paths.hpp"
#include "tavo_app/views/day_timeline.hpp"
#include "tavo_app/services/services.hpp"
#include "tavo_app/settings/ui_language.hpp"
#include "tavo_app/shell/app_handle.hpp"
#include "tavo_app/snapshot/shell_state.hpp"
#include "tavo_app/state/app_state.hpp"
#include "tavo_app/state/backups_part.hpp"
#include "tavo_app/state/prompts_part.hpp"
#include "tavo_app/state/runtime_part.hpp"
#include "tavo_app/state/settings_part.hpp"
#include "tavo_app/state/suite_sync_status.hpp"
#include "tavo_app/state/windows_part.hpp"
#include "tavo_app/surface/surface.hpp"
#include "tavo_storage/store.hpp"

namespace tavo_app::snapshot {

// What the builder keeps between builds, in the application state.
struct BuilderCaches {
  PanelCache panel;
  SuiteStatusCache suite;
  UnassignedCache unassigned;
  CatalogueCache catalogue;
};

namespace {

std::shared_ptr<BuilderCaches> caches_of(const state::AppState& state) {
  return state.with_snapshot_cache([](std::shared_ptr<BuilderCaches>& slot) {
    if (!slot) slot = std::make_shared<BuilderCaches>();
    return slot;
  });
}

ipc::ForegroundApp foreground_view(const services::ForegroundApp& app) {
  return ipc::ForegroundApp{app.identifier, app.name.value_or(app.identifier), app.since};
}

// The application's live state as the builder reads it; every read copies under its own lock.
class StateSources final : public SnapshotSources {
 public:
  StateSources(const state::AppState& state, BuilderCaches& caches, RegistrySuiteProbes probes,
               const AppStateSnapshots::UpdateFactsOf& updates)
      : state_(state), caches_(caches), probes_(std::move(probes)), updates_(updates) {}

  tavo_core::Instant utc_now() const override { return state_.clock().utc_now(); }
  std::chrono::steady_clock::time_point monotonic_now() const override { return state_.clock().monotonic_now(); }

  StateCopy copy_state() const override {
    StateCopy copy;
    // One view of all parts, their locks taken in the state's order.
    auto settings = state_.lock_settings();
    auto runtime = state_.lock_runtime();
    auto prompts = state_.lock_prompts();
    auto windows = state_.lock_windows();
    auto backups = state_.lock_backups();
    copy.settings = settings->settings;
    copy.runtime = runtime->runtime;
    if (prompts->nudge) copy.nudge = prompts->nudge->request;
    if (prompts->recovery) copy.recovery = StateCopy::Recovery{prompts->recovery->id, prompts->recovery->orphans};
    if (prompts->idle_recovery) {
      copy.idle_recovery = StateCopy::IdleRecovery{prompts->idle_recovery->id, prompts->idle_recovery->items,
                                                   prompts->idle_recovery->idle_start};
    }
    copy.untracked_since = prompts->untracked_since;
    copy.last_error = windows->last_error;
    if (windows->foreground_app) copy.foreground = foreground_view(*windows->foreground_app);
    copy.highlight = windows->highlight;
    copy.first_play_project_id = windows->onboarding_preselection;
    copy.reopen_onboarding = windows->onboarding_setup_shown;
    copy.backup_failure = backups->backup_failure;
    copy.backup_busy = backups->busy();
    return copy;
  }
  bool panel_visible() const override { return state_.lock_windows()->panel_visible; }

  BillingDefaults billing_defaults() const override {
    const services::BillingDefaults read = services::read_billing_settings(*state_.services().billing);
    return BillingDefaults{{read.default_rounding_increment_minutes, read.default_rounding_mode},
                           read.default_currency_code};
  }
  tavo_core::calc::calendar::Calendar time_zone() const override { return state_.services().calendar->read(); }
  LocaleFacts locale() const override {
    const tavo_core::locale::Locale& locale = state_.services().locale;
    return LocaleFacts{locale.tag, locale.first_weekday,
                       locale.uses_24_hour_clock ? ipc::HourCycle::h23 : ipc::HourCycle::h12};
  }
  std::filesystem::path data_dir() const override { return state_.paths().data_dir; }
  std::filesystem::path log_dir() const override { return state_.paths().logs_dir(); }
  bool probe_build() const override { return state_.probe_build(); }

  const tavo_storage::Store& store() const override { return state_.store(); }
  PanelCache& panel_cache() const override { return caches_.panel; }
  SuiteStatusCache& suite_status_cache() const override { return caches_.suite; }
  UnassignedCache& unassigned_cache() const override { return caches_.unassigned; }
  CatalogueCache& catalogue_cache() const override { return caches_.catalogue; }
  const SuiteProbes& suite_probes() const override { return probes_; }

  tavo_core::Result<ipc::DayTimeline, tavo_storage::StoreError> load_day_timeline(
      const tavo_core::calc::calendar::Calendar& calendar, const tavo_core::calc::earnings::EarningsContext& billing,
      std::int32_t day_offset, tavo_core::Instant now) const override {
    return services::data::load_day_timeline(state_, calendar, billing, day_offset, now);
  }

  ForegroundAvailability foreground_availability() const override {
    const auto& tracker = state_.services().foreground;
    if (!tracker) return {};
    const auto status = services::foreground_status(*tracker);
    ForegroundAvailability out{status.available, std::nullopt};
    if (!status.available) out.notice = status.notice;
    return out;
  }
  std::optional<ipc::ForegroundApp> foreground_current_app() const override {
    const auto& tracker = state_.services().foreground;
    if (!tracker) return std::nullopt;
    auto app = tracker->current_app();
    if (!app) return std::nullopt;
    return ipc::ForegroundApp{app->bundle_id, app->name.empty() ? app->bundle_id : app->name, app->seen_at};
  }
  std::optional<std::string> foreground_icon_for(const std::string& app_key) const override {
    const auto& tracker = state_.services().foreground;
    return tracker ? tracker->cached_detail(app_key) : std::nullopt;
  }

  std::set<std::string> agent_session_entry_ids() const override {
    return services::agent_session_entry_ids(state_.services());
  }
  std::optional<tavo_core::Instant> suite_sync_failed_at() const override {
    const auto* status = state_.suite_sync_status();
    return status && *status ? (*status)->failed_at() : std::nullopt;
  }
  UpdateFacts update_facts() const override { return updates_ ? updates_(state_) : UpdateFacts{}; }
  bool has_backup_password() const override { return secrets::has_backup_password(state_.services().secrets); }

  std::optional<PanelPeriod> panel_period() const override {
    const auto surface = state_.host().app->surface();
    if (!surface) return std::nullopt;
    return surface->panel_period();
  }
  bool shell_snapshot(ipc::AppSnapshot& snapshot) const override {
    const auto surface = state_.host().app->surface();
    if (!surface) return false;
    snapshot::shell_snapshot(*surface, settings::resolve_ui_language(snapshot.settings), snapshot);
    return true;
  }
  std::optional<bool> composited() const override {
    const auto surface = state_.host().app->surface();
    if (!surface) return std::nullopt;
    return surface->platform_facts().composited;
  }

 private:
  const state::AppState& state_;
  BuilderCaches& caches_;
  RegistrySuiteProbes probes_;
  const AppStateSnapshots::UpdateFactsOf& updates_;
};

}  // namespace

AppStateSnapshots::AppStateSnapshots(RegistrySuiteProbes::HookCheck hook_check, UpdateFactsOf update_facts)
    : hook_check_(std::move(hook_check)), update_facts_(std::move(update_facts)) {}

ipc::AppSnapshot AppStateSnapshots::build(const state::AppState& state, std::uint64_t revision,
                                          std::uint64_t data_revision) const {
  const std::shared_ptr<BuilderCaches> caches = caches_of(state);
  const StateSources sources(state, *caches, RegistrySuiteProbes(state.store().suite_container(), hook_check_),
                             update_facts_);
  return snapshot::build_snapshot(sources, revision, data_revision);
}

nlohmann::ordered_json AppStateSnapshots::build_snapshot(const state::AppState& state, std::uint64_t revision,
                                                         std::uint64_t data_revision) {
  return ipc::snapshot_json(build(state, revision, data_revision));
}

std::string AppStateSnapshots::snapshot_text(const state::AppState& state, std::uint64_t revision,
                                             std::uint64_t data_revision) {
  return ipc::snapshot_text(build(state, revision, data_revision));
}

void invalidate_suite_status(const state::AppState& state) { caches_of(state)->suite.invalidate(); }

}  // namespace tavo_app::snapshot
