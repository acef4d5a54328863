#pragma once
// The catalog guard: keeps an application-store write from linking one of its rows to an
// organization or engagement that was deleted suite-wide. It lists the write's catalog links
// before and after the write's SQL (inside the same transaction) and looks up the suite state
// of every link that is new; old links, archived items and removed links always pass.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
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

namespace detail {
struct CoreReader;  // a kept read-only connection to core.sqlite
}  // namespace detail

// The guard of one application-store write at the cost of what the write changes; it refuses
// exactly what catalog_refs_of_rows before the write and ensure_refs_not_deleted after it would
// refuse, with the same first refusal. Only a new link to an item whose stored state is not
// "archived" (deleted, or an invalid value) can be refused, so before the write it reads those
// items from core.sqlite: with none, or without a regular core.sqlite, nothing is listed at
// all. Otherwise, on a connection that carries the guard's triggers
// (install_write_guard_capture), only the rows the write touched and the rows that take their
// links from them are looked at, as they were before the write and as they are after it; on
// another connection the links to those items are listed before and after the write. When
// the read of core.sqlite fails it falls back to the full listings, so that a broken or busy
// core store fails the write as the full guard would. The read-only connection to core.sqlite
// is kept for the next write while the path still names the same readable file: opening the
// core store and reading its schema costs far more than the guard's own queries.
class WriteGuard {
 public:
  enum class Scope {
    Nothing,  // nothing can be refused: no listing
    Changed,  // the links of the rows the write touched, to the items that are not archived
    Watched,  // links to the items that are not archived
    Full,     // every link, as the full guard lists them
  };

  // Inside the writer lock and the write's transaction, before the write's SQL.
  static GraphResult<WriteGuard> before_write(const std::filesystem::path& container, sqlite::Connection& connection,
                                              SuiteApp app);
  // After the write's SQL, on the same connection and inside the same transaction.
  GraphStatus after_write(sqlite::Connection& connection);

  Scope scope() const { return scope_; }

  WriteGuard(WriteGuard&& other) noexcept;
  WriteGuard& operator=(WriteGuard&& other) noexcept;
  ~WriteGuard();

 private:
  WriteGuard(std::filesystem::path container, SuiteApp app);

  std::filesystem::path container_;
  SuiteApp app_;
  Scope scope_ = Scope::Nothing;
  // The read-only core store for this write (given back for the next one); in Watched also
  // the URN texts of its items not archived and their links before the write.
  std::unique_ptr<detail::CoreReader> core_;
  std::unordered_set<std::string> watched_;
  CatalogRefSet before_;
  // In Changed, the connection whose triggers are on until after_write (or until the guard
  // goes, on the ways out of a failed write).
  sqlite::Connection* capturing_ = nullptr;
};

// Gives the connection (an application store's, of Tavo's tables) the temporary triggers that
// keep, while a write guard runs, the link columns of every client, project and time entry the
// write touches as they were before. Once per connection, after its schema is in place.
sqlite::Status install_write_guard_capture(sqlite::Connection& connection);

// The state stored under "catalog.state.<urn>" in the core store's meta table: no row is
// Active; any value but "archived" or "deleted" is StoreUnavailable "Ungültiger Katalogstatus.".
GraphResult<CatalogItemState> catalog_state(sqlite::Connection& core, const SuiteUrn& urn);
// The state a stored "catalog.state.<urn>" value names; StoreUnavailable for any other value.
GraphResult<CatalogItemState> catalog_state_of_value(const std::optional<std::string>& value);

// Carries a suite-store error through a channel that only knows database errors: the result
// reads as the GraphError's own display text. Where the caller can carry the GraphError itself
// (the application store's database error does), it should.
sqlite::SqliteError graph_error_into_sqlite(GraphError error);

}  // namespace zarvo_graph::catalog
