#include "catalog_changes.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <functional>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace zarvo_graph::catalog {

namespace {

// The kept rows: per touched (table, id), whether a row had that id when the write began and
// its id and two link columns then (client: zg_org_id; project: client_id, zg_engagement_id;
// time entry: client_id, project_id). Ids compare as the tables' own ids do, without ASCII
// case. The triggers run while the connection switch kGuardSwitch is on.
constexpr std::string_view kGuardSwitch = "zarvo_guard_on";
constexpr std::string_view kCreateTables =
    "CREATE TEMP TABLE zarvo_guard_rows (table_name TEXT NOT NULL, id TEXT COLLATE NOCASE, existed INTEGER NOT NULL,\n"
    "  stored_id TEXT, first_link TEXT, second_link TEXT, PRIMARY KEY(table_name, id));";

struct Watched {
  std::string_view table;
  std::string_view first;   // link columns, or "NULL"
  std::string_view second;
  std::string_view columns;  // the columns whose update can change a link
};

constexpr std::array<Watched, 3> kTables = {{
    {"client", "zg_org_id", "NULL", "id, zg_org_id"},
    {"project", "client_id", "zg_engagement_id", "id, client_id, zg_engagement_id"},
    {"time_entry", "client_id", "project_id", "id, client_id, project_id"},
}};

std::string column_of(std::string_view row, std::string_view column) {
  return column == "NULL" ? std::string("NULL") : fmt::format("{}.{}", row, column);
}

// Before each change the row as it is (the first change of a row in the write wins): for an
// insert the row that already holds the id, if any; for an update the old row and the row
// that holds the new id; for a delete the old row. The first is kept by a NOT EXISTS rather
// than by OR IGNORE: the conflict clause of the statement that fires a trigger (an upsert's,
// an OR REPLACE) overrides the trigger's own. Built only from the fixed table above.
std::array<std::string, 3> trigger_sql(const Watched& t) {
  const std::string when = fmt::format("WHEN {}()", kGuardSwitch);
  auto unkept = [&](std::string_view row) {
    return fmt::format("NOT EXISTS (SELECT 1 FROM zarvo_guard_rows k WHERE k.table_name = '{}' AND k.id = {}.id)",
                       t.table, row);
  };
  const std::string holder = fmt::format(
      "INSERT INTO zarvo_guard_rows SELECT '{0}', NEW.id, r.id IS NOT NULL, r.id, {1}, {2}\n"
      "  FROM (SELECT 1) LEFT JOIN main.{0} r ON r.id = NEW.id WHERE NEW.id IS NOT NULL AND {3}",
      t.table, column_of("r", t.first), column_of("r", t.second), unkept("NEW"));
  const std::string old_row =
      fmt::format("INSERT INTO zarvo_guard_rows SELECT '{}', OLD.id, 1, OLD.id, {}, {} WHERE OLD.id IS NOT NULL AND {}",
                  t.table, column_of("OLD", t.first), column_of("OLD", t.second), unkept("OLD"));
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

constexpr std::string_view kRowById[] = {
    "SELECT id, zg_org_id, NULL FROM client WHERE id = ?1",
    "SELECT id, client_id, zg_engagement_id FROM project WHERE id = ?1",
    "SELECT id, client_id, project_id FROM time_entry WHERE id = ?1",
};
constexpr std::string_view kEntriesOfProject = "SELECT id, client_id, project_id FROM time_entry WHERE project_id = ?1";
constexpr std::string_view kEntriesOfClient = "SELECT id, client_id, project_id FROM time_entry WHERE client_id = ?1";
constexpr std::string_view kProjectsOfClient = "SELECT id, client_id, zg_engagement_id FROM project WHERE client_id = ?1";
constexpr std::string_view kProjectsOfKey =
    "SELECT id, client_id, zg_engagement_id FROM project WHERE lower(coalesce(zg_engagement_id,id)) = ?1";
constexpr std::string_view kKeptRows =
    "SELECT table_name, id, existed, stored_id, first_link, second_link FROM zarvo_guard_rows";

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
  explicit States(sqlite::Connection& connection) : connection_(connection) {}

  GraphStatus read_kept_rows() {
    TAVO_ASSIGN_OR_RETURN(auto statement, connection_.prepare_cached(kKeptRows));
    for (;;) {
      TAVO_ASSIGN_OR_RETURN(auto more, statement.step());
      if (!more) return tavo_core::ok;
      if (statement.is_null(1)) continue;
      const std::string table = statement.get_text(0);
      const Table kind = table == "client" ? Table::Client : table == "project" ? Table::Project : Table::Entry;
      RowState before;
      if (statement.get_int64(2) != 0 && !statement.is_null(3)) {
        before = LinkRow{statement.get_text(3), statement.get_optional_text(4), statement.get_optional_text(5)};
      }
      const std::string key = folded(statement.get_text(1));
      touched_[index(kind)].push_back(key);
      kept_[index(kind)].emplace(key, std::move(before));
    }
  }

  const std::vector<std::string>& touched(Table table) const { return touched_[index(table)]; }

  GraphResult<const RowState*> now(Table table, std::string_view id) {
    std::string key = folded(id);
    auto& cache = now_[index(table)];
    if (auto found = cache.find(key); found != cache.end()) return &found->second;
    TAVO_ASSIGN_OR_RETURN(auto rows, rows_of(connection_, kRowById[index(table)], id));
    RowState state;
    if (!rows.empty()) state = std::move(rows.front());
    return &cache.emplace(std::move(key), std::move(state)).first->second;
  }

  GraphResult<const RowState*> before(Table table, std::string_view id) {
    const auto& kept = kept_[index(table)];
    if (auto found = kept.find(folded(id)); found != kept.end()) return &found->second;
    return now(table, id);
  }

  bool was_touched(Table table, std::string_view id) const { return kept_[index(table)].contains(folded(id)); }

  // The kept rows of a table as they were when the write began.
  std::vector<LinkRow> kept_rows(Table table) const {
    std::vector<LinkRow> rows;
    for (const auto& [key, state] : kept_[index(table)]) {
      if (state) rows.push_back(*state);
    }
    return rows;
  }

  sqlite::Connection& connection() { return connection_; }

 private:
  static std::size_t index(Table table) { return static_cast<std::size_t>(table); }

  sqlite::Connection& connection_;
  std::array<std::unordered_map<std::string, RowState>, 3> kept_;
  std::array<std::vector<std::string>, 3> touched_;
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
  TAVO_TRY(connection.set_switch(kGuardSwitch, on));
  // Rows kept by a write that was rolled back went with it; a committed one empties them here.
  if (!on) TAVO_TRY(connection.run_cached("DELETE FROM zarvo_guard_rows"));
  return tavo_core::ok;
}

void stop_write_guard_capture(sqlite::Connection& connection) { (void)connection.set_switch(kGuardSwitch, false); }

GraphResult<std::vector<CatalogRef>> new_refs_of_touched_rows(sqlite::Connection& connection,
                                                              const std::unordered_set<std::string>& watched) {
  States states(connection);
  TAVO_TRY(states.read_kept_rows());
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
    TAVO_ASSIGN_OR_RETURN(auto is, states.now(Table::Entry, key));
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
  TAVO_TRY(connection.exec(kCreateTables));
  for (const auto& table : kTables) {
    for (const auto& sql : trigger_sql(table)) TAVO_TRY(connection.exec(sql));
  }
  return tavo_core::ok;
}

}  // namespace zarvo_graph::catalog
