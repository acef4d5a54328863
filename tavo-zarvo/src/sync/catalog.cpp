#include "tavo_zarvo/sync/catalog.hpp"

#include <cstddef>
#include <map>
#include <optional>
#include <utility>

#include "tavo_core/log.hpp"
#include "tavo_core/unicode.hpp"
#include "tavo_zarvo/sync/service.hpp"
#include "zarvo_graph/catalog/lifecycle.hpp"
#include "zarvo_graph/core_store/core_store.hpp"
#include "zarvo_graph/graph_reader.hpp"

namespace tavo_zarvo::sync::catalog {
namespace {

using zarvo_graph::catalog::CatalogItemState;

constexpr std::string_view kCatalogLogTarget = "tavo_zarvo::sync::catalog";

bool ascii_equal(std::string_view a, std::string_view b) {
  return tavo_core::unicode::ascii_lower(a) == tavo_core::unicode::ascii_lower(b);
}

template <class Row, class Ref>
tavo_core::Result<std::optional<Row>, std::string> unique_linked(std::vector<Row> rows, const std::string& catalog_id,
                                                                 Ref ref) {
  const Row* linked = nullptr;
  for (const auto& row : rows) {
    const auto& link = row.*ref;
    if (!link || !ascii_equal(*link, catalog_id)) continue;
    if (linked) return tavo_core::err(std::string(kAmbiguousLink));
    linked = &row;
  }
  if (!linked) {
    for (const auto& row : rows) {
      if (!(row.*ref) && ascii_equal(row.id, catalog_id)) {
        linked = &row;
        break;
      }
    }
  }
  if (!linked) return std::optional<Row>();
  // The first row with exactly that id.
  for (auto& row : rows) {
    if (row.id == linked->id) return std::optional<Row>(std::move(row));
  }
  return std::optional<Row>();
}

// The sweep's changes in order and, for each delete among them by its place, the deactivation
// that replaces it when its row is still referenced (none when the row is already inactive)
// and the catalog URN, for the warning.
struct SweepFallback {
  std::optional<CatalogChange> instead;
  std::string item;
};
struct Sweep {
  std::vector<CatalogChange> changes;
  std::map<std::size_t, SweepFallback> deletes;
};

tavo_storage::UpdateProject deactivate_project(const std::string& id) {
  tavo_storage::UpdateProject patch;
  patch.id = id;
  patch.is_active = false;
  return patch;
}

tavo_storage::UpdateClient deactivate_client(const std::string& id) {
  tavo_storage::UpdateClient patch;
  patch.id = id;
  patch.is_active = false;
  return patch;
}

// The sweep's changes in one write; when that fails on a delete, each change alone, a refused
// delete replaced by its deactivation.
tavo_core::Result<void, std::string> apply_sweep(SuiteSync& sync, const Sweep& sweep) {
  if (sweep.changes.empty()) return tavo_core::ok;
  auto applied = sync.apply_local_writes(sweep.changes);
  if (applied) return tavo_core::ok;
  if (sweep.deletes.empty()) return tavo_core::err(applied.error().message());
  for (std::size_t n = 0; n < sweep.changes.size(); ++n) {
    const auto& change = sweep.changes[n];
    auto one = sync.apply_local_writes({change});
    if (one) continue;
    const auto fallback = sweep.deletes.find(n);
    if (fallback == sweep.deletes.end()) return tavo_core::err(one.error().message());
    tavo_core::log::warn(kCatalogLogTarget,
                         "zarvo sync: {} is deleted in the catalog but its local row is still in use; the row is "
                         "deactivated instead: {}",
                         fallback->second.item, one.error().message());
    if (!fallback->second.instead) continue;
    if (auto deactivated = sync.apply_local_writes({*fallback->second.instead}); !deactivated) {
      return tavo_core::err(deactivated.error().message());
    }
  }
  return tavo_core::ok;
}

// An item linked to two local rows fails alone: the sweep goes on with the other items.
void skip_ambiguous(const zarvo_graph::SuiteUrn& urn, const std::string& text) {
  tavo_core::log::warn(kCatalogLogTarget, "zarvo sync: catalog item {} not applied: {}", urn.to_string(), text);
}

}  // namespace

tavo_core::Result<std::optional<tavo_core::Client>, std::string> unique_linked_client(
    std::vector<tavo_core::Client> clients, const std::string& catalog_id) {
  return unique_linked(std::move(clients), catalog_id, &tavo_core::Client::zg_org_id);
}

tavo_core::Result<std::optional<tavo_core::Project>, std::string> unique_linked_project(
    std::vector<tavo_core::Project> projects, const std::string& catalog_id) {
  return unique_linked(std::move(projects), catalog_id, &tavo_core::Project::zg_engagement_id);
}

namespace {

// The link rule of unique_linked over one list, for many lookups: the rows by their link and,
// among the rows without one, by their own id, both ASCII case folded.
template <class Row, class Ref>
class LinkIndex {
 public:
  LinkIndex(std::vector<Row> rows, Ref ref) : rows_(std::move(rows)) {
    for (std::size_t i = 0; i < rows_.size(); ++i) {
      const auto& link = rows_[i].*ref;
      if (link) {
        auto& found = by_link_[tavo_core::unicode::ascii_lower(*link)];
        if (found.size() < 2) found.push_back(i);
      } else {
        by_id_.emplace(tavo_core::unicode::ascii_lower(rows_[i].id), i);
      }
    }
  }

  tavo_core::Result<const Row*, std::string> find(const std::string& catalog_id) const {
    const auto key = tavo_core::unicode::ascii_lower(catalog_id);
    if (auto linked = by_link_.find(key); linked != by_link_.end()) {
      if (linked->second.size() > 1) return tavo_core::err(std::string(kAmbiguousLink));
      return &rows_[linked->second.front()];
    }
    // emplace kept the first row of an id.
    if (auto own = by_id_.find(key); own != by_id_.end()) return &rows_[own->second];
    return static_cast<const Row*>(nullptr);
  }

 private:
  std::vector<Row> rows_;
  std::map<std::string, std::vector<std::size_t>> by_link_;
  std::map<std::string, std::size_t> by_id_;
};

// One pass of the sweep over the items of one type word: the linked row of each retired item
// is deleted (deactivated instead when it is still in use) or deactivated. The rows are read
// once, when the first retired item of the type comes.
template <class List, class Ref, class Delete, class Deactivate>
tavo_core::Result<void, std::string> sweep_type(
    const std::vector<std::pair<zarvo_graph::SuiteUrn, CatalogItemState>>& states, std::string_view type, List list,
    Ref ref, Delete delete_of, Deactivate deactivate, Sweep& out) {
  using Row = typename std::decay_t<decltype(*list())>::value_type;
  std::optional<LinkIndex<Row, Ref>> index;
  for (const auto& [urn, state] : states) {
    if (urn.type != type || state == CatalogItemState::Active) continue;
    if (!index) {
      auto rows = list();
      if (!rows) return tavo_core::err(SyncError::local(rows.error()).message());
      index.emplace(std::move(*rows), ref);
    }
    auto found = index->find(urn.id);
    if (!found) {
      skip_ambiguous(urn, found.error());
      continue;
    }
    const Row* linked = *found;
    if (!linked) continue;
    if (state == CatalogItemState::Deleted) {
      out.deletes.emplace(out.changes.size(),
                          SweepFallback{linked->is_active ? std::optional<CatalogChange>(deactivate(linked->id))
                                                          : std::nullopt,
                                        urn.to_string()});
      out.changes.push_back(delete_of(linked->id));
    } else if (linked->is_active) {
      out.changes.push_back(deactivate(linked->id));
    }
  }
  return tavo_core::ok;
}

}  // namespace

tavo_core::Result<void, std::string> reconcile_catalog(SuiteSync& sync) {
  auto reader = zarvo_graph::GraphReader::open(sync.container());
  auto states = reader.catalog_states();
  if (!states) return tavo_core::err(states.error().message());
  const auto& local = sync.local();
  // Projects first, so that a client whose projects go in the same sweep can go too.
  Sweep changes;
  changes.changes.reserve(states->size());
  TAVO_TRY(sweep_type(
      *states, "engagement", [&] { return local.list_projects(); }, &tavo_core::Project::zg_engagement_id,
      [](const std::string& id) { return CatalogChange(tavo_storage::DeleteProject{id}); }, deactivate_project,
      changes));
  TAVO_TRY(sweep_type(
      *states, "org", [&] { return local.list_clients(); }, &tavo_core::Client::zg_org_id,
      [](const std::string& id) { return CatalogChange(tavo_storage::DeleteClient{id}); }, deactivate_client,
      changes));
  return apply_sweep(sync, changes);
}

void reconcile_customer(SuiteSync& sync, const std::string& organization_id) {
  auto run = [&]() -> tavo_core::Result<void, std::string> {
    auto reader = zarvo_graph::GraphReader::open(sync.container());
    auto organization = reader.organization(organization_id);
    if (!organization) return tavo_core::err(organization.error().message());
    if (!*organization) return tavo_core::ok;
    const auto& org = **organization;
    bool archived = false;
    if (auto* core = reader.core()) {
      auto state = zarvo_graph::catalog::catalog_state(*core, zarvo_graph::catalog::organization_urn(org.id));
      if (!state) return tavo_core::err(state.error().message());
      archived = *state == CatalogItemState::Archived;
    }
    auto clients = sync.local().list_clients();
    if (!clients) return tavo_core::err(SyncError::local(clients.error()).message());
    TAVO_ASSIGN_OR_RETURN(auto linked, unique_linked_client(std::move(*clients), organization_id));
    if (!linked) {
      auto same_id = sync.local().get_client(organization_id);
      if (!same_id) return tavo_core::err(SyncError::local(same_id.error()).message());
      if (*same_id) return tavo_core::err(std::string("Local customer ID belongs to another organization"));
      tavo_core::Client client;
      client.id = org.id;
      client.name = org.name;
      client.color = org.color;
      client.hourly_rate = 0.0;
      client.zg_org_id = org.id;
      client.is_active = !archived;
      client.created_at = org.created_at;
      client.updated_at = org.updated_at;
      if (auto inserted = sync.apply_local_writes({tavo_storage::InsertClient{std::move(client)}}); !inserted) {
        return tavo_core::err(inserted.error().message());
      }
      return tavo_core::ok;
    }
    tavo_storage::UpdateClient patch;
    patch.id = linked->id;
    // A client changed here after the organisation keeps its own name and colour.
    if (!linked->updated_at || !(org.updated_at < *linked->updated_at)) {
      if (linked->name != org.name) patch.name = org.name;
      if (org.color && linked->color != org.color) patch.color = org.color;
    }
    if (!linked->zg_org_id) patch.zg_org_id = org.id;
    if (archived && linked->is_active) patch.is_active = false;
    if (!patch.name && !patch.color && !patch.zg_org_id && !patch.is_active) return tavo_core::ok;
    if (auto patched = sync.apply_local_writes({patch}); !patched) return tavo_core::err(patched.error().message());
    return tavo_core::ok;
  };
  if (auto done = run(); !done) {
    sync.mark_full_repair();
    tavo_core::log::warn(kCatalogLogTarget, "catalog customer reconciliation failed: {}", done.error());
  }
}

namespace {

// The retirement of one local row's catalog item; Row is a client or a project.
template <class Row, class Read, class List, class Linked, class Retire>
tavo_core::Result<CatalogItemState, std::string> retire_item(SuiteSync& sync, const std::string& id, Read read,
                                                             List list, Linked linked_of, Retire retire,
                                                             std::string_view not_found,
                                                             std::string_view not_unique,
                                                             const std::optional<std::string> Row::*ref) {
  sync.full_uplift();
  auto lock = sync.hold_sync_lock();
  auto row = read(id);
  if (!row) return tavo_core::err(row.error());
  if (!*row) return tavo_core::err(std::string(not_found));
  const std::string key = tavo_core::unicode::to_lower(((**row).*ref).value_or((**row).id));
  auto rows = list();
  if (!rows) return tavo_core::err(rows.error());
  TAVO_ASSIGN_OR_RETURN(auto linked, linked_of(std::move(*rows), key));
  if (!linked || !ascii_equal(linked->id, (**row).id)) return tavo_core::err(std::string(not_unique));
  CatalogItemState state;
  {
    auto core = zarvo_graph::core_store::CoreStore::open(sync.container());
    if (!core) return tavo_core::err(core.error().message());
    auto retired = retire(*core, key);
    if (!retired) return tavo_core::err(retired.error().message());
    state = *retired;
  }
  TAVO_TRY(reconcile_catalog(sync));
  return state;
}

}  // namespace

tavo_core::Result<CatalogItemState, std::string> retire_client_organization(SuiteSync& sync,
                                                                            const std::string& client_id) {
  const auto& local = sync.local();
  return retire_item(
      sync, client_id, [&](const std::string& id) { return local.get_client(id); },
      [&] { return local.list_clients(); }, unique_linked_client,
      [](zarvo_graph::core_store::CoreStore& core, const std::string& key) { return core.retire_organization(key); },
      "Kunde nicht gefunden.", "Der Kunde ist nicht eindeutig dem gemeinsamen Katalog zugeordnet.",
      &tavo_core::Client::zg_org_id);
}

tavo_core::Result<CatalogItemState, std::string> retire_project_engagement(SuiteSync& sync,
                                                                           const std::string& project_id) {
  const auto& local = sync.local();
  return retire_item(
      sync, project_id, [&](const std::string& id) { return local.get_project(id); },
      [&] { return local.list_projects(); }, unique_linked_project,
      [](zarvo_graph::core_store::CoreStore& core, const std::string& key) { return core.retire_engagement(key); },
      "Projekt nicht gefunden.", "Das Projekt ist nicht eindeutig dem gemeinsamen Katalog zugeordnet.",
      &tavo_core::Project::zg_engagement_id);
}

}  // namespace tavo_zarvo::sync::catalog
