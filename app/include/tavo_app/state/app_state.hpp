#pragma once
// The one shared object of the running application: the shell handle, the folders, the
// services, the state in parts by concern, the two snapshot counters and both ends of the
// snapshot request channel. Built once by AppState::load; threads and workers hold only weak
// references.
//
// Each part has its own lock, so that a settings change, a timer write and a prompt do not
// wait for one another; its record and what it holds are in its own header:
//   settings  (settings_part.hpp)  the settings and what settings.json last held
//   runtime   (runtime_part.hpp)   what state.json holds, whether a timer start runs
//   prompts   (prompts_part.hpp)   recovery prompts, the offered nudge, the untracked stretch
//   windows   (windows_part.hpp)   what the windows show beyond the store's data
//   backups   (backups_part.hpp)   the last automatic backup's failure, whether one runs
// A part's lock is held only for a few steps and never while calling out. The install gate is
// taken before any part. Code that needs several parts as one view (the snapshot builder)
// takes their locks in the order above, settings first; no code takes them in another order.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "tavo_app/state/install_gate_flags.hpp"
#include "tavo_core/guarded.hpp"
#include "tavo_core/instant.hpp"
#include "tavo_core/result.hpp"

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
namespace tavo_app::paths {
struct AppPaths;
}
namespace tavo_app::settings {
struct AppSettings;
}
namespace tavo_app::services {
struct Services;
struct SuiteServices;
}
namespace tavo_storage {
class Store;
class StoreError;
}
namespace tavo_core {
class NamedThread;
}
namespace tavo_app::runtime {
class Runtime;
}
namespace tavo_app::services::updater {
struct InAppUpdater;
}

namespace tavo_app::state {

struct SettingsPart;
struct SettingsSave;
struct RuntimePart;
struct PersistedRuntime;
struct PromptsPart;
struct WindowsPart;
struct BackupsPart;
struct LoadFailure;
struct LoadOptions;
class SnapshotReceiver;
class SuiteSyncStatus;

// The UTC wall clock and the monotonic clock the orchestration reads; tests drive their own.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual tavo_core::Instant utc_now() const = 0;
  virtual std::chrono::steady_clock::time_point monotonic_now() const = 0;
};
std::shared_ptr<Clock> system_clock();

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
  // The in-app updater; none: this process does not update itself.
  std::shared_ptr<services::updater::InAppUpdater> updater{};
};

class AppState : public std::enable_shared_from_this<AppState> {
 public:
  // One part with its lock held.
  template <class Part>
  using Access = tavo_core::Locked<Part, std::unique_lock<std::mutex>>;

  // Folders, settings (defaults written on a first run outside demo mode), the German flag,
  // the runtime state, the automatic-backup default, the services and the snapshot channel.
  // The error text of a failed folder creation or service start.
  static tavo_core::Result<std::shared_ptr<AppState>, std::string> load(Host host, paths::AppPaths paths,
                                                                        LoadOptions options);
  // The same, with the store's error kept apart.
  static tavo_core::Result<std::shared_ptr<AppState>, LoadFailure> load_with_failure(Host host, paths::AppPaths paths,
                                                                                      LoadOptions options);

  const Host& host() const { return host_; }
  const paths::AppPaths& paths() const;
  const services::Services& services() const;
  const tavo_storage::Store& store() const;
  const Clock& clock() const { return *host_.clock; }
  bool demo() const { return demo_; }
  bool probe_build() const { return probe_build_; }

  // Each part behind its own lock; any thread. See the top of this header for the order.
  Access<SettingsPart> lock_settings() const;
  Access<RuntimePart> lock_runtime() const;
  Access<PromptsPart> lock_prompts() const;
  Access<WindowsPart> lock_windows() const;
  Access<BackupsPart> lock_backups() const;
  // The install gate (locked before any part) and the last timer start, each behind its own
  // lock. Any thread.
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

  // Applies the change to the runtime state under the runtime part's lock and saves state.json
  // once the lock is let go; a failed save is logged and the change stays in memory. Returns
  // the change's value. Defined in runtime_part.hpp.
  template <class F>
  std::invoke_result_t<F&, PersistedRuntime&> update_runtime(F&& change) const;

  // The settings of the part, for `save_settings`; while the settings part's lock is held.
  SettingsSave stage_settings_save(const SettingsPart& part) const;
  // Writes the staged settings to settings.json, after the settings part's lock; skipped (a
  // success) when a save staged later has been written already. The error text of a failed
  // write.
  tavo_core::Result<void, std::string> save_settings(const SettingsSave& save) const;
  // Whether no save was staged after this one.
  bool is_latest_settings_save(const SettingsSave& save) const;

  // After the data was replaced or emptied: drops the recovery and idle-recovery prompts, the
  // offered nudge, the entry highlight and the first-play project, all of which may name
  // entries or projects that are gone. Takes the prompts' and then the windows' lock, one at a
  // time.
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
  std::optional<services::SuiteServices> suite() const;

  // The suite sync's status while the sync runs; null before it starts (and in a process
  // without it). The sync attaches it once.
  const std::shared_ptr<SuiteSyncStatus>* suite_sync_status() const;
  bool attach_suite_sync_status(std::shared_ptr<SuiteSyncStatus> status) const;

  struct Parts;
  AppState(Host host, std::unique_ptr<Parts> parts, bool demo, bool probe_build);
  ~AppState();

 private:
  std::uint64_t runtime_save_ticket() const;
  void save_runtime(const PersistedRuntime& runtime, std::uint64_t ticket) const;
  static void publisher_loop(SnapshotReceiver receiver, std::weak_ptr<AppState> weak);

  Host host_;
  std::unique_ptr<Parts> parts_;  // the folders, services, parts, saves and channel ends
  mutable tavo_core::Guarded<InstallGateFlags> install_gate_;
  mutable tavo_core::Guarded<std::optional<RecentStart>> recent_start_;
  mutable std::atomic<std::uint64_t> snapshot_seq_{0};
  mutable std::atomic<std::uint64_t> data_revision_{0};
  tavo_core::Guarded<std::shared_ptr<snapshot::BuilderCaches>> snapshot_cache_;
  tavo_core::Guarded<std::optional<std::string>> agent_tools_text_;
  bool demo_ = false;
  bool probe_build_ = false;
};

}  // namespace tavo_app::state
