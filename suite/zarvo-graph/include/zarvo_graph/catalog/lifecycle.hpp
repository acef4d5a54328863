#pragma once
// The suite catalog's lifecycle: retiring an organization or engagement (archived while
// anything in the suite still refers to it, deleted once nothing does), the check for such
// references, the catalog change event, and the registration of where each application's own
// store file lies (the catalog source, which the reference check reads).

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "zarvo_graph/catalog.hpp"
#include "zarvo_graph/error.hpp"
#include "zarvo_graph/sqlite.hpp"
#include "zarvo_graph/suite_app.hpp"

namespace zarvo_graph::core_store {
class CoreStore;
}

namespace zarvo_graph::catalog {

// The name the catalog writes give the state of an entry.
using CatalogEntryState = CatalogItemState;

inline constexpr std::string_view kItemNotFound = "Der Kunde oder das Projekt wurde nicht gefunden.";
inline constexpr std::string_view kCatalogUnavailable = "Katalog nicht verfügbar.";
inline constexpr std::string_view kCatalogSourceUnavailable = "Katalog-Datenquelle nicht verfügbar.";
inline constexpr std::string_view kInvalidDataPath = "Ungültiger Datenpfad.";

// The catalog URNs "zarvo:core/org/<id>" and "zarvo:core/engagement/<id>", id lower-cased.
SuiteUrn organization_urn(std::string_view id);
SuiteUrn engagement_urn(std::string_view id);

// On the caller's connection and transaction: deletes the belongs_to edges that lead out of the
// node (URN text); the number deleted.
sqlite::Result<std::size_t> delete_belongs_to_edges(sqlite::Connection& core, std::string urn);

// Inside an open core transaction: appends the "catalog.changed" event for the URN, app
// "core", payload "{}", stamped now.
GraphStatus append_catalog_event(sqlite::Connection& core, const SuiteUrn& urn);

// Whether the parsed JSON names the item: a member "orgId" (for an org, else "engagementId")
// whose string equals the id ignoring ASCII case, or any string equal to the URN text ignoring
// ASCII case, searched depth-first.
bool json_refers_to(const nlohmann::json& value, const SuiteUrn& urn);

// Whether anything in the suite still refers to the item: an edge (but an engagement's own
// outgoing belongs_to), an engagement or contact of an organization, a node of any
// application's projection, or a row of an application store. Files that cannot be read count
// as a reference; only failures on the core connection are errors.
GraphResult<bool> catalog_item_in_use(sqlite::Connection& core, const std::filesystem::path& container,
                                      const SuiteUrn& urn);

// Inside an open core write: archives the item (on the list, or in use) or deletes it with its
// outgoing belongs_to edges, records its state and appends the catalog event. An item already
// deleted stays so without a write; a missing row is StoreUnavailable kItemNotFound.
GraphResult<CatalogItemState> retire_entry(sqlite::Connection& core, const std::filesystem::path& container,
                                           const SuiteUrn& urn, const std::vector<SuiteUrn>& always_archive);

// Retires the item (an organization after each of its engagements, all in one transaction)
// while holding catalog.oslock (10 s), then posts one change.
GraphResult<CatalogItemState> retire_under_catalog_lock(core_store::CoreStore& store, const SuiteUrn& urn,
                                                        const std::vector<SuiteUrn>& always_archive);

// Records the canonical path of the store file of Tavo or Ranvo as its catalog source in the
// container's core store. Any other application, or a path that is not an existing regular
// file (links followed), is StoreUnavailable kCatalogSourceUnavailable.
GraphStatus register_catalog_source(const std::filesystem::path& container, SuiteApp app,
                                    const std::filesystem::path& store_file);

}  // namespace zarvo_graph::catalog
