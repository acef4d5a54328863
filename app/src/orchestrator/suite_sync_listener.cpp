#include "tavo_app/orchestrator/suite_sync_listener.hpp"

#include <vector>

#include "tavo_app/services/suite_services.hpp"
#include "tavo_app/state/app_state.hpp"
#include "tavo_zarvo/sync/service.hpp"

namespace tavo_app::orchestrator {

void on_local_change(const std::weak_ptr<const state::AppState>& weak, const tavo_storage::StoreChangeSet& change) {
  using Area = tavo_storage::ChangeArea;
  auto state = weak.lock();
  if (!state) return;
  const bool only_samples = change.areas.size() == 1 && change.areas.contains(Area::ActivitySamples);
  state->request_snapshot(!only_samples);
  if (!change.areas.contains(Area::Clients) && !change.areas.contains(Area::Projects) &&
      !change.areas.contains(Area::TimeEntries)) {
    return;
  }
  const auto suite = state->suite();
  if (!suite || !suite->uplift) return;
  tavo_zarvo::sync::ChangeBatch batch;
  // A write that names no rows asks for everything.
  if (change.rows.empty()) {
    batch.full = true;
    return suite->uplift->enqueue_changes(std::move(batch));
  }
  std::vector<std::string> deleted_entries;
  for (const auto& row : change.rows) {
    switch (row.table) {
      case Area::Clients: batch.client_ids.insert(row.id); break;
      case Area::Projects: batch.project_ids.insert(row.id); break;
      default:
        if (row.deleted) {
          deleted_entries.push_back(row.id);
        } else {
          batch.entry_ids.insert(row.id);
        }
    }
  }
  if (!deleted_entries.empty()) suite->uplift->remove_time_entry_nodes(deleted_entries);
  suite->uplift->enqueue_changes(std::move(batch));
}

}  // namespace tavo_app::orchestrator
