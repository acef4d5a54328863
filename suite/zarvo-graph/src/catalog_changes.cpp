#include "catalog_changes.hpp"

#include <fmt/format.h>
#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <functional>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace zarvo_graph::catalog {

namespace {

// The kept rows: per touched (table, id), the row that had that id when the write began (its
// id and two link columns then: client: zg_org_id; project: client_id, zg_engagement_id; time
// entry: client_id, project_id), or none. They are kept in memory on the connection, handed to
// the triggers as the user data of kKeepFunction, so that a write's triggers write no table and
// its check reads none. The triggers run while the connection switch kGuardSwitch is on.
constexpr std::string_view kGuardSwitch = "zarvo_guard_on";
constexpr std::string_view kKeepFunction = "zarvo_guard_keep";
// How many rows are kept now; SQL on the connection reads it as this function.
constexpr std::string_view kKeptCountFunction = "zarvo_guard_kept_rows";

struct Watched {
  std::string_view table;
  std::string_view first;   // link columns, or "NULL"
  std::string_view second;
  std::string_view columns;  // the columns whose update can change a link
};

// In the order of Table below: the trigger passes its index.
constexpr std::array<Watched, 3> kTables = {{
    {"client", "zg_org_id", "NULL", "id, zg_org_id"},
    {"project", "client_id", "zg_engagement_id", "id, client_id, zg_engagement_id"},
    {"time_entry", "client_id", "project_id", "id, client_id, project_id"},
}};

std::string column_of(std::string_view row, std::string_view column) {
  return column == "NULL" ? std::string("NULL") : fmt::format("{}.{}", row, column);
}

// Before each change the row as it is (the first change of a row in the write wins, which the
// keeper decides): for an insert the row that already holds the id, if any; for an update the
// old row and the row that holds the new id; for a delete the old row. Built only from the
// fixed table above.
std::array<std::string, 3> trigger_sql(std::size_t index) {
  const Watched& t = kTables[index];
  const std::string when = fmt::format("WHEN {}()", kGuardSwitch);
  const std::string holder = fmt::format(
      "SELECT {0}({1}, NEW.id, r.id, {2}, {3})\n"
      "  FROM (SELECT 1) LEFT JOIN main.{4} r ON r.id = NEW.id WHERE NEW.id IS NOT NULL",
      kKeepFunction, index, column_of("r", t.first), column_of("r", t.second), t.table);
  const std::string old_row = fmt::format("SELECT {}({}, OLD.id, OLD.id, {}, {}) WHERE OLD.id IS NOT NULL",
                                          kKeepFunction, index, column_of("OLD", t.first), column_of("OLD", t.second));
  return {
      fmt::format("CREATE TEMP TRIGGER zarvo_guard_{0}_INSERT BEFORE INSERT ON main.{0} {1} BEGIN\n  {2}; END;", t.table,
                  when, holder),
      fmt::format("CREATE TEMP TRIGGER zarvo_guard_{0}_UPDATE BEFORE UPDATE OF {1} ON main.{0} {2} BEGIN\n  {3};\n  {4}"
                  " AND NEW.id IS NOT OLD.id; END;",
                  t.table, t.columns, when, old_row, holder),
      fmt::format("CREATE TEMP TRIGGER zarvo_guard_{0}_DELETE BEFORE DELETE ON main.{0} {1} BEGIN\n  {2}; END;", t.table,
                  when, old_row),
  };
}

// What the links are computed from: a row's id and its two link columns.
struct LinkRow {
  std::string id;
  std::optional<std::string> first;
  std::optional<std::string> second;
  bool operator==(const LinkRow&) const = default;
};
using RowState = std::optional<LinkRow>;  // nothing: no row with that id

// Ids as the tables compare them: ASCII letters without case.
std::string folded(std::string_view id) {
  std::string out(id);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// SQLite's lower(): ASCII letters only.
std::string lowered(std::string_view text) { return folded(text); }

enum class Table { Client, Project, Entry };

// The rows one connection's triggers keep during a write, by table, under their folded ids.
// The triggers and the guard run on the thread that holds the connection, one write at a time.
class KeptRows {
 public:
  explicit KeptRows(sqlite3* db) : db_(db) {}

  sqlite3* db() const { return db_; }

  void keep(std::size_t table, std::string key, RowState before) {
    auto [at, added] = rows_[table].try_emplace(std::move(key), std::move(before));
    if (added) touched_[table].push_back(at->first);
  }

  // The folded ids touched in a table, in the order first touched.
  const std::vector<std::string>& touched(Table table) const { return touched_[index(table)]; }
  // The kept row of a touched id, or nothing for an id not touched.
  const RowState* find(Table table, const std::string& key) const {
    const auto& rows = rows_[index(table)];
    const auto found = rows.find(key);
    return found == rows.end() ? nullptr : &found->second;
  }
  const std::unordered_map<std::string, RowState>& rows(Table table) const { return rows_[index(table)]; }

  std::size_t size() const { return rows_[0].size() + rows_[1].size() + rows_[2].size(); }
  void clear() {
    for (auto& rows : rows_) rows.clear();
    for (auto& touched : touched_) touched.clear();
  }

 private:
  static std::size_t index(Table table) { return static_cast<std::size_t>(table); }

  sqlite3* db_;
  std::array<std::unordered_map<std::string, RowState>, 3> rows_;
  std::array<std::vector<std::string>, 3> touched_;
};

// The kept rows of each connection with the triggers, found by its handle. SQLite owns each
// one as the user data of the keeping function and frees it (leaving this map) with the
// function, when the connection closes.
class KeptRowsOfConnections {
 public:
  static KeptRowsOfConnections& shared() {
    static auto* all = new KeptRowsOfConnections();  // never destroyed: connections may close at exit
    return *all;
  }
  void add(KeptRows* kept) {
    std::lock_guard lock(mutex_);
    by_handle_[kept->db()] = kept;
  }
  void remove(KeptRows* kept) {
    std::lock_guard lock(mutex_);
    const auto found = by_handle_.find(kept->db());
    if (found != by_handle_.end() && found->second == kept) by_handle_.erase(found);
  }
  KeptRows* of(const sqlite::Connection& connection) {
    std::lock_guard lock(mutex_);
    const auto found = by_handle_.find(connection.raw());
    return found == by_handle_.end() ? nullptr : found->second;
  }

 private:
  std::mutex mutex_;
  std::unordered_map<sqlite3*, KeptRows*> by_handle_;
};

std::optional<std::string> text_of(sqlite3_value* value) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
  if (!text) return std::nullopt;
  return std::string(text, static_cast<std::size_t>(sqlite3_value_bytes(value)));
}

// zarvo_guard_keep(table index, id, stored id or NULL for no row, first link, second link).
void keep_row(sqlite3_context* context, int, sqlite3_value** argv) {
  auto* kept = static_cast<KeptRows*>(sqlite3_user_data(context));
  const int table = sqlite3_value_int(argv[0]);
  auto id = text_of(argv[1]);
  if (!id || table < 0 || table >= static_cast<int>(kTables.size())) return;
  RowState before;
  if (auto stored = text_of(argv[2])) before = LinkRow{std::move(*stored), text_of(argv[3]), text_of(argv[4])};
  kept->keep(static_cast<std::size_t>(table), folded(*id), std::move(before));
}

void count_kept_rows(sqlite3_context* context, int, sqlite3_value**) {
  sqlite3_result_int64(context, static_cast<sqlite3_int64>(static_cast<KeptRows*>(sqlite3_user_data(context))->size()));
}

void free_kept_rows(void* state) {
  auto* kept = static_cast<KeptRows*>(state);
  KeptRowsOfConnections::shared().remove(kept);
  delete kept;
}

sqlite::Status install_kept_rows(sqlite::Connection& connection) {
  sqlite3* db = connection.raw();
  auto* kept = new KeptRows(db);
  // On failure SQLite frees the rows through free_kept_rows.
  int rc = sqlite3_create_function_v2(db, std::string(kKeepFunction).c_str(), 5, SQLITE_UTF8, kept, keep_row, nullptr,
                                      nullptr, free_kept_rows);
  if (rc != SQLITE_OK) return tavo_core::err(connection.last_error());
  KeptRowsOfConnections::shared().add(kept);
  rc = sqlite3_create_function_v2(db, std::string(kKeptCountFunction).c_str(), 0, SQLITE_UTF8 | SQLITE_INNOCUOUS, kept,
                                  count_kept_rows, nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) return tavo_core::err(connection.last_error());
  return tavo_core::ok;
}

constexpr std::string_view kRowById[] = {
    "SELECT id, zg_org_id, NULL FROM client WHERE id = ?1",
    "SELECT id, client_id, zg_engagement_id FROM project WHERE id = ?1",
    "SELECT id, client_id, project_id FROM time_entry WHERE id = ?1",
};
// A time entry with the project and the client its links are made from, as now() reads each.
constexpr std::string_view kEntryWithLinkRows =
    "SELECT e.id, e.client_id, e.project_id, p.id, p.client_id, p.zg_engagement_id, c.id, c.zg_org_id\n"
    "  FROM time_entry e LEFT JOIN project p ON p.id = e.project_id\n"
    "  LEFT JOIN client c ON c.id = coalesce(e.client_id, p.client_id) WHERE e.id = ?1";
constexpr std::string_view kEntriesOfProject = "SELECT id, client_id, project_id FROM time_entry WHERE project_id = ?1";
constexpr std::string_view kEntriesOfClient = "SELECT id, client_id, project_id FROM time_entry WHERE client_id = ?1";
constexpr std::string_view kProjectsOfClient = "SELECT id, client_id, zg_engagement_id FROM project WHERE client_id = ?1";
constexpr std::string_view kProjectsOfKey =
    "SELECT id, client_id, zg_engagement_id FROM project WHERE lower(coalesce(zg_engagement_id,id)) = ?1";

LinkRow link_row(const sqlite::Statement& statement) {
  return LinkRow{statement.get_text(0), statement.get_optional_text(1), statement.get_optional_text(2)};
}

GraphResult<std::vector<LinkRow>> rows_of(sqlite::Connection& connection, std::string_view sql, std::string_view key) {
  TAVO_ASSIGN_OR_RETURN(auto statement, connection.prepare_cached(sql));
  statement.bind(1, key);
  std::vector<LinkRow> rows;
  for (;;) {
    TAVO_ASSIGN_OR_RETURN(auto more, statement.step());
    if (!more) return rows;
    if (!statement.is_null(0)) rows.push_back(link_row(statement));
  }
}

// The rows of the three tables as they are now and as they were when the write began, read
// once per id.
class States {
 public:
  States(sqlite::Connection& connection, const KeptRows& kept) : connection_(connection), kept_(kept) {}

  const std::vector<std::string>& touched(Table table) const { return kept_.touched(table); }

  GraphResult<const RowState*> now(Table table, std::string_view id) {
    std::string key = folded(id);
    auto& cache = now_[index(table)];
    if (auto found = cache.find(key); found != cache.end()) return &found->second;
    TAVO_ASSIGN_OR_RETURN(auto rows, rows_of(connection_, kRowById[index(table)], id));
    RowState state;
    if (!rows.empty()) state = std::move(rows.front());
    return &cache.emplace(std::move(key), std::move(state)).first->second;
  }

  // now() of an entry, and of the project and client its links are made from, in one read.
  GraphResult<const RowState*> now_entry_with_links(std::string_view id) {
    std::string key = folded(id);
    auto& entries = now_[index(Table::Entry)];
    if (auto found = entries.find(key); found != entries.end()) return &found->second;
    TAVO_ASSIGN_OR_RETURN(auto row, connection_.prepare_cached(kEntryWithLinkRows));
    row.bind(1, id);
    TAVO_ASSIGN_OR_RETURN(const bool found, row.step());
    RowState entry;
    if (found && !row.is_null(0)) {
      entry = LinkRow{row.get_text(0), row.get_optional_text(1), row.get_optional_text(2)};
      RowState project;
      if (entry->second) {
        if (!row.is_null(3)) project = LinkRow{row.get_text(3), row.get_optional_text(4), row.get_optional_text(5)};
        now_[index(Table::Project)].try_emplace(folded(*entry->second), project);
      }
      const std::optional<std::string> client_id = entry->first ? entry->first : project ? project->first : std::nullopt;
      if (client_id) {
        RowState client;
        if (!row.is_null(6)) client = LinkRow{row.get_text(6), row.get_optional_text(7), std::nullopt};
        now_[index(Table::Client)].try_emplace(folded(*client_id), std::move(client));
      }
    }
    return &entries.emplace(std::move(key), std::move(entry)).first->second;
  }

  GraphResult<const RowState*> before(Table table, std::string_view id) {
    if (const RowState* kept = kept_.find(table, folded(id))) return kept;
    return now(table, id);
  }

  bool was_touched(Table table, std::string_view id) const { return kept_.find(table, folded(id)) != nullptr; }

  // The kept rows of a table as they were when the write began.
  std::vector<LinkRow> kept_rows(Table table) const {
    std::vector<LinkRow> rows;
    for (const auto& [key, state] : kept_.rows(table)) {
      if (state) rows.push_back(*state);
    }
    return rows;
  }

 private:
  static std::size_t index(Table table) { return static_cast<std::size_t>(table); }

  sqlite::Connection& connection_;
  const KeptRows& kept_;
  std::array<std::unordered_map<std::string, RowState>, 3> now_;
};

using StateOf = std::function<GraphResult<const RowState*>(Table, std::string_view)>;

// The URNs as the full listing writes them: a client's organization and a project's
// engagement are its suite id when linked and its own id otherwise, lower-cased.
std::string organization_urn(const LinkRow& client) {
  return "zarvo:core/org/" + lowered(client.first ? *client.first : client.id);
}
std::string engagement_urn(const LinkRow& project) {
  return "zarvo:core/engagement/" + lowered(project.second ? *project.second : project.id);
}
std::string project_item(const LinkRow& project) { return "project:" + engagement_urn(project); }

void keep_watched(std::vector<CatalogRef>& out, const std::string& item, std::optional<std::string> target,
                  const std::unordered_set<std::string>& watched) {
  if (!target) return;
  auto urn = detail::catalog_item_urn(std::move(*target));
  if (urn && watched.contains(*urn)) out.emplace_back(item, std::move(*urn));
}

// The watched links of a time entry in the given state of the tables: its organization is its
// client's, else its project's client's; its engagement is its project's.
GraphResult<std::vector<CatalogRef>> entry_refs(const LinkRow& entry, const StateOf& state,
                                                const std::unordered_set<std::string>& watched) {
  const RowState* project = nullptr;
  if (entry.second) {
    TAVO_ASSIGN_OR_RETURN(project, state(Table::Project, *entry.second));
  }
  std::optional<std::string> client_id = entry.first;
  if (!client_id && project && *project) client_id = (*project)->first;
  const RowState* client = nullptr;
  if (client_id) {
    TAVO_ASSIGN_OR_RETURN(client, state(Table::Client, *client_id));
  }
  std::vector<CatalogRef> refs;
  const std::string item = "entry:" + entry.id;
  if (client && *client) keep_watched(refs, item, organization_urn(**client), watched);
  if (project && *project) keep_watched(refs, item, engagement_urn(**project), watched);
  return refs;
}

// The watched link of a project: its client's organization.
GraphResult<std::vector<CatalogRef>> project_refs(const LinkRow& project, const StateOf& state,
                                                  const std::unordered_set<std::string>& watched) {
  std::vector<CatalogRef> refs;
  if (!project.first) return refs;
  TAVO_ASSIGN_OR_RETURN(auto client, state(Table::Client, *project.first));
  if (*client) keep_watched(refs, project_item(project), organization_urn(**client), watched);
  return refs;
}

}  // namespace

namespace detail {

GraphStatus set_write_guard_capture(sqlite::Connection& connection, bool on) {
  KeptRows* kept = KeptRowsOfConnections::shared().of(connection);
  if (on && !kept) {
    return tavo_core::err(sqlite::SqliteError{SQLITE_MISUSE, SQLITE_MISUSE, "no write guard capture on this connection"});
  }
  TAVO_TRY(connection.set_switch(kGuardSwitch, on));
  // Each write starts from none; rows left by a write that failed go here too.
  if (kept) kept->clear();
  return tavo_core::ok;
}

void stop_write_guard_capture(sqlite::Connection& connection) {
  (void)connection.set_switch(kGuardSwitch, false);
  if (KeptRows* kept = KeptRowsOfConnections::shared().of(connection)) kept->clear();
}

GraphResult<std::vector<CatalogRef>> new_refs_of_touched_rows(sqlite::Connection& connection,
                                                              const std::unordered_set<std::string>& watched) {
  const KeptRows* kept = KeptRowsOfConnections::shared().of(connection);
  if (!kept) return std::vector<CatalogRef>{};
  States states(connection, *kept);
  const StateOf now = [&](Table table, std::string_view id) { return states.now(table, id); };
  const StateOf before = [&](Table table, std::string_view id) { return states.before(table, id); };

  // A client or project whose links changed passes the change on to the rows that link
  // through it; one that was only touched does not.
  auto changed = [&](Table table, const std::string& key) -> GraphResult<bool> {
    TAVO_ASSIGN_OR_RETURN(auto was, states.before(table, key));
    TAVO_ASSIGN_OR_RETURN(auto is, states.now(table, key));
    return *was != *is;
  };

  // The rows, as they are now, whose links may differ from when the write began, by id.
  std::unordered_map<std::string, LinkRow> entries;
  std::unordered_map<std::string, LinkRow> projects;
  auto add_rows = [](std::unordered_map<std::string, LinkRow>& into, std::vector<LinkRow> rows) {
    for (auto& row : rows) {
      std::string key = folded(row.id);
      into.try_emplace(std::move(key), std::move(row));
    }
  };
  for (const auto& key : states.touched(Table::Entry)) {
    TAVO_ASSIGN_OR_RETURN(auto is, states.now_entry_with_links(key));
    if (*is) entries.try_emplace(key, **is);
  }
  for (const auto& key : states.touched(Table::Project)) {
    TAVO_ASSIGN_OR_RETURN(auto is, states.now(Table::Project, key));
    if (*is) projects.try_emplace(key, **is);
    TAVO_ASSIGN_OR_RETURN(auto moved, changed(Table::Project, key));
    if (!moved) continue;
    TAVO_ASSIGN_OR_RETURN(auto linked, rows_of(connection, kEntriesOfProject, key));
    add_rows(entries, std::move(linked));
  }
  for (const auto& key : states.touched(Table::Client)) {
    TAVO_ASSIGN_OR_RETURN(auto moved, changed(Table::Client, key));
    if (!moved) continue;
    TAVO_ASSIGN_OR_RETURN(auto own, rows_of(connection, kEntriesOfClient, key));
    add_rows(entries, std::move(own));
    TAVO_ASSIGN_OR_RETURN(auto client_projects, rows_of(connection, kProjectsOfClient, key));
    for (const auto& project : client_projects) {
      // Entries without a client of their own take their organization from the project's.
      TAVO_ASSIGN_OR_RETURN(auto linked, rows_of(connection, kEntriesOfProject, project.id));
      std::erase_if(linked, [](const LinkRow& entry) { return entry.first.has_value(); });
      add_rows(entries, std::move(linked));
    }
    add_rows(projects, std::move(client_projects));
  }

  std::vector<CatalogRef> added;
  auto add_new = [&](std::vector<CatalogRef> after, const std::vector<CatalogRef>& was) {
    for (auto& ref : after) {
      if (std::find(was.begin(), was.end(), ref) == was.end()) added.push_back(std::move(ref));
    }
  };

  // An entry's links are only its own: compare with the entry of the same id text before.
  for (const auto& [key, entry] : entries) {
    TAVO_ASSIGN_OR_RETURN(auto after, entry_refs(entry, now, watched));
    if (after.empty()) continue;
    std::vector<CatalogRef> was;
    TAVO_ASSIGN_OR_RETURN(auto old_row, states.before(Table::Entry, entry.id));
    if (*old_row && (*old_row)->id == entry.id) {
      TAVO_ASSIGN_OR_RETURN(was, entry_refs(**old_row, before, watched));
    }
    add_new(std::move(after), was);
  }

  // A project's item is its engagement, which projects may share: compare with every project
  // that had the same item before.
  std::unordered_map<std::string, std::vector<CatalogRef>> before_of_item;
  for (const auto& [key, project] : projects) {
    TAVO_ASSIGN_OR_RETURN(auto after, project_refs(project, now, watched));
    if (after.empty()) continue;
    const std::string item = project_item(project);
    auto known = before_of_item.find(item);
    if (known == before_of_item.end()) {
      std::vector<CatalogRef> was;
      std::vector<LinkRow> holders = states.kept_rows(Table::Project);
      std::erase_if(holders, [&](const LinkRow& row) { return project_item(row) != item; });
      TAVO_ASSIGN_OR_RETURN(auto current, rows_of(connection, kProjectsOfKey, item.substr(std::string_view("project:zarvo:core/engagement/").size())));
      for (auto& row : current) {
        if (!states.was_touched(Table::Project, row.id)) holders.push_back(std::move(row));
      }
      for (const auto& holder : holders) {
        TAVO_ASSIGN_OR_RETURN(auto refs, project_refs(holder, before, watched));
        was.insert(was.end(), refs.begin(), refs.end());
      }
      known = before_of_item.emplace(item, std::move(was)).first;
    }
    add_new(std::move(after), known->second);
  }
  return added;
}

}  // namespace detail

sqlite::Status install_write_guard_capture(sqlite::Connection& connection) {
  TAVO_TRY(connection.add_switch(kGuardSwitch));
  TAVO_TRY(install_kept_rows(connection));
  for (std::size_t table = 0; table < kTables.size(); ++table) {
    for (const auto& sql : trigger_sql(table)) TAVO_TRY(connection.exec(sql));
  }
  return tavo_core::ok;
}

}  // namespace zarvo_graph::catalog
