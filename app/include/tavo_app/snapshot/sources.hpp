#pragma once
// What the snapshot builder reads of the application state and of the services around it.
// Each read takes its own lock only to copy and returns the copy; the builder never holds two
// at once. AppStateSnapshots reads them from the running application; tests use fakes over a
// real store.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tavo_app/ipc/snapshot.hpp"
#include "tavo_app/settings/app_settings.hpp"
#include "tavo_app/surface/panel_cache.hpp"
#include "tavo_app/snapshot/catalogue_cache.hpp"
#include "tavo_app/snapshot/parts.hpp"
#include "tavo_app/snapshot/suite_status.hpp"
#include "tavo_app/snapshot/unassigned_cache.hpp"
#include "tavo_app/persisted/persisted_runtime.hpp"
#include "tavo_core/calc/calendar.hpp"
#include "tavo_core/calc/earnings.hpp"
#include "tavo_core/result.hpp"
#include "tavo_storage/error.hpp"

namespace tavo_storage {
class Store;
}

namespace tavo_app::snapshot {

// The parts behind the state's main mutex, copied in one critical section.
struct StateCopy {
  settings::AppSettings settings;
  state::PersistedRuntime runtime;
  std::optional<std::string> last_error;
  std::optional<ipc::NudgeRequest> nudge;
  struct Recovery {
    std::string id;
    std::vector<ipc::RecoveryOrphan> orphans;
  };
  std::optional<Recovery> recovery;
  struct IdleRecovery {
    std::string id;
    std::vector<ipc::IdleRecoveryItem> items;
    tavo_core::Instant idle_start;
  };
  std::optional<IdleRecovery> idle_recovery;
  std::optional<ipc::ForegroundApp> foreground;  // kept by the tracker's change events
  std::optional<ipc::EntryHighlight> highlight;
  std::optional<std::string> first_play_project_id;
  std::optional<ipc::BackupFailure> backup_failure;
  std::optional<tavo_core::Instant> untracked_since;
  bool reopen_onboarding = false;
  bool backup_busy = false;
};

// The billing defaults; the currency is always set.
struct BillingDefaults {
  tavo_core::calc::earnings::RoundingRule rule{1, tavo_core::RoundingMode::nearest};
  std::string currency_code = "EUR";
};

// The foreground tracker's availability.
struct ForegroundAvailability {
  bool available = false;
  std::optional<std::string> notice;
};

class SnapshotSources {
 public:
  virtual ~SnapshotSources() = default;

  // Clocks: the UTC instant (read once per build) and the monotonic one of the suite cache.
  virtual tavo_core::Instant utc_now() const = 0;
  virtual std::chrono::steady_clock::time_point monotonic_now() const = 0;

  // The state's main mutex: everything of StateCopy; the panel-visible flag on its own.
  virtual StateCopy copy_state() const = 0;
  virtual bool panel_visible() const = 0;

  virtual BillingDefaults billing_defaults() const = 0;
  virtual tavo_core::calc::calendar::Calendar time_zone() const = 0;  // its first weekday unused
  virtual LocaleFacts locale() const = 0;
  virtual std::filesystem::path data_dir() const = 0;
  virtual std::filesystem::path log_dir() const = 0;
  virtual bool probe_build() const = 0;

  virtual const tavo_storage::Store& store() const = 0;
  virtual PanelCache& panel_cache() const = 0;
  virtual SuiteStatusCache& suite_status_cache() const = 0;
  virtual UnassignedCache& unassigned_cache() const = 0;
  virtual CatalogueCache& catalogue_cache() const = 0;
  virtual const SuiteProbes& suite_probes() const = 0;

  // The day's timeline (the commands' day timeline loader).
  virtual tavo_core::Result<ipc::DayTimeline, tavo_storage::StoreError> load_day_timeline(
      const tavo_core::calc::calendar::Calendar& calendar, const tavo_core::calc::earnings::EarningsContext& billing,
      std::int32_t day_offset, tavo_core::Instant now) const = 0;

  // The foreground tracker.
  virtual ForegroundAvailability foreground_availability() const = 0;
  virtual std::optional<ipc::ForegroundApp> foreground_current_app() const = 0;
  virtual std::optional<std::string> foreground_icon_for(const std::string& app_key) const = 0;

  // Agent session tracking: the entries of the sessions it follows.
  virtual std::set<std::string> agent_session_entry_ids() const = 0;
  // The suite sync's last failure; none when it does not run.
  virtual std::optional<tavo_core::Instant> suite_sync_failed_at() const = 0;
  virtual UpdateFacts update_facts() const = 0;
  virtual bool has_backup_password() const = 0;

  // The surfaces, once they exist: the panel's period and the shell's own facts.
  virtual std::optional<PanelPeriod> panel_period() const = 0;
  // Overwrites the shell fields the surfaces own; false (nothing written) before they exist.
  virtual bool shell_snapshot(ipc::AppSnapshot& snapshot) const = 0;
  virtual std::optional<bool> composited() const = 0;
};

}  // namespace tavo_app::snapshot
