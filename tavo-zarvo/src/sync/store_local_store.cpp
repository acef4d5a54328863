#include "tavo_zarvo/sync/store_local_store.hpp"

#include <iterator>
#include <utility>

#include "tavo_storage/second_connection.hpp"
#include "zarvo_graph/sqlite.hpp"

namespace tavo_zarvo::sync {
namespace {

// The store's answer with a failure turned into its display text.
template <class T>
LocalResult<T> as_text(tavo_storage::StoreResult<T> result) {
  if (!result) return tavo_core::err(result.error().message());
  return std::move(*result);
}

// The first record, in list order, whose suite reference is exactly the id; case counts here,
// though the store's id columns compare without it.
template <class T, class Ref>
std::optional<T> first_linked(std::vector<T> rows, const std::string& id, Ref ref) {
  for (auto& row : rows) {
    const auto& link = row.*ref;
    if (link && *link == id) return std::move(row);
  }
  return std::nullopt;
}

constexpr std::string_view kMeetingEntryPrefix = "pelu-";

}  // namespace

StoreLocalStore::StoreLocalStore(std::filesystem::path store_file, std::filesystem::path container,
                                 tavo_storage::Store store, StoreFollowups followups)
    : store_file_(std::move(store_file)),
      container_(std::move(container)),
      store_(std::move(store)),
      followups_(std::move(followups)) {}

auto StoreLocalStore::list_clients() const -> LocalResult<std::vector<tavo_core::Client>> {
  return as_text(store_.list_clients());
}

auto StoreLocalStore::list_projects() const -> LocalResult<std::vector<tavo_core::Project>> {
  return as_text(store_.list_projects());
}

auto StoreLocalStore::get_client(const std::string& id) const -> LocalResult<std::optional<tavo_core::Client>> {
  return as_text(store_.get_client(id));
}

auto StoreLocalStore::get_project(const std::string& id) const -> LocalResult<std::optional<tavo_core::Project>> {
  return as_text(store_.get_project(id));
}

auto StoreLocalStore::get_entry(const std::string& id) const -> LocalResult<std::optional<tavo_core::TimeEntry>> {
  return as_text(store_.get_entry(id));
}

auto StoreLocalStore::find_project_by_engagement(const std::string& engagement_id) const
    -> LocalResult<std::optional<tavo_core::Project>> {
  auto projects = store_.list_projects();
  if (!projects) return tavo_core::err(projects.error().message());
  return first_linked(std::move(*projects), engagement_id, &tavo_core::Project::zg_engagement_id);
}

auto StoreLocalStore::find_client_by_organization(const std::string& organization_id) const
    -> LocalResult<std::optional<tavo_core::Client>> {
  auto clients = store_.list_clients();
  if (!clients) return tavo_core::err(clients.error().message());
  return first_linked(std::move(*clients), organization_id, &tavo_core::Client::zg_org_id);
}

auto StoreLocalStore::list_finished_entries() const -> LocalResult<std::vector<tavo_core::TimeEntry>> {
  return as_text(store_.finished_entries());
}

auto StoreLocalStore::finished_entries_for(const std::vector<std::string>& client_ids,
                                            const std::vector<std::string>& project_ids) const
    -> LocalResult<std::vector<tavo_core::TimeEntry>> {
  return as_text(store_.relink_entries(client_ids, project_ids));
}

auto StoreLocalStore::projects_of_clients(const std::vector<std::string>& client_ids) const
    -> LocalResult<std::vector<tavo_core::Project>> {
  std::vector<tavo_core::Project> all;
  for (const auto& id : client_ids) {
    auto projects = store_.projects_of_client(id);
    if (!projects) return tavo_core::err(projects.error().message());
    all.insert(all.end(), std::make_move_iterator(projects->begin()), std::make_move_iterator(projects->end()));
  }
  return all;
}

auto StoreLocalStore::list_meeting_entries() const -> LocalResult<std::vector<tavo_core::TimeEntry>> {
  // The ids first, in the order of the whole list, so that only the few meeting entries are
  // read whole out of a store of many.
  std::vector<std::string> ids;
  {
    auto connection = store_.lock_connection();
    auto select = connection->prepare("SELECT id FROM time_entry WHERE substr(id, 1, " +
                                      std::to_string(kMeetingEntryPrefix.size()) + ") = '" +
                                      std::string(kMeetingEntryPrefix) + "' ORDER BY start_time DESC");
    if (!select) return tavo_core::err(select.error().message);
    for (;;) {
      auto row = select->step();
      if (!row) return tavo_core::err(row.error().message);
      if (!*row) break;
      ids.push_back(select->get_text(0));
    }
  }
  std::vector<tavo_core::TimeEntry> entries;
  entries.reserve(ids.size());
  for (const auto& id : ids) {
    auto entry = store_.get_entry(id);
    if (!entry) return tavo_core::err(entry.error().message());
    if (*entry) entries.push_back(std::move(**entry));
  }
  return entries;
}

auto StoreLocalStore::upsert_meeting_entry(const MeetingEntryUpsert& upsert) const
    -> LocalResult<tavo_core::TimeEntry> {
  const std::string id = upsert.source + "-" + upsert.external_id;
  auto stored = store_.upsert_entry(id, upsert.description, upsert.start, upsert.end, tavo_core::Instant::now());
  if (!stored) return tavo_core::err(stored.error().message());
  if (followups_.meeting_entry_stored) followups_.meeting_entry_stored(stored->changes);
  return std::move(stored->entry);
}

tavo_core::Result<void, tavo_storage::StoreError> StoreLocalStore::apply_catalog_changes(
    const std::vector<CatalogChange>& changes) const {
  auto changed = tavo_storage::apply_catalog_changes_reporting({store_file_, container_}, changes);
  if (!changed) return tavo_core::err(std::move(changed).error());
  if (*changed && followups_.catalog_changed) followups_.catalog_changed();
  return tavo_core::ok;
}

}  // namespace tavo_zarvo::sync
