#include "zarvo_graph/catalog.hpp"

#include "zarvo_graph/core_store/core_readonly.hpp"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <unordered_set>
#include <vector>

#include "catalog_changes.hpp"
#include "zarvo_graph/suite_app.hpp"

namespace zarvo_graph::catalog {

namespace detail {

// Which file a path named when its connection was opened.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

struct CoreReader {
  std::string path;
  FileIdentity identity;
  sqlite::Connection connection;
  // The items not archived as last read and the core store's data version before that read:
  // the version moves with every commit of another connection, and this one never writes.
  std::optional<std::int64_t> items_version = std::nullopt;
  std::unordered_set<std::string> items = {};
};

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

}  // namespace detail

namespace {

using detail::catalog_item_urn;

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

// The same links, found through the rows they hang on. Every project with the link of its own
// row and the two URNs its entries may take from it (its engagement, and its client's
// organization for entries without a client of their own), then every client with its
// organization. Clients and projects are few; entries are many, so they are listed only per
// client or project that links to a watched item, through the indexed ids, with the columns
// and joins of the full listing.
constexpr std::string_view kTavoLinkHolders =
    "SELECT 'project', p.id, 'project:zarvo:core/engagement/' || lower(coalesce(p.zg_engagement_id,p.id)),\n"
    "            'zarvo:core/org/' || lower(coalesce(c.zg_org_id,c.id)),\n"
    "            'zarvo:core/engagement/' || lower(coalesce(p.zg_engagement_id,p.id))\n"
    "            FROM project p LEFT JOIN client c ON c.id=p.client_id\n"
    "            UNION ALL SELECT 'client', c.id, NULL, 'zarvo:core/org/' || lower(coalesce(c.zg_org_id,c.id)), NULL\n"
    "            FROM client c";
constexpr std::string_view kTavoEntryRefsOfProject =
    "SELECT 'entry:' || e.id,\n"
    "            'zarvo:core/org/' || lower(coalesce(c.zg_org_id,c.id)),\n"
    "            'zarvo:core/engagement/' || lower(coalesce(p.zg_engagement_id,p.id))\n"
    "            FROM time_entry e LEFT JOIN project p ON p.id=e.project_id\n"
    "            LEFT JOIN client c ON c.id=coalesce(e.client_id,p.client_id)\n"
    "            WHERE e.project_id = ?1";
// For a project linked only through its client's organization: the entries that take their
// organization from it, those without a client of their own. The unary plus keeps the planner
// on the project index (entries without a client may be many).
constexpr std::string_view kTavoEntryRefsOfProjectWithoutClient =
    "SELECT 'entry:' || e.id,\n"
    "            'zarvo:core/org/' || lower(coalesce(c.zg_org_id,c.id)),\n"
    "            'zarvo:core/engagement/' || lower(coalesce(p.zg_engagement_id,p.id))\n"
    "            FROM time_entry e LEFT JOIN project p ON p.id=e.project_id\n"
    "            LEFT JOIN client c ON c.id=coalesce(e.client_id,p.client_id)\n"
    "            WHERE e.project_id = ?1 AND +e.client_id IS NULL";
// The entries with a client of their own: their organization is that client's (the full
// listing's join on coalesce(e.client_id, p.client_id) finds no other), so only their
// engagement is read.
constexpr std::string_view kTavoEntryRefsOfClient =
    "SELECT 'entry:' || e.id,\n"
    "            'zarvo:core/engagement/' || lower(coalesce(p.zg_engagement_id,p.id))\n"
    "            FROM time_entry e LEFT JOIN project p ON p.id=e.project_id\n"
    "            WHERE e.client_id = ?1";

// The catalog items whose state can refuse a link: every state row but "archived" ones.
constexpr std::string_view kNotArchivedItems =
    "SELECT substr(key,15) FROM meta WHERE substr(key,1,14)='catalog.state.' AND value IS NOT 'archived'";

bool is_regular_file_following_links(const std::filesystem::path& path) {
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  return !ec && std::filesystem::is_regular_file(status);
}

// Streams the links of the statement's rows (item reference; two URN columns) whose canonical
// URN `wanted` accepts to `visit`, each (item reference, canonical URN).
template <class Wanted, class Visit>
GraphStatus visit_rows(sqlite::Statement& statement, Wanted&& wanted, Visit&& visit) {
  for (;;) {
    TAVO_ASSIGN_OR_RETURN(auto row, statement.step());
    if (!row) return tavo_core::ok;
    if (statement.is_null(0)) continue;  // a row without an item reference links nothing
    std::optional<std::string> item;
    for (int column : {1, 2}) {
      auto target = statement.get_optional_text(column);
      if (!target) continue;
      auto urn = catalog_item_urn(std::move(*target));
      if (!urn || !wanted(*urn)) continue;
      if (!item) item = statement.get_text(0);
      visit(CatalogRef{*item, std::move(*urn)});
    }
  }
}

template <class Visit>
GraphStatus visit_rows(sqlite::Statement& statement, Visit&& visit) {
  return visit_rows(statement, [](const std::string&) { return true; }, std::forward<Visit>(visit));
}

// Streams the links of the app's rows to `visit`, each (item reference, canonical URN).
template <class Visit>
GraphStatus visit_refs(sqlite::Connection& connection, SuiteApp app, Visit&& visit) {
  std::string_view sql;
  if (app == SuiteApp::Tavo) sql = kTavoRefs;
  else if (app == SuiteApp::Ranvo) sql = kRanvoRefs;
  else return tavo_core::ok;

  TAVO_ASSIGN_OR_RETURN(auto statement, connection.prepare(sql));
  return visit_rows(statement, std::forward<Visit>(visit));
}

using UrnTexts = std::unordered_set<std::string>;

bool watched_urn(const UrnTexts& watched, std::optional<std::string> text) {
  if (!text) return false;
  const auto urn = catalog_item_urn(std::move(*text));
  return urn && watched.contains(*urn);
}

// Streams the links of Tavo's rows whose URN is watched to `keep`: the full listing's links
// restricted to those URNs, read through the clients and projects that carry them; a link may
// come twice. Runs on every guarded write while an item is deleted suite-wide, so its
// statements stay prepared.
template <class Keep>
GraphStatus visit_watched_tavo_refs(sqlite::Connection& connection, const UrnTexts& watched, Keep&& keep) {
  auto is_watched = [&](const std::string& urn) { return watched.contains(urn); };
  std::vector<std::string> projects;                 // linked through their engagement
  std::vector<std::string> projects_of_clients;      // linked only through their client
  std::vector<std::pair<std::string, std::string>> clients;  // (id, its watched organization)
  {
    TAVO_ASSIGN_OR_RETURN(auto holders, connection.prepare_cached(kTavoLinkHolders));
    for (;;) {
      TAVO_ASSIGN_OR_RETURN(auto row, holders.step());
      if (!row) break;
      const bool is_project = holders.get_text(0) == "project";
      std::string id = holders.get_text(1);
      auto organization = holders.get_optional_text(3);
      std::optional<std::string> watched_organization;
      if (organization) {
        auto urn = catalog_item_urn(std::move(*organization));
        if (urn && watched.contains(*urn)) watched_organization = std::move(urn);
      }
      if (!is_project) {  // a client: the organization of its entries
        if (watched_organization) clients.emplace_back(std::move(id), std::move(*watched_organization));
        continue;
      }
      // A project: its own link to its client's organization, and its entries, which take
      // their engagement from it, and their organization too when they have no client.
      if (watched_organization && !holders.is_null(2)) keep(CatalogRef{holders.get_text(2), *watched_organization});
      if (watched_urn(watched, holders.get_optional_text(4))) projects.push_back(std::move(id));
      else if (watched_organization) projects_of_clients.push_back(std::move(id));
    }
  }
  // An entry may be listed twice: through its client and through its project.
  auto list_entries = [&](std::string_view sql, const std::vector<std::string>& ids) -> GraphStatus {
    if (ids.empty()) return tavo_core::ok;
    TAVO_ASSIGN_OR_RETURN(auto entries, connection.prepare_cached(sql));
    for (const auto& id : ids) {
      entries.bind(1, id);
      TAVO_TRY(visit_rows(entries, is_watched, keep));
      TAVO_TRY(entries.reset());
    }
    return tavo_core::ok;
  };
  TAVO_TRY(list_entries(kTavoEntryRefsOfProject, projects));
  TAVO_TRY(list_entries(kTavoEntryRefsOfProjectWithoutClient, projects_of_clients));
  if (clients.empty()) return tavo_core::ok;
  TAVO_ASSIGN_OR_RETURN(auto entries, connection.prepare_cached(kTavoEntryRefsOfClient));
  for (const auto& [id, organization] : clients) {
    entries.bind(1, id);
    for (;;) {
      TAVO_ASSIGN_OR_RETURN(auto row, entries.step());
      if (!row) break;
      if (entries.is_null(0)) continue;
      std::string item = entries.get_text(0);
      if (auto engagement = entries.get_optional_text(1)) {
        auto urn = catalog_item_urn(std::move(*engagement));
        if (urn && is_watched(*urn)) keep(CatalogRef{item, std::move(*urn)});
      }
      keep(CatalogRef{std::move(item), organization});
    }
    TAVO_TRY(entries.reset());
  }
  return tavo_core::ok;
}

// The URN texts of the items whose stored state is not "archived", or nothing when the core
// store cannot be read. Read again only when the core store changed since the last read.
std::optional<UrnTexts> not_archived_items(detail::CoreReader& reader) {
  sqlite::Connection& core = reader.connection;
  std::int64_t version = 0;
  {
    auto pragma = core.prepare_cached("PRAGMA data_version");
    if (!pragma) return std::nullopt;
    auto row = pragma->step();
    if (!row || !*row) return std::nullopt;
    version = pragma->get_int64(0);
  }
  if (reader.items_version == version) return reader.items;
  auto select = core.prepare_cached(kNotArchivedItems);
  if (!select) return std::nullopt;
  UrnTexts items;
  for (;;) {
    auto row = select->step();
    if (!row) return std::nullopt;
    if (!*row) break;
    items.insert(select->get_text(0));
  }
  reader.items_version = version;
  reader.items = items;
  return items;
}

// New links in the set's order (item reference, then URN, bytewise); the first whose item is
// deleted suite-wide, or whose state cannot be read or is invalid, refuses the write.
GraphStatus check_new_refs(sqlite::Connection& core, std::vector<CatalogRef> added) {
  std::sort(added.begin(), added.end());
  added.erase(std::unique(added.begin(), added.end()), added.end());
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

GraphResult<sqlite::Connection> open_core_read_only(const std::filesystem::path& core_path) {
  auto core = core_store::open_core_readonly(core_path);
  if (!core) return tavo_core::err(GraphError(std::move(core).error()));
  return std::move(core).value();
}

// The file the path names, following links, when it is a regular file.
std::optional<detail::FileIdentity> regular_file_identity(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return detail::FileIdentity{info.st_dev, info.st_ino};
}

// The read-only core connections of the write guards, kept between writes. A connection is
// lent to one write at a time and reused only while its path names the same file and that file
// is still readable, so a core store that was replaced, removed or locked away is opened afresh
// (and fails as a fresh open fails).
class CoreReaders {
 public:
  static CoreReaders& shared() {
    static CoreReaders readers;
    return readers;
  }

  // `identity`: what the path names now, as the caller found it.
  GraphResult<std::unique_ptr<detail::CoreReader>> take(const std::filesystem::path& core_path,
                                                        std::optional<detail::FileIdentity> identity) {
    std::string path = core_path.string();
    {
      std::lock_guard lock(mutex_);
      auto kept = std::find_if(kept_.begin(), kept_.end(), [&](const auto& reader) { return reader->path == path; });
      if (kept != kept_.end()) {
        std::unique_ptr<detail::CoreReader> reader = std::move(*kept);
        kept_.erase(kept);
        if (identity && reader->identity == *identity && ::access(path.c_str(), R_OK) == 0) return reader;
      }
    }
    TAVO_ASSIGN_OR_RETURN(auto connection, open_core_read_only(core_path));
    return std::make_unique<detail::CoreReader>(
        detail::CoreReader{std::move(path), identity.value_or(detail::FileIdentity{}), std::move(connection)});
  }

  void give_back(std::unique_ptr<detail::CoreReader> reader) {
    if (!reader || !reader->connection.is_open() || reader->identity == detail::FileIdentity{}) return;
    std::lock_guard lock(mutex_);
    kept_.insert(kept_.begin(), std::move(reader));
    if (kept_.size() > kKept) kept_.pop_back();
  }

 private:
  static constexpr std::size_t kKept = 4;  // containers in use at once; one in the application
  std::mutex mutex_;
  std::vector<std::unique_ptr<detail::CoreReader>> kept_;  // most recently returned first
};

}  // namespace

GraphResult<CatalogRefSet> catalog_refs_of_rows(sqlite::Connection& connection, SuiteApp app) {
  CatalogRefSet refs;
  TAVO_TRY(visit_refs(connection, app, [&](CatalogRef&& ref) { refs.insert(std::move(ref)); }));
  return refs;
}

GraphResult<CatalogItemState> catalog_state(sqlite::Connection& core, const SuiteUrn& urn) {
  TAVO_ASSIGN_OR_RETURN(auto statement, core.prepare_cached("SELECT value FROM meta WHERE key = ?"));
  statement.bind(1, fmt::format("catalog.state.{}", urn.to_string()));
  TAVO_ASSIGN_OR_RETURN(auto row, statement.step());
  if (!row) return CatalogItemState::Active;
  return catalog_state_of_value(statement.get_optional_text(0));
}

GraphResult<CatalogItemState> catalog_state_of_value(const std::optional<std::string>& value) {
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

  // Without a core store nothing can have been deleted suite-wide.
  const auto core_path = container / "core.sqlite";
  if (!is_regular_file_following_links(core_path)) return tavo_core::ok;

  TAVO_ASSIGN_OR_RETURN(auto core, open_core_read_only(core_path));
  return check_new_refs(core, std::move(added));
}

WriteGuard::WriteGuard(std::filesystem::path container, SuiteApp app) : container_(std::move(container)), app_(app) {}
WriteGuard::WriteGuard(WriteGuard&& other) noexcept
    : container_(std::move(other.container_)),
      app_(other.app_),
      scope_(other.scope_),
      core_(std::move(other.core_)),
      watched_(std::move(other.watched_)),
      before_(std::move(other.before_)),
      capturing_(std::exchange(other.capturing_, nullptr)) {}

WriteGuard& WriteGuard::operator=(WriteGuard&& other) noexcept {
  if (this != &other) {
    if (capturing_) detail::stop_write_guard_capture(*capturing_);
    CoreReaders::shared().give_back(std::move(core_));
    container_ = std::move(other.container_);
    app_ = other.app_;
    scope_ = other.scope_;
    core_ = std::move(other.core_);
    watched_ = std::move(other.watched_);
    before_ = std::move(other.before_);
    capturing_ = std::exchange(other.capturing_, nullptr);
  }
  return *this;
}

WriteGuard::~WriteGuard() {
  if (capturing_) detail::stop_write_guard_capture(*capturing_);
  CoreReaders::shared().give_back(std::move(core_));
}

GraphResult<WriteGuard> WriteGuard::before_write(const std::filesystem::path& container,
                                                 sqlite::Connection& connection, SuiteApp app) {
  WriteGuard guard(container, app);
  if (app != SuiteApp::Tavo && app != SuiteApp::Ranvo) return guard;  // no links at all
  const auto core_path = container / "core.sqlite";
  const auto identity = regular_file_identity(core_path);
  if (!identity) return guard;

  if (app == SuiteApp::Tavo) {
    auto core = CoreReaders::shared().take(core_path, identity);
    std::optional<UrnTexts> items;
    if (core) items = not_archived_items(**core);
    if (items) {
      // Kept for the next write once this one is done.
      guard.core_ = std::move(*core);
      if (items->empty()) return guard;
      guard.watched_ = std::move(*items);
      // Switching the triggers on fails only where they are not installed.
      if (detail::set_write_guard_capture(connection, true)) {
        guard.scope_ = Scope::Changed;
        guard.capturing_ = &connection;
        return guard;
      }
      CatalogRefSet before;
      TAVO_TRY(visit_watched_tavo_refs(connection, guard.watched_, [&](CatalogRef&& ref) { before.insert(std::move(ref)); }));
      guard.scope_ = Scope::Watched;
      guard.before_ = std::move(before);
      return guard;
    }
  }
  TAVO_ASSIGN_OR_RETURN(auto refs, catalog_refs_of_rows(connection, app));
  guard.scope_ = Scope::Full;
  guard.before_ = std::move(refs);
  return guard;
}

GraphStatus WriteGuard::after_write(sqlite::Connection& connection) {
  switch (scope_) {
    case Scope::Nothing: return tavo_core::ok;
    case Scope::Full: return ensure_refs_not_deleted(container_, before_, connection, app_);
    case Scope::Changed: {
      auto added = detail::new_refs_of_touched_rows(connection, watched_);
      capturing_ = nullptr;
      TAVO_TRY(detail::set_write_guard_capture(connection, false));
      if (!added) return tavo_core::err(std::move(added).error());
      if (added->empty()) return tavo_core::ok;
      return check_new_refs(core_->connection, std::move(*added));
    }
    case Scope::Watched: break;
  }
  std::vector<CatalogRef> added;
  TAVO_TRY(visit_watched_tavo_refs(connection, watched_, [&](CatalogRef&& ref) {
    if (!before_.contains(ref)) added.push_back(std::move(ref));
  }));
  if (added.empty()) return tavo_core::ok;
  return check_new_refs(core_->connection, std::move(added));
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
