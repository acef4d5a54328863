#pragma once
// Snapshot sources over a real store file in a temporary folder, with the state, the clock
// and the services around it set by the test. The day timeline is built from the store's
// entries of the day; it can be made to fail.

#include <date/tz.h>
#include <fmt/format.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>

#include "tavo_app/snapshot/sources.hpp"
#include "tavo_core/calc/day_timeline.hpp"
#include "tavo_core/time.hpp"
#include "tavo_storage/db.hpp"
#include "tavo_storage/store.hpp"
#include "tavo_testing/temp_dir.hpp"
#include "zarvo_graph/sqlite.hpp"

namespace tavo_app::testing {

class FixedSuiteProbes : public snapshot::SuiteProbes {
 public:
  std::optional<std::filesystem::path> container_dir() const override {
    ++evaluations;
    return container;
  }
  bool pelu_installed(const std::filesystem::path&) const override { return pelu; }
  bool ranvo_installed(const std::filesystem::path&) const override { return ranvo; }
  bool hook_broken(ipc::AgentTool tool) const override { return broken.contains(tool); }

  std::optional<std::filesystem::path> container;
  bool pelu = false;
  bool ranvo = false;
  std::set<ipc::AgentTool> broken;
  mutable int evaluations = 0;
};

class StoreSources : public snapshot::SnapshotSources {
 public:
  explicit StoreSources(const char* zone = "Europe/Berlin") : zone_(date::locate_zone(zone)) {
    auto opened = tavo_storage::db::open_or_recover(dir_.path() / "tavo.sqlite", zone_);
    store_.emplace(std::move(opened->store));
  }

  // Runs SQL on the store's connection (seeding, or breaking a table).
  void exec(const std::string& sql) const {
    auto connection = store_->lock_connection();
    auto done = connection->exec(sql);
    if (!done) throw std::runtime_error(sql);
  }
  // Runs SQL on a connection of its own to the store file, as another process would.
  void exec_elsewhere(const std::string& sql) const {
    auto other = zarvo_graph::sqlite::Connection::open(dir_.path() / "tavo.sqlite");
    if (!other) throw std::runtime_error("open");
    other->set_busy_timeout(5000);
    if (!other->exec(sql)) throw std::runtime_error(sql);
  }
  static std::string ts(const tavo_core::Instant& at) { return tavo_core::format_db_timestamp(at); }

  tavo_core::Instant utc_now() const override { return now; }
  std::chrono::steady_clock::time_point monotonic_now() const override { return monotonic; }
  snapshot::StateCopy copy_state() const override { return state; }
  bool panel_visible() const override { return visible; }
  snapshot::BillingDefaults billing_defaults() const override { return billing; }
  tavo_core::calc::calendar::Calendar time_zone() const override { return {zone_, 1}; }
  snapshot::LocaleFacts locale() const override { return locale_facts; }
  std::filesystem::path data_dir() const override { return dir_.path(); }
  std::filesystem::path log_dir() const override { return dir_.path() / "logs"; }
  bool probe_build() const override { return probe; }
  const tavo_storage::Store& store() const override { return *store_; }
  snapshot::PanelCache& panel_cache() const override { return uncached ? fresh(fresh_panel_cache_) : cache_; }
  snapshot::SuiteStatusCache& suite_status_cache() const override { return suite_cache_; }
  snapshot::UnassignedCache& unassigned_cache() const override {
    return uncached ? fresh(fresh_unassigned_cache_) : unassigned_cache_;
  }
  snapshot::CatalogueCache& catalogue_cache() const override {
    return uncached ? fresh(fresh_catalogue_cache_) : catalogue_cache_;
  }
  const snapshot::SuiteProbes& suite_probes() const override { return probes; }

  tavo_core::Result<ipc::DayTimeline, tavo_storage::StoreError> load_day_timeline(
      const tavo_core::calc::calendar::Calendar& calendar, const tavo_core::calc::earnings::EarningsContext&,
      std::int32_t day_offset, tavo_core::Instant at) const override {
    ++timeline_loads;
    const auto start = tavo_core::calc::calendar::local_day_start(calendar, at);
    const auto end = tavo_core::calc::calendar::add_in_zone(calendar, tavo_core::calc::calendar::CalendarUnit::day, 1, start);
    auto entries = store_->entries_between(start, end);
    if (!entries) return tavo_core::err(std::move(entries).error());
    if (fail_timeline) return tavo_core::err(tavo_storage::StoreError::io_other("disk I/O error"));
    auto built = tavo_core::calc::day_timeline::build_day_timeline(*entries, start, at, true, nullptr);
    return tavo_core::calc::day_timeline::complete_day_timeline(std::move(built), day_offset, false);
  }

  snapshot::ForegroundAvailability foreground_availability() const override { return {foreground_available, {}}; }
  std::optional<ipc::ForegroundApp> foreground_current_app() const override { return tracker_app; }
  std::optional<std::string> foreground_icon_for(const std::string& key) const override {
    return icon_key && *icon_key == key ? std::optional<std::string>("data:image/png;base64,AA==") : std::nullopt;
  }
  std::set<std::string> agent_session_entry_ids() const override { return agent_entries; }
  std::optional<tavo_core::Instant> suite_sync_failed_at() const override { return sync_failed_at; }
  snapshot::UpdateFacts update_facts() const override { return updates; }
  bool has_backup_password() const override { return backup_password; }
  std::optional<snapshot::PanelPeriod> panel_period() const override { return period; }
  bool shell_snapshot(ipc::AppSnapshot& snapshot) const override {
    if (!surfaces) return false;
    snapshot.shell.session = ipc::DesktopSession::x11;
    snapshot.shell.app_learning_available = true;
    snapshot.panel.visible = visible;
    return true;
  }
  std::optional<bool> composited() const override { return composited_flag; }

  tavo_core::Instant now;
  std::chrono::steady_clock::time_point monotonic{};
  snapshot::StateCopy state;
  bool visible = false;
  snapshot::BillingDefaults billing;
  snapshot::LocaleFacts locale_facts;
  bool probe = false;
  FixedSuiteProbes probes;
  bool fail_timeline = false;
  mutable int timeline_loads = 0;
  bool foreground_available = true;
  std::optional<ipc::ForegroundApp> tracker_app;
  std::optional<std::string> icon_key;
  std::set<std::string> agent_entries;
  std::optional<tavo_core::Instant> sync_failed_at;
  snapshot::UpdateFacts updates;
  bool backup_password = false;
  std::optional<snapshot::PanelPeriod> period;
  bool surfaces = false;
  std::optional<bool> composited_flag;
  // Builds meanwhile start from empty panel, unassigned and catalogue caches, as the first build does.
  bool uncached = false;

 private:
  template <class Cache>
  static Cache& fresh(std::unique_ptr<Cache>& slot) {
    slot = std::make_unique<Cache>();
    return *slot;
  }

  tavo_testing::TempDir dir_;
  const date::time_zone* zone_;
  std::optional<tavo_storage::Store> store_;
  mutable snapshot::PanelCache cache_;
  mutable snapshot::SuiteStatusCache suite_cache_;
  mutable snapshot::UnassignedCache unassigned_cache_;
  mutable std::unique_ptr<snapshot::PanelCache> fresh_panel_cache_;
  mutable std::unique_ptr<snapshot::UnassignedCache> fresh_unassigned_cache_;
  mutable snapshot::CatalogueCache catalogue_cache_;
  mutable std::unique_ptr<snapshot::CatalogueCache> fresh_catalogue_cache_;
};

}  // namespace tavo_app::testing
