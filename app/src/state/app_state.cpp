#include "tavo_app/state/app_state.hpp"

#include <nlohmann/json.hpp>

#include <system_error>
#include <utility>

#include "tavo_app/runtime/set_once.hpp"
#include "tavo_app/process/paths.hpp"
#include "tavo_app/services/services.hpp"
#include "tavo_app/settings/ui_language.hpp"
#include "tavo_app/state/backups_part.hpp"
#include "tavo_app/state/load_options.hpp"
#include "tavo_app/state/ordered_saves.hpp"
#include "tavo_app/state/prompts_part.hpp"
#include "tavo_app/state/runtime_part.hpp"
#include "tavo_app/state/settings_part.hpp"
#include "tavo_app/state/snapshot_channel.hpp"
#include "tavo_app/state/suite_sync_status.hpp"
#include "tavo_app/state/windows_part.hpp"
#include "tavo_app/shell/app_handle.hpp"
#include "tavo_app/snapshot/builder.hpp"
#include "tavo_app/text/translate.hpp"
#include "tavo_core/log.hpp"

namespace tavo_app::state {

namespace {

class SystemClock final : public Clock {
 public:
  tavo_core::Instant utc_now() const override { return tavo_core::Instant::now(); }
  std::chrono::steady_clock::time_point monotonic_now() const override { return std::chrono::steady_clock::now(); }
};

// A lookup that fails counts as a missing file.
bool file_exists(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::exists(path, ec) && !ec;
}

constexpr auto kCollectWindow = std::chrono::milliseconds(30);

}  // namespace

// Destroyed in reverse: the channel ends go before the services, which join the publisher.
struct AppState::Parts {
  Parts(paths::AppPaths folders, services::Services started)
      : paths(std::move(folders)), services(std::move(started)) {}

  paths::AppPaths paths;
  services::Services services;
  tavo_core::Guarded<SettingsPart> settings;
  tavo_core::Guarded<RuntimePart> runtime;
  tavo_core::Guarded<PromptsPart> prompts;
  tavo_core::Guarded<WindowsPart> windows;
  tavo_core::Guarded<BackupsPart> backups;
  OrderedSaves settings_saves;
  OrderedSaves runtime_saves;
  once::SetOnce<std::shared_ptr<SuiteSyncStatus>> suite_sync;
  std::mutex tx_mutex;
  std::optional<SnapshotSender> snapshot_tx;  // none once the publisher could not start
  std::mutex rx_mutex;
  std::optional<SnapshotReceiver> snapshot_rx;
};

std::shared_ptr<Clock> system_clock() {
  static const auto clock = std::make_shared<SystemClock>();
  return clock;
}

AppState::AppState(Host host, std::unique_ptr<Parts> parts, bool demo, bool probe_build)
    : host_(std::move(host)), parts_(std::move(parts)), demo_(demo), probe_build_(probe_build) {}

AppState::~AppState() = default;

tavo_core::Result<std::shared_ptr<AppState>, std::string> AppState::load(Host host, paths::AppPaths paths,
                                                                         LoadOptions options) {
  auto loaded = load_with_failure(std::move(host), std::move(paths), std::move(options));
  if (!loaded) return tavo_core::err(std::move(loaded).error().text);
  return std::move(loaded).value();
}

tavo_core::Result<std::shared_ptr<AppState>, LoadFailure> AppState::load_with_failure(Host host, paths::AppPaths paths,
                                                                                      LoadOptions options) {
  const bool first_run = !file_exists(paths.store_file()) && !file_exists(paths.state_file());
  if (auto made = paths.ensure_dirs(); !made) return tavo_core::err(LoadFailure{made.error().message(), std::nullopt});

  const bool demo = options.demo;
  settings::AppSettings settings = settings::AppSettings::load(paths.settings_file(), first_run && !demo);
  PersistedRuntime runtime = PersistedRuntime::load(paths.state_file());

  if (!runtime.auto_backup_default_applied && !options.probe_build) {
    runtime.auto_backup_default_applied = true;
    if (!settings.backup.auto_enabled && !settings.backup.folder) {
      settings.backup.auto_enabled = true;
      tavo_core::log::info(kLogTarget, "automatic backups turned on (default; into Tavo's own folder until one is chosen)");
      if (auto saved = settings::save_settings(settings, paths.settings_file()); !saved) {
        tavo_core::log::warn(kLogTarget, "settings not saved: {}", saved.error().fmt());
      }
    }
    if (auto saved = save_state(runtime, paths.state_file()); !saved) {
      tavo_core::log::warn(kLogTarget, "runtime state not saved: {}", saved.error().fmt());
    }
  }

  auto services = services::Services::start(paths, settings, demo, std::move(options.providers));
  if (!services) return tavo_core::err(LoadFailure{services.error().message(), services.error()});

  auto [sender, receiver] = snapshot_channel();
  auto parts = std::make_unique<Parts>(std::move(paths), std::move(*services));
  parts->settings.lock()->settings = std::move(settings);
  parts->runtime.lock()->runtime = std::move(runtime);
  parts->snapshot_tx = std::move(sender);
  parts->snapshot_rx = std::move(receiver);
  auto state = std::make_shared<AppState>(std::move(host), std::move(parts), demo, options.probe_build);
  // Credential-store failures are worded in the language the settings ask for now, also
  // after a change of the language.
  state->services().secrets.store->follow_language([weak = std::weak_ptr<const AppState>(state)] {
    auto alive = weak.lock();
    return alive ? alive->ui_language() : std::string("en");
  });
  return state;
}

const paths::AppPaths& AppState::paths() const { return parts_->paths; }

const services::Services& AppState::services() const { return parts_->services; }

const tavo_storage::Store& AppState::store() const { return parts_->services.store; }

AppState::Access<SettingsPart> AppState::lock_settings() const { return parts_->settings.lock(); }

AppState::Access<RuntimePart> AppState::lock_runtime() const { return parts_->runtime.lock(); }

AppState::Access<PromptsPart> AppState::lock_prompts() const { return parts_->prompts.lock(); }

AppState::Access<WindowsPart> AppState::lock_windows() const { return parts_->windows.lock(); }

AppState::Access<BackupsPart> AppState::lock_backups() const { return parts_->backups.lock(); }

settings::AppSettings AppState::settings() const { return lock_settings()->settings; }

PersistedRuntime AppState::runtime() const { return lock_runtime()->runtime; }

std::string AppState::ui_language() const {
  return std::string(settings::resolve_ui_language(lock_settings()->settings));
}

std::string AppState::translate_with_args(std::string_view key, const std::vector<std::string>& args) const {
  return text::translate_with_args(ui_language(), key, args);
}

std::string AppState::store_error_text(const tavo_storage::StoreError& error) const {
  return text::localized_store_error(ui_language(), error);
}

std::uint64_t AppState::runtime_save_ticket() const { return parts_->runtime_saves.ticket(); }

void AppState::save_runtime(const PersistedRuntime& runtime, std::uint64_t ticket) const {
  parts_->runtime_saves.write(ticket, [&] {
    if (auto saved = save_state(runtime, parts_->paths.state_file()); !saved) {
      tavo_core::log::warn(kLogTarget, "runtime state not saved: {}", saved.error().fmt());
    }
  });
}

SettingsSave AppState::stage_settings_save(const SettingsPart& part) const {
  return SettingsSave{part.settings, parts_->settings_saves.ticket()};
}

bool AppState::is_latest_settings_save(const SettingsSave& save) const {
  return parts_->settings_saves.is_latest(save.ticket);
}

tavo_core::Result<void, std::string> AppState::save_settings(const SettingsSave& save) const {
  tavo_core::Result<void, std::string> outcome{};
  parts_->settings_saves.write(save.ticket, [&] {
    if (auto saved = settings::save_settings(save.settings, parts_->paths.settings_file()); !saved) {
      outcome = tavo_core::err(saved.error().fmt());
    }
  });
  return outcome;
}

void AppState::clear_transient_state() const {
  {
    auto prompts = lock_prompts();
    prompts->recovery.reset();
    prompts->idle_recovery.reset();
    prompts->nudge.reset();
  }
  auto windows = lock_windows();
  windows->highlight.reset();
  windows->onboarding_preselection.reset();
}

std::optional<services::SuiteServices> AppState::suite() const {
  const auto* link = parts_->services.suite->get();
  return link ? std::optional<services::SuiteServices>(*link) : std::nullopt;
}

const std::shared_ptr<SuiteSyncStatus>* AppState::suite_sync_status() const { return parts_->suite_sync.get(); }

bool AppState::attach_suite_sync_status(std::shared_ptr<SuiteSyncStatus> status) const {
  return parts_->suite_sync.set(std::move(status));
}

void AppState::request_snapshot(bool data_changed) const {
  std::optional<SnapshotSender> sender;
  {
    std::lock_guard lock(parts_->tx_mutex);
    sender = parts_->snapshot_tx;
  }
  if (sender) {
    // A publisher that is gone drops the request.
    (void)sender->send(data_changed);
    return;
  }
  if (data_changed) data_revision_.fetch_add(1);
  emit_snapshot();
}

void AppState::start_publisher(const std::shared_ptr<AppState>& state) {
  start_publisher(state, [](std::string name, std::function<void()> body) {
    return tavo_core::NamedThread::start(std::move(name), std::move(body));
  });
}

void AppState::start_publisher(const std::shared_ptr<AppState>& state, const ThreadStarter& start_thread) {
  std::optional<SnapshotReceiver> receiver;
  {
    std::lock_guard lock(state->parts_->rx_mutex);
    if (!state->parts_->snapshot_rx) return;
    receiver = std::move(state->parts_->snapshot_rx);
    state->parts_->snapshot_rx.reset();
  }
  std::weak_ptr<AppState> weak = state;
  auto shared_receiver = std::make_shared<SnapshotReceiver>(std::move(*receiver));
  auto started = start_thread("tavo-publish", [shared_receiver, weak]() mutable {
    publisher_loop(std::move(*shared_receiver), std::move(weak));
  });
  if (!started) {
    tavo_core::log::error(kLogTarget, "publisher thread: {}", started.error());
    // Without the publisher every request would be dropped and the windows would never be
    // updated again; the requests are built where they are made instead.
    std::lock_guard lock(state->parts_->tx_mutex);
    state->parts_->snapshot_tx.reset();
    return;
  }
  // Kept by the services, which the state destroys after the sender: the loop has ended by then.
  state->services().worker_stop.own(std::move(*started));
}

void AppState::publisher_loop(SnapshotReceiver receiver, std::weak_ptr<AppState> weak) {
  for (;;) {
    auto first = receiver.receive();
    if (first.status == SnapshotReceiver::Status::disconnected) return;
    bool changed = first.data_changed;
    const auto deadline = std::chrono::steady_clock::now() + kCollectWindow;
    for (;;) {
      auto next = receiver.receive_until(deadline);
      if (next.status == SnapshotReceiver::Status::disconnected) return;
      if (next.status == SnapshotReceiver::Status::timed_out) break;
      changed = changed || next.data_changed;
    }
    auto state = weak.lock();
    if (!state) return;
    if (changed) state->data_revision_.fetch_add(1);
    state->emit_snapshot();
  }
}

void AppState::emit_snapshot() const {
  const std::uint64_t revision = snapshot_seq_.fetch_add(1) + 1;
  auto snapshot = host_.snapshots->snapshot_text(*this, revision, data_revision_.load());
  if (auto emitted = host_.app->emit_text_to_all(snapshot::kSnapshotEvent, std::move(snapshot)); !emitted) {
    tavo_core::log::warn(kLogTarget, "emit snapshot failed: {}", emitted.error());
  }
}

}  // namespace tavo_app::state
