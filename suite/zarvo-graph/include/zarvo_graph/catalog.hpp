#pragma once
// The catalog guard: keeps an application-store write from linking one of its rows to an
// organization or engagement that was deleted suite-wide. It lists the write's catalog links
// before and after the write's SQL (inside the same transaction) and looks up the suite state
// of every link that is new; old links, archived items and removed links always pass.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "zarvo_graph/error.hpp"
#include "zarvo_graph/sqlite.hpp"
#include "zarvo_graph/suite_app.hpp"

namespace zarvo_graph::catalog {

// The German refusal shown when a write touches an item deleted suite-wide.
inline constexpr std::string_view kDeletedSuiteWide =
    "Der Kunde oder das Projekt wurde suiteweit gelöscht. Bitte die Ansicht aktualisieren.";
inline constexpr std::string_view kInvalidCatalogState = "Ungültiger Katalogstatus.";

// (item reference, target URN): the application row that holds a link and the
// "zarvo:core/org/<id>" or "zarvo:core/engagement/<id>" it points at.
using CatalogRef = std::pair<std::string, std::string>;
struct CatalogRefHash {
  std::size_t operator()(const CatalogRef& ref) const noexcept {
    const std::size_t a = std::hash<std::string>{}(ref.first);
    return a ^ (std::hash<std::string>{}(ref.second) + 0x9e3779b97f4a7c15ULL + (a << 6) + (a >> 2));
  }
};
// The links without duplicates. Hashed rather than ordered: a write lists every entry's links
// twice, and only the few new ones are looked at in order (item reference, then URN, bytewise).
using CatalogRefSet = std::unordered_set<CatalogRef, CatalogRefHash>;

enum class CatalogItemState { Active, Archived, Deleted };

// The links of the rows of the application `app` as the connection
// sees them now, uncommitted changes of an open transaction included. Applications without
// catalog links give an empty set without a query.
GraphResult<CatalogRefSet> catalog_refs_of_rows(sqlite::Connection& connection, SuiteApp app);

// Lists the links again and refuses the write when a link that is not in `before` points at an
// item deleted suite-wide. Without new links, or without a regular core.sqlite in the
// container, everything passes.
GraphStatus ensure_refs_not_deleted(const std::filesystem::path& container, const CatalogRefSet& before,
                                    sqlite::Connection& connection, SuiteApp app);

// The state stored under "catalog.state.<urn>" in the core store's meta table: no row is
// Active; any value but "archived" or "deleted" is StoreUnavailable "Ungültiger Katalogstatus.".
GraphResult<CatalogItemState> catalog_state(sqlite::Connection& core, const SuiteUrn& urn);

// Carries a suite-store error through a channel that only knows database errors: the result
// reads as the GraphError's own display text. Where the caller can carry the GraphError itself
// (the application store's database error does), it should.
sqlite::SqliteError graph_error_into_sqlite(GraphError error);

}  // namespace zarvo_graph::catalog
