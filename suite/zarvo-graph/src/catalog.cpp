#include "zarvo_graph/catalog.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "zarvo_graph/suite_app.hpp"

namespace zarvo_graph::catalog {

namespace {

// Links of Tavo's rows: every time entry to its organization (the entry's client, else its
// project's client) and its engagement; every project to its client's organization. A catalog
// id is the row's suite id when linked and its own id otherwise, lower-cased.
constexpr std::string_view kTavoRefs =
    "SELECT 'entry:' || e.id,\n"
    "            'zarvo:core/org/' || lower(coalesce(c.zg_org_id,c.id)),\n"
    "            'zarvo:core/engagement/' || lower(coalesce(p.zg_engagement_id,p.id))\n"
    "            FROM time_entry e LEFT JOIN project p ON p.id=e.project_id\n"
    "            LEFT JOIN client c ON c.id=coalesce(e.client_id,p.client_id)\n"
    "            UNION ALL SELECT 'project:zarvo:core/engagement/' || lower(coalesce(p.zg_engagement_id,p.id)),\n"
    "            'zarvo:core/org/' || lower(coalesce(c.zg_org_id,c.id)), NULL\n"
    "            FROM project p LEFT JOIN client c ON c.id=p.client_id";

constexpr std::string_view kRanvoRefs = "SELECT id, org_urn, engagement_urn FROM invoice";

// A catalog item URN "zarvo:core/<org|engagement>/<id>" in its canonical text (id
// lower-cased), or nothing for any other text, another application or another type.
std::optional<std::string> catalog_item_urn(std::string&& text) {
  // The link query writes most links already canonical: ASCII with a lower-case id. Those
  // need no parse; every write lists all links twice, so this path is hot.
  for (std::string_view prefix : {std::string_view("zarvo:core/org/"), std::string_view("zarvo:core/engagement/")}) {
    if (text.size() <= prefix.size() || text.compare(0, prefix.size(), prefix) != 0) continue;
    const bool canonical = std::all_of(text.begin() + static_cast<std::ptrdiff_t>(prefix.size()), text.end(), [](char c) {
      return static_cast<unsigned char>(c) < 0x80 && !(c >= 'A' && c <= 'Z');
    });
    if (canonical) return std::move(text);
  }
  auto urn = SuiteUrn::parse(text);
  if (!urn || urn->app != SuiteApp::Core || (urn->type != "org" && urn->type != "engagement")) return std::nullopt;
  return urn->to_string();
}

bool is_regular_file_following_links(const std::filesystem::path& path) {
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  return !ec && std::filesystem::is_regular_file(status);
}

// Streams the links of the app's rows to `visit`, each (item reference, canonical URN).
template <class Visit>
GraphStatus visit_refs(sqlite::Connection& connection, SuiteApp app, Visit&& visit) {
  std::string_view sql;
  if (app == SuiteApp::Tavo) sql = kTavoRefs;
  else if (app == SuiteApp::Ranvo) sql = kRanvoRefs;
  else return tavo_core::ok;

  TAVO_ASSIGN_OR_RETURN(auto statement, connection.prepare(sql));
  for (;;) {
    TAVO_ASSIGN_OR_RETURN(auto row, statement.step());
    if (!row) return tavo_core::ok;
    if (statement.is_null(0)) continue;  // a row without an item reference links nothing
    const std::string item = statement.get_text(0);
    for (int column : {1, 2}) {
      auto target = statement.get_optional_text(column);
      if (!target) continue;
      if (auto urn = catalog_item_urn(std::move(*target))) visit(CatalogRef{item, std::move(*urn)});
    }
  }
}

}  // namespace

GraphResult<CatalogRefSet> catalog_refs_of_rows(sqlite::Connection& connection, SuiteApp app) {
  CatalogRefSet refs;
  TAVO_TRY(visit_refs(connection, app, [&](CatalogRef&& ref) { refs.insert(std::move(ref)); }));
  return refs;
}

GraphResult<CatalogItemState> catalog_state(sqlite::Connection& core, const SuiteUrn& urn) {
  TAVO_ASSIGN_OR_RETURN(auto statement, core.prepare("SELECT value FROM meta WHERE key = ?"));
  statement.bind(1, fmt::format("catalog.state.{}", urn.to_string()));
  TAVO_ASSIGN_OR_RETURN(auto row, statement.step());
  if (!row) return CatalogItemState::Active;
  const auto value = statement.get_optional_text(0);
  if (value == "archived") return CatalogItemState::Archived;
  if (value == "deleted") return CatalogItemState::Deleted;
  return tavo_core::err(GraphError::store_unavailable(std::string(kInvalidCatalogState)));
}

GraphStatus ensure_refs_not_deleted(const std::filesystem::path& container, const CatalogRefSet& before,
                                    sqlite::Connection& connection, SuiteApp app) {
  std::vector<CatalogRef> added;
  auto listed = visit_refs(connection, app, [&](CatalogRef&& ref) {
    if (!before.contains(ref)) added.push_back(std::move(ref));
  });
  if (!listed) return tavo_core::err(std::move(listed).error());
  if (added.empty()) return tavo_core::ok;
  std::sort(added.begin(), added.end());
  added.erase(std::unique(added.begin(), added.end()), added.end());

  // Without a core store nothing can have been deleted suite-wide.
  const auto core_path = container / "core.sqlite";
  if (!is_regular_file_following_links(core_path)) return tavo_core::ok;

  TAVO_ASSIGN_OR_RETURN(auto core, sqlite::Connection::open(core_path, sqlite::Connection::Mode::read_only));
  core.set_busy_timeout(5000);

  for (const CatalogRef& ref : added) {
    const auto urn = SuiteUrn::parse(ref.second);
    if (!urn) continue;
    TAVO_ASSIGN_OR_RETURN(auto state, catalog_state(core, *urn));
    if (state == CatalogItemState::Deleted) {
      return tavo_core::err(GraphError::store_unavailable(std::string(kDeletedSuiteWide)));
    }
  }
  return tavo_core::ok;
}

sqlite::SqliteError graph_error_into_sqlite(GraphError error) {
  sqlite::SqliteError out;
  if (const auto* inner = error.sqlite_error()) {
    out.code = inner->code;
    out.extended_code = inner->extended_code;
  }
  out.message = error.message();
  return out;
}

}  // namespace zarvo_graph::catalog
