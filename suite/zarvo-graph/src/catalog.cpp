#include "zarvo_graph/catalog.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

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

constexpr std::array<std::string_view, 5> kSuiteApps = {"pelu", "tavo", "ranvo", "core", "vux"};

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool has_ascii_upper(std::string_view text) {
  for (char c : text) {
    if (c >= 'A' && c <= 'Z') return true;
  }
  return false;
}

// A catalog item URN "zarvo:core/<org|engagement>/<id>" in its canonical text (id
// lower-cased), or nothing for any other text, another application or another type.
std::optional<std::string> catalog_item_urn(std::string&& whole) {
  std::string_view text = whole;
  constexpr std::string_view prefix = "zarvo:";
  if (text.substr(0, prefix.size()) != prefix) return std::nullopt;
  text.remove_prefix(prefix.size());
  const auto app_end = text.find('/');
  if (app_end == std::string_view::npos) return std::nullopt;
  const std::string_view app = text.substr(0, app_end);
  bool known_app = false;
  for (auto a : kSuiteApps) known_app = known_app || a == app;
  if (!known_app) return std::nullopt;
  const std::string_view rest = text.substr(app_end + 1);
  const auto type_end = rest.find('/');
  if (type_end == std::string_view::npos || type_end == 0) return std::nullopt;
  const std::string_view type = rest.substr(0, type_end);
  const std::string_view id = rest.substr(type_end + 1);
  if (id.empty()) return std::nullopt;
  if (app != "core" || (type != "org" && type != "engagement")) return std::nullopt;
  if (!has_ascii_upper(id)) return std::move(whole);  // already canonical, as the link query writes it
  return fmt::format("zarvo:core/{}/{}", type, ascii_lower(id));
}

bool is_regular_file_following_links(const std::filesystem::path& path) {
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  return !ec && std::filesystem::is_regular_file(status);
}


// Streams the links of the app's rows to `visit`, each (item reference, canonical URN).
template <class Visit>
GraphStatus visit_refs(sqlite::Connection& connection, std::string_view app_id, Visit&& visit) {
  std::string_view sql;
  if (app_id == "tavo") sql = kTavoRefs;
  else if (app_id == "ranvo") sql = kRanvoRefs;
  else return tavo_core::ok;

  auto statement = connection.prepare(sql);
  if (!statement) return tavo_core::err(GraphError(statement.error()));
  for (;;) {
    auto row = statement->step();
    if (!row) return tavo_core::err(GraphError(row.error()));
    if (!*row) return tavo_core::ok;
    if (statement->is_null(0)) continue;  // a row without an item reference links nothing
    const std::string item = statement->get_text(0);
    for (int column : {1, 2}) {
      auto target = statement->get_optional_text(column);
      if (!target) continue;
      if (auto urn = catalog_item_urn(std::move(*target))) visit(CatalogRef{item, std::move(*urn)});
    }
  }
}

}  // namespace

GraphResult<CatalogRefSet> catalog_refs_of_rows(sqlite::Connection& connection, std::string_view app_id) {
  CatalogRefSet refs;
  auto listed = visit_refs(connection, app_id, [&](CatalogRef&& ref) { refs.insert(std::move(ref)); });
  if (!listed) return tavo_core::err(std::move(listed).error());
  return refs;
}

GraphResult<CatalogItemState> catalog_state(sqlite::Connection& core, std::string_view urn) {
  auto statement = core.prepare("SELECT value FROM meta WHERE key = ?");
  if (!statement) return tavo_core::err(GraphError(statement.error()));
  statement->bind(1, fmt::format("catalog.state.{}", urn));
  auto row = statement->step();
  if (!row) return tavo_core::err(GraphError(row.error()));
  if (!*row) return CatalogItemState::Active;
  const auto value = statement->get_optional_text(0);
  if (value == "archived") return CatalogItemState::Archived;
  if (value == "deleted") return CatalogItemState::Deleted;
  return tavo_core::err(GraphError::store_unavailable(std::string(kInvalidCatalogState)));
}

GraphStatus ensure_refs_not_deleted(const std::filesystem::path& container, const CatalogRefSet& before,
                                    sqlite::Connection& connection, std::string_view app_id) {
  std::vector<CatalogRef> added;
  auto listed = visit_refs(connection, app_id, [&](CatalogRef&& ref) {
    if (!before.contains(ref)) added.push_back(std::move(ref));
  });
  if (!listed) return tavo_core::err(std::move(listed).error());
  if (added.empty()) return tavo_core::ok;
  std::sort(added.begin(), added.end());
  added.erase(std::unique(added.begin(), added.end()), added.end());

  // Without a core store nothing can have been deleted suite-wide.
  const auto core_path = container / "core.sqlite";
  if (!is_regular_file_following_links(core_path)) return tavo_core::ok;

  auto core = sqlite::Connection::open(core_path, sqlite::Connection::Mode::read_only);
  if (!core) return tavo_core::err(GraphError(core.error()));
  core->set_busy_timeout(5000);

  for (const CatalogRef& ref : added) {
    auto state = catalog_state(*core, ref.second);
    if (!state) return tavo_core::err(std::move(state).error());
    if (*state == CatalogItemState::Deleted) {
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
