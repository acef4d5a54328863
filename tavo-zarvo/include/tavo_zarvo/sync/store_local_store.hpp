#pragma once
// The SyncLocalStore over the application store itself: each operation forwards to the store
// and answers failures with their English text. What the application does after the two writes
// (its webhook fan-out, its snapshot request) comes in as follow-ups.
//
// Threads: any, several at once (the uplift thread, the change-bus drain, the action worker).

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tavo_storage/records.hpp"
#include "tavo_storage/store.hpp"
#include "tavo_zarvo/sync/local_store.hpp"

namespace tavo_zarvo::sync {

struct StoreFollowups {
  // After a stored meeting entry, with the write's change records.
  std::function<void(const std::vector<tavo_storage::ChangeRecord>&)> meeting_entry_stored;
  // After a catalog write that changed at least one row.
  std::function<void()> catalog_changed;
};

class StoreLocalStore : public SyncLocalStore {
 public:
  // The store's file (the catalog writes open a connection of their own) and the container
  // whose catalog lock and guard they pass.
  StoreLocalStore(std::filesystem::path store_file, std::filesystem::path container, tavo_storage::Store store,
                  StoreFollowups followups);

  LocalResult<std::vector<tavo_core::Client>> list_clients() const override;
  LocalResult<std::vector<tavo_core::Project>> list_projects() const override;
  LocalResult<std::optional<tavo_core::Client>> get_client(const std::string& id) const override;
  LocalResult<std::optional<tavo_core::Project>> get_project(const std::string& id) const override;
  LocalResult<std::optional<tavo_core::TimeEntry>> get_entry(const std::string& id) const override;
  LocalResult<std::optional<tavo_core::Project>> find_project_by_engagement(
      const std::string& engagement_id) const override;
  LocalResult<std::optional<tavo_core::Client>> find_client_by_organization(
      const std::string& organization_id) const override;
  LocalResult<std::vector<tavo_core::TimeEntry>> list_finished_entries() const override;
  LocalResult<std::vector<tavo_core::TimeEntry>> finished_entries_for(
      const std::vector<std::string>& client_ids, const std::vector<std::string>& project_ids) const override;
  LocalResult<std::vector<tavo_core::Project>> projects_of_clients(
      const std::vector<std::string>& client_ids) const override;
  LocalResult<std::vector<tavo_core::TimeEntry>> list_meeting_entries() const override;
  LocalResult<tavo_core::TimeEntry> upsert_meeting_entry(const MeetingEntryUpsert& upsert) const override;
  tavo_core::Result<void, tavo_storage::StoreError> apply_catalog_changes(
      const std::vector<CatalogChange>& changes) const override;

 private:
  std::filesystem::path store_file_;
  std::filesystem::path container_;
  tavo_storage::Store store_;
  StoreFollowups followups_;
};

}  // namespace tavo_zarvo::sync
