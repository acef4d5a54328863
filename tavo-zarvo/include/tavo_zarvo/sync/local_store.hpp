#pragma once
// SyncLocalStore: everything the suite sync reads from and writes into the application store.
// The sync never opens the application database itself; the application hands it one
// implementation over its store. Every operation may be called from any thread and blocks
// until the store answers.

#include <string>
#include <vector>
#include <optional>

#include "tavo_core/instant.hpp"
#include "tavo_core/records.hpp"
#include "tavo_core/result.hpp"
#include "tavo_storage/error.hpp"
#include "tavo_storage/second_connection.hpp"

namespace tavo_zarvo::sync {

// One change of the list that apply_catalog_changes writes in one transaction.
using tavo_storage::CatalogChange;

// A time entry made from an item of another suite application; its id is source-external_id.
struct MeetingEntryUpsert {
  std::string source;       // the suite application id ("pelu")
  std::string external_id;  // the source's id of the item
  std::string description;
  tavo_core::Instant start;
  tavo_core::Instant end;
};

// Failures of the reads and the meeting upsert are the store error's English text.
template <class T>
using LocalResult = tavo_core::Result<T, std::string>;

class SyncLocalStore {
 public:
  virtual ~SyncLocalStore() = default;

  // Ordered by name.
  virtual LocalResult<std::vector<tavo_core::Client>> list_clients() const = 0;
  virtual LocalResult<std::vector<tavo_core::Project>> list_projects() const = 0;
  virtual LocalResult<std::optional<tavo_core::Client>> get_client(const std::string& id) const = 0;
  virtual LocalResult<std::optional<tavo_core::Project>> get_project(const std::string& id) const = 0;
  virtual LocalResult<std::optional<tavo_core::TimeEntry>> get_entry(const std::string& id) const = 0;
  // The first project by name whose zg_engagement_id is the id byte for byte.
  virtual LocalResult<std::optional<tavo_core::Project>> find_project_by_engagement(
      const std::string& engagement_id) const = 0;
  // The first client by name whose zg_org_id is the id byte for byte.
  virtual LocalResult<std::optional<tavo_core::Client>> find_client_by_organization(
      const std::string& organization_id) const = 0;
  // Not running and with an end time, oldest start first.
  virtual LocalResult<std::vector<tavo_core::TimeEntry>> list_finished_entries() const = 0;
  // The finished entries of any of the clients or projects, each once, oldest start first.
  virtual LocalResult<std::vector<tavo_core::TimeEntry>> finished_entries_for(
      const std::vector<std::string>& client_ids, const std::vector<std::string>& project_ids) const = 0;
  // Each client's projects in the given order, appended (a client named twice gives its projects twice).
  virtual LocalResult<std::vector<tavo_core::Project>> projects_of_clients(
      const std::vector<std::string>& client_ids) const = 0;
  // The entries whose id begins with "pelu-" (exactly these five bytes), newest start first.
  virtual LocalResult<std::vector<tavo_core::TimeEntry>> list_meeting_entries() const = 0;
  // Creates the entry source-external_id, or leaves an existing one as it is; the stored entry.
  virtual LocalResult<tavo_core::TimeEntry> upsert_meeting_entry(const MeetingEntryUpsert& upsert) const = 0;
  // The whole list in one transaction or nothing of it; the store's error as it is.
  virtual tavo_core::Result<void, tavo_storage::StoreError> apply_catalog_changes(
      const std::vector<CatalogChange>& changes) const = 0;
};

}  // namespace tavo_zarvo::sync
