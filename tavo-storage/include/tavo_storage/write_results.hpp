#pragma once
// What the store's reads and writes of entries, clients and projects give back: the written
// rows with their relations and the change records for the webhook dispatch after the commit.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tavo_storage/error.hpp"
#include "tavo_core/records.hpp"
#include "tavo_storage/records.hpp"

namespace tavo_storage {

// One written entry with its relations and the change records for the webhook dispatch.
struct EntryChange {
  EntryWithRelations entry;
  std::vector<ChangeRecord> changes;
};

// A timer start: the new running entry, the entries it stopped, one time_entry_started.
struct StartedEntry {
  EntryWithRelations entry;
  std::vector<tavo_core::TimeEntry> stopped;
  std::vector<ChangeRecord> changes;
};

struct UpsertedEntry {
  tavo_core::TimeEntry entry;
  bool created = false;
  std::vector<ChangeRecord> changes;
};

struct AssignedEntry {
  EntryWithRelations entry;
  // The project's suite engagement, for aligning the entry's suite edges.
  std::optional<std::string> engagement_id;
  std::vector<ChangeRecord> changes;
};

struct SuiteEditedEntry {
  EntryWithRelations entry;
  // Set when the edit named a project; then the project's suite engagement.
  bool project_named = false;
  std::optional<std::string> engagement_id;
  std::vector<ChangeRecord> changes;
};

struct RemoteImportOutcome {
  enum class Kind { Assigned, NeedsProject, AlreadyImported };
  Kind kind = Kind::AlreadyImported;
  bool overlap = false;                       // Assigned: another entry of the project overlaps
  std::optional<std::string> project_name;   // NeedsProject: the name the phone sent
};

struct ImportedEntry {
  tavo_core::TimeEntry entry;
  RemoteImportOutcome outcome;
  std::vector<ChangeRecord> changes;
};

struct TrimmedByProposal {
  std::string entry_id;
  std::vector<ChangeRecord> changes;
};

struct ClientChange {
  tavo_core::Client client;
  std::vector<ChangeRecord> changes;
};

struct ProjectChange {
  tavo_core::Project project;
  std::vector<ChangeRecord> changes;
};

struct ClientAndProject {
  tavo_core::Client client;
  tavo_core::Project project;
  // One record per row the write created or brought back (client first); none when both
  // rows were there and active.
  std::vector<ChangeRecord> changes;
};

struct DeletedProjectEntries {
  std::vector<ChangeRecord> changes;
  std::vector<std::string> ids;  // in deletion order
};

struct EntrySearchResult {
  std::vector<tavo_core::TimeEntry> entries;  // newest start first
  bool truncated = false;          // more entries matched than the limit
};

struct ResetOutcome {
  std::optional<std::filesystem::path> copy;  // the pre-reset copy; absent for a store without a file
  std::size_t deleted = 0;
  std::vector<std::string> ids;  // the deleted entries, read in the deleting transaction; each is in the copy
};

class Store;

// Writes a self-contained copy of the live store to a file; the reset of all entries makes its
// safety copy through it (the store's backup support implements it).
class DatabaseSnapshotter {
 public:
  virtual ~DatabaseSnapshotter() = default;
  virtual StoreStatus snapshot_database(const Store& store, const std::filesystem::path& target) = 0;
};

}  // namespace tavo_storage
