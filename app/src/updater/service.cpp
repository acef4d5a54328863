#include "tavo_app/updater/service.hpp"

#include "tavo_app/ipc/results_json.hpp"
#include "tavo_app/orchestrator/install_gate.hpp"
#include "tavo_app/orchestrator/timers.hpp"
#include "tavo_app/persisted/persisted_runtime.hpp"
#include "tavo_app/runtime/runtime.hpp"
#include "tavo_app/settings/app_settings.hpp"
#include "tavo_app/shell/app_handle.hpp"
#include "tavo_app/state/app_state.hpp"
#include "tavo_app/state/runtime_part.hpp"
#include "tavo_app/surface/dirty_flags.hpp"
#include "tavo_app/updater/check_update.hpp"
#include "tavo_app/updater/in_app_updater.hpp"
#include "tavo_app/updater/install_step.hpp"
#include "tavo_app/updater/progress_tracker.hpp"
#include "tavo_core/log.hpp"
#include "tavo_storage/store.hpp"

namespace tavo_app::services::updater::in_app {

namespace {

constexpr std::string_view kLogTarget = "tavo_app::services::updater::in_app";
constexpr std::string_view kProgressEvent = "zarvo://update-progress";

// The updater when this installation updates itself; else none.
const InAppUpdater* in_app_updater(const state::AppState& state) {
  const auto* updater = state.host().updater.get();
  if (updater == nullptr || updater->channel != UpdateChannel::in_app || !updater->state) return nullptr;
  return updater;
}

tavo_core::Result<std::optional<norr_plugin_updater::Update>, std::string> run_check(const InAppUpdater& updater) {
  return check_update(*updater.state, updater.app, updater.teardown);
}

void set_available(const state::AppState& state, InAppUpdater& updater, std::optional<std::string> version) {
  if (tavo_app::updater::set_available_update(updater.available, std::move(version))) state.request_snapshot(false);
}

void store_last_check(const state::AppState& state, tavo_core::Instant at) {
  state.update_runtime([at](state::PersistedRuntime& runtime) { runtime.last_update_check_at = at; });
}

class StateLoopHost : public CheckLoopHost {
 public:
  explicit StateLoopHost(std::weak_ptr<state::AppState> state) : weak_(std::move(state)) {}

  tavo_core::Instant now() const override {
    auto state = weak_.lock();
    return state ? state->clock().utc_now() : tavo_core::Instant::now();
  }
  std::optional<Inputs> inputs() override {
    auto state = weak_.lock();
    if (!state) return std::nullopt;
    const auto* updater = state->host().updater.get();
    return Inputs{state->settings().updates.automatic_check, state->runtime().last_update_check_at,
                  updater ? updater->channel : UpdateChannel::none};
  }
  CheckOutcome check() override {
    auto state = weak_.lock();
    const auto* updater = state ? in_app_updater(*state) : nullptr;
    if (updater == nullptr) return CheckOutcome{CheckOutcome::Kind::up_to_date, {}, {}, {}};
    auto found = run_check(*updater);
    if (!found) return CheckOutcome{CheckOutcome::Kind::failed, {}, {}, std::move(found).error()};
    if (!*found) return CheckOutcome{CheckOutcome::Kind::up_to_date, {}, {}, {}};
    return CheckOutcome{CheckOutcome::Kind::update, (*found)->version, (*found)->current_version, {}};
  }
  bool set_available(std::optional<std::string> version) override {
    auto state = weak_.lock();
    if (!state || !state->host().updater) return false;
    return tavo_app::updater::set_available_update(state->host().updater->available, std::move(version));
  }
  void request_snapshot() override {
    if (auto state = weak_.lock()) state->request_snapshot(false);
  }
  void store_last_check(tavo_core::Instant at) override {
    if (auto state = weak_.lock()) in_app::store_last_check(*state, at);
  }

 private:
  std::weak_ptr<state::AppState> weak_;
};

void emit_progress(const state::AppState& state, const ipc::UpdateProgressPayload& payload) {
  if (!state.host().app) return;
  (void)state.host().app->emit_text_to_all(kProgressEvent, ipc::result_text(payload));
}

// One wake-up after the interval, on the blocking side; it schedules the next one unless the
// state is gone.
void schedule_wake(std::shared_ptr<CheckLoopHost> host, LoopSchedule schedule,
                   std::shared_ptr<const LoopScheduler> scheduler) {
  scheduler->after(scheduler->interval, [host = std::move(host), schedule, scheduler]() mutable {
    scheduler->blocking([host = std::move(host), schedule, scheduler]() mutable {
      if (wake(*host, schedule)) schedule_wake(std::move(host), schedule, std::move(scheduler));
    });
  });
}

}  // namespace

void check_loop(std::shared_ptr<CheckLoopHost> host, LoopSchedule schedule, LoopScheduler scheduler) {
  schedule_wake(std::move(host), schedule, std::make_shared<const LoopScheduler>(std::move(scheduler)));
}

std::shared_ptr<CheckLoopHost> state_loop_host(const std::shared_ptr<state::AppState>& state) {
  return std::make_shared<StateLoopHost>(state);
}

tavo_core::Result<ipc::UpdateCheck, std::string> check_for_updates(const state::AppState& state) {
  const auto* updater = in_app_updater(state);
  if (updater == nullptr) {
    return ipc::UpdateCheck{false, std::nullopt, std::nullopt,
                            state.translate_with_args("settings.general.updates.notice.noInAppUpdater")};
  }
  auto found = run_check(*updater);
  if (!found) {
    tavo_core::log::warn(kLogTarget, "update check failed: {}", found.error());
    return tavo_core::err(std::move(found).error());
  }
  store_last_check(state, state.clock().utc_now());
  auto& slot = *state.host().updater;
  if (!*found) {
    zarvo_support::update_stage::reset_pending_update(pending_update());
    set_available(state, slot, std::nullopt);
    return ipc::UpdateCheck{false, std::nullopt, std::nullopt,
                            state.translate_with_args("settings.general.updates.notice.upToDate")};
  }
  set_available(state, slot, (*found)->version);
  return ipc::UpdateCheck{true, (*found)->version, (*found)->body, std::nullopt};
}

tavo_core::Result<std::string, std::string> download_update(const state::AppState& state) {
  const auto* updater = in_app_updater(state);
  if (updater == nullptr) return tavo_core::err(state.translate_with_args("settings.general.updates.notice.noInAppUpdater"));
  auto found = run_check(*updater);
  if (!found) {
    tavo_core::log::warn(kLogTarget, "update download: check failed: {}", found.error());
    return tavo_core::err(std::move(found).error());
  }
  if (!*found) {
    zarvo_support::update_stage::reset_pending_update(pending_update());
    set_available(state, *state.host().updater, std::nullopt);
    return tavo_core::err(state.translate_with_args("settings.general.updates.notice.noUpdate"));
  }
  auto release = std::move(**found);
  auto begun = zarvo_support::update_stage::check_pending_update(pending_update(), release.version);
  if (std::holds_alternative<zarvo_support::update_stage::Busy>(begun))
    return tavo_core::err(state.translate_with_args("settings.general.updates.notice.downloadRunning"));
  if (std::holds_alternative<zarvo_support::update_stage::AlreadyReady>(begun)) return release.version;
  auto& ticket = std::get<zarvo_support::update_stage::StageTicket<norr_plugin_updater::Update>>(begun);

  ProgressTracker tracker;
  auto bytes = release.download(
      [&](std::size_t length, std::optional<std::uint64_t> content_length) {
        if (auto due = tracker.on_chunk(length, content_length, ProgressTracker::Clock::now())) emit_progress(state, *due);
      },
      [&] { emit_progress(state, tracker.on_finish()); });
  if (!bytes) {
    const auto text = bytes.error().text();
    tavo_core::log::warn(kLogTarget, "update {} could not be downloaded: {}", release.version, text);
    return tavo_core::err(text);
  }
  tavo_core::log::info(kLogTarget, "update {} downloaded", release.version);
  auto version = release.version;
  ticket.commit(std::move(release), std::move(*bytes), version);
  return version;
}

tavo_core::Result<void, std::string> install_update(const state::AppState& state,
                                                    const std::vector<std::string>& confirmed_timer_ids) {
  if (in_app_updater(state) == nullptr)
    return tavo_core::err(state.translate_with_args("settings.general.updates.notice.noInAppUpdater"));
  auto claim = orchestrator::begin_update_install(state);
  if (!claim) return tavo_core::err(std::move(claim).error());

  InstallStepInputs inputs;
  inputs.main_dirty = surface::dirty_flags().main.load();
  inputs.panel_dirty = surface::dirty_flags().panel.load();
  inputs.running_entries = [&state]() -> tavo_core::Result<std::vector<tavo_core::TimeEntry>, std::string> {
    auto running = state.store().running_entries();
    if (!running) return tavo_core::err(state.store_error_text(running.error()));
    return std::move(*running);
  };
  inputs.confirmed_timer_ids = confirmed_timer_ids;
  inputs.translate = [&state](std::string_view key) { return state.translate_with_args(key); };
  inputs.install = [](const norr_plugin_updater::Update& update, std::string_view package) { return update.install(package); };
  // On success the process has been replaced by the new program or has ended.
  auto result = tavo_app::updater::update_not_downloaded_message(
      [&] { return install_staged_update(pending_update(), inputs); }, state);
  if (!result) orchestrator::timers::resume_after_failed_update(std::optional(*claim), state);
  return result;
}

}  // namespace tavo_app::services::updater::in_app

namespace tavo_app::updater {

void start_service(const std::shared_ptr<state::AppState>& state) {
  namespace in_app = services::updater::in_app;
  auto runtime = state ? state->host().runtime.lock() : nullptr;
  if (!runtime) return;
  std::weak_ptr<runtime::Runtime> weak_runtime = runtime;
  in_app::LoopScheduler scheduler;
  scheduler.after = [weak_runtime](std::chrono::milliseconds delay, std::function<void()> task) {
    if (auto rt = weak_runtime.lock()) rt->spawn_after(delay, std::move(task));
  };
  scheduler.blocking = [weak_runtime](std::function<void()> task) {
    if (auto rt = weak_runtime.lock()) rt->spawn_blocking_then(std::move(task), [](auto&&) {});
  };
  in_app::check_loop(in_app::state_loop_host(state), in_app::LoopSchedule{state->clock().utc_now(), std::nullopt},
                     std::move(scheduler));
}

}  // namespace tavo_app::updater
