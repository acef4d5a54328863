#pragma once
// The one shared object of the running application: the shell handle, the folders, the
// services, the main lock over the settings, the persisted runtime state and what the windows
// show, the two snapshot counters and both ends of the snapshot request channel. Built once by
// AppState::load; threads and workers hold only weak references.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "tavo_app/ipc/snapshot.hpp"
#include "tavo_app/once/set_once.hpp"
#include "tavo_app/orchestrator/nudge/ai_session_record.hpp"
#include "tavo_app/paths.hpp"
#include "tavo_app/services/probes.hpp"
#include "tavo_app/services/services.hpp"
#include "tavo_app/settings/app_settings.hpp"
#include "tavo_app/state/install_gate_flags.hpp"
#include "tavo_app/state/persisted_runtime.hpp"
#include "tavo_app/state/snapshot_channel.hpp"
#include "tavo_app/state/suite_sync_status.hpp"
#include "tavo_core/guarded.hpp"
#include "tavo_core/instant.hpp"
#include "tavo_core/result.hpp"
#include "tavo_storage/timers.hpp"

namespace tavo_app::shell {
class AppHandle;
}
namespace tavo_app::snapshot {
class SnapshotBuilder;
struct BuilderCaches;
}
namespace tavo_app::orchestrator::alerts {
class Alerts;
}
namespace tavo_app::runtime {
class Runtime;
}

namespace tavo_app::state {

// The UTC wall clock and the monotonic clock the orchestration reads; tests drive their own.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual tavo_core::Instant utc_now() const = 0;
  virtual std::chrono::steady_clock::time_point monotonic_now() const = 0;
};
std::shared_ptr<Clock> system_clock();

// Timers found left running after an unclean end, awaiting the user's choice.
struct PendingRecovery {
  std::string id;  // a fresh lower-case version-4 UUID each time the prompt changes
  std::vector<tavo_storage::RecoveryOrphan> orphans;
};

// The timers capped after the user came back from idle time, awaiting the user's choice.
struct PendingIdleRecovery {
  std::string id;
  std::vector<tavo_storage::IdleRecoveryItem> items;
  tavo_core::Instant idle_start;
};

// The nudge on offer, as far as the orchestration reads it.
struct OfferedNudge {
  std::string id;
  std::string kind;  // "aiSession" for the review of a finished AI agent session
  std::optional<ipc::NudgeRequest> request{};  // what the windows show, as the nudge logic made it
  // The finished AI agent session an "aiSession" nudge asks about.
  std::optional<orchestrator::nudge::AiSessionRecord> ai_session{};
};

// The client and project that an onboarding set-up has just created; a set-up that runs
// meanwhile uses them instead of creating anew.
struct OnboardingPair {
  std::string client_id;
  std::string project_id;
};

// Everything behind the main lock; all optional fields empty and all flags false at start.
struct AppStateInner {
  std::optional<OfferedNudge> nudge;
  settings::AppSettings settings;
  PersistedRuntime runtime;
  std::optional<std::string> last_error;
  std::optional<PendingRecovery> recovery;
  std::optional<PendingIdleRecovery> idle_recovery;
  std::optional<services::ForegroundApp> foreground_app;
  std::optional<ipc::EntryHighlight> highlight;  // the entry the windows mark after a link
  // The project preselected during onboarding; the panel shows it as the first one to start.
  std::optional<std::string> onboarding_preselection;
  std::optional<OnboardingPair> onboarding_pair;
  std::optional<ipc::BackupFailure> backup_failure;  // of the last automatic backup
  std::optional<tavo_core::Instant> untracked_since;
  // The settings as settings.json last held them, while the settings in memory could not be
  // stored; the next change writes the file again and takes its effects from here.
  std::optional<settings::AppSettings> settings_unsaved_since;
  bool nudge_check_running = false;
  bool panel_visible = false;
  bool onboarding_setup_shown = false;  // the set-up form is shown again, after the onboarding ended
  bool timer_start_running = false;
  bool backup_running = false;
};

// The last successful timer start: a second start of the same project in the same mode a
// moment later answers with the same entry instead of starting another.
struct RecentStart {
  std::string project_id;
  std::chrono::steady_clock::time_point started;
  bool parallel = false;
  std::string entry_id;
};

// What the state reaches of subsystems built elsewhere; each is required but the runtime.
struct Host {
  std::shared_ptr<shell::AppHandle> app;
  std::shared_ptr<snapshot::SnapshotBuilder> snapshots;
  std::shared_ptr<orchestrator::alerts::Alerts> alerts;
  std::shared_ptr<Clock> clock = system_clock();
  // Where the state's later and blocking work runs; held weakly, the program owns it.
  std::weak_ptr<runtime::Runtime> runtime{};
};

// Why the state could not be built: the text for the log, and the store's own error when
// opening the store was what failed (the user reads that one in their language).
struct LoadFailure {
  std::string text;
  std::optional<tavo_storage::StoreError> store;
};

struct LoadOptions {
  bool demo = false;         // the process runs in demo mode
  bool probe_build = false;  // the probe build leaves the backup default alone
  services::ServiceProviders providers;
};

class AppState : public std::enable_shared_from_this<AppState> {
 public:
  // The main lock with the record; held only for a few steps.
  using Guard = tavo_core::Guarded<AppStateInner>::Access;

  // Folders, settings (defaults written on a first run outside demo mode), the German flag,
  // the runtime state, the automatic-backup default, the services and the snapshot channel.
  // The error text of a failed folder creation or service start.
  static tavo_core::Result<std::shared_ptr<AppState>, std::string> load(Host host, paths::AppPaths paths,
                                                                        LoadOptions options);
  // The same, with the store's error kept apart.
  static tavo_core::Result<std::shared_ptr<AppState>, LoadFailure> load_with_failure(Host host, paths::AppPaths paths,
                                                                                      LoadOptions options);

  const Host& host() const { return host_; }
  const paths::AppPaths& paths() const { return paths_; }
  const services::Services& services() const { return services_; }
  const tavo_storage::Store& store() const { return services_.store; }
  const Clock& clock() const { return *host_.clock; }
  bool demo() const { return demo_; }
  bool probe_build() const { return probe_build_; }

  Guard lock() const { return inner_.lock(); }
  // The install gate (locked before the main lock) and the last timer start, each behind its
  // own lock. Any thread.
  tavo_core::Guarded<InstallGateFlags>& install_gate() const { return install_gate_; }
  tavo_core::Guarded<std::optional<RecentStart>>& recent_start() const { return recent_start_; }
  settings::AppSettings settings() const;
  PersistedRuntime runtime() const;
  // "de" or "en" by the current settings.
  std::string ui_language() const;
  // The key translated into the interface language with its placeholders filled.
  std::string translate_with_args(std::string_view key, const std::vector<std::string>& args = {}) const;
  // The store error as the user reads it in the interface language.
  std::string store_error_text(const tavo_storage::StoreError& error) const;

  // Applies the change to the runtime state and saves state.json, all under the main lock;
  // a failed save is logged and the change stays in memory. Returns the change's value.
  template <class F>
  std::invoke_result_t<F&, PersistedRuntime&> update_runtime(F&& change) const;

  // After the data was replaced or emptied: drops the recovery and idle-recovery prompts, the
  // offered nudge, the entry highlight and the first-play project, all of which may name
  // entries or projects that are gone. Takes the main lock for that moment only.
  void clear_transient_state() const;

  // Sends one request to the snapshot publisher; never blocks and never builds. Without a
  // publisher (its thread could not start) it counts a data change and builds and emits the
  // snapshot at once on the calling thread instead.
  void request_snapshot(bool data_changed) const;
  // Takes the receiver and starts the publisher thread "tavo-publish", kept by the services
  // (it ends once the state and with it the sender are gone); a second call does nothing.
  // When the thread cannot start, requests are built on their callers' threads.
  static void start_publisher(const std::shared_ptr<AppState>& state);
  // The same with the given way of starting a named thread.
  using ThreadStarter = std::function<tavo_core::Result<tavo_core::NamedThread, std::string>(
      std::string name, std::function<void()> body)>;
  static void start_publisher(const std::shared_ptr<AppState>& state, const ThreadStarter& start_thread);
  // Numbers, builds and emits one snapshot.
  void emit_snapshot() const;

  std::uint64_t snapshot_seq() const { return snapshot_seq_.load(); }
  std::uint64_t data_revision() const { return data_revision_.load(); }

  // The snapshot builder's caches (empty until its first build), behind their own lock.
  template <class F>
  auto with_snapshot_cache(F&& use) const {
    return snapshot_cache_.with(std::forward<F>(use));
  }

  // The agent tools' text as last worked out (empty until then and after a tool was
  // switched), behind its own lock.
  template <class F>
  auto with_agent_tools_cache(F&& use) const {
    return agent_tools_text_.with(std::forward<F>(use));
  }

  // The suite link, copied; none while the service start has not set up the suite sync (the
  // suite store then counts as unavailable). Any thread, without a lock.
  std::optional<services::SuiteServices> suite() const {
    const auto* link = services_.suite->get();
    return link ? std::optional<services::SuiteServices>(*link) : std::nullopt;
  }

  // The suite sync's status while the sync runs; null before it starts (and in a process
  // without it). The sync attaches it once.
  const std::shared_ptr<SuiteSyncStatus>* suite_sync_status() const { return suite_sync_.get(); }
  bool attach_suite_sync_status(std::shared_ptr<SuiteSyncStatus> status) const {
    return suite_sync_.set(std::move(status));
  }

  AppState(Host host, paths::AppPaths paths, services::Services services, AppStateInner inner, bool demo,
           bool probe_build, SnapshotSender sender, SnapshotReceiver receiver);

 private:
  void save_runtime_locked(const PersistedRuntime& runtime) const;
  static void publisher_loop(SnapshotReceiver receiver, std::weak_ptr<AppState> weak);

  Host host_;
  paths::AppPaths paths_;
  services::Services services_;
  tavo_core::Guarded<AppStateInner> inner_;
  mutable tavo_core::Guarded<InstallGateFlags> install_gate_;
  mutable tavo_core::Guarded<std::optional<RecentStart>> recent_start_;
  mutable std::atomic<std::uint64_t> snapshot_seq_{0};
  mutable std::atomic<std::uint64_t> data_revision_{0};
  tavo_core::Guarded<std::shared_ptr<snapshot::BuilderCaches>> snapshot_cache_;
  tavo_core::Guarded<std::optional<std::string>> agent_tools_text_;
  mutable once::SetOnce<std::shared_ptr<SuiteSyncStatus>> suite_sync_;
  mutable std::mutex tx_mutex_;
  std::optional<SnapshotSender> snapshot_tx_;  // none once the publisher could not start
  mutable std::mutex rx_mutex_;
  std::optional<SnapshotReceiver> snapshot_rx_;
  bool demo_ = false;
  bool probe_build_ = false;
};

template <class F>
std::invoke_result_t<F&, PersistedRuntime&> AppState::update_runtime(F&& change) const {
  auto inner = inner_.lock();
  if constexpr (std::is_void_v<std::invoke_result_t<F&, PersistedRuntime&>>) {
    change(inner->runtime);
    save_runtime_locked(inner->runtime);
  } else {
    auto value = change(inner->runtime);
    save_runtime_locked(inner->runtime);
    return value;
  }
}

}  // namespace tavo_app::state
