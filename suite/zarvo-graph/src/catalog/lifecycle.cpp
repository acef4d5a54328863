#include "zarvo_graph/catalog/lifecycle.hpp"

#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <array>
#include <optional>
#include <string>
#include <system_error>

#include "path_text.hpp"
#include "tavo_core/json_reader.hpp"
#include "tavo_core/unicode.hpp"
#include "zarvo_graph/change_bus.hpp"
#include "zarvo_graph/core_store/container.hpp"
#include "zarvo_graph/core_store/core_store.hpp"
#include "zarvo_graph/db/timestamp.hpp"
#include "zarvo_graph/migration_lock.hpp"

namespace zarvo_graph::catalog {
namespace fs = std::filesystem;
namespace {

constexpr std::chrono::seconds kCatalogLockWait{10};

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

bool refers(const nlohmann::json& value, std::string_view key, const std::string& id, const std::string& urn_text) {
  if (value.is_object()) {
    for (const auto& [name, member] : value.items()) {
      if (name == key && member.is_string() && equals_ignoring_ascii_case(member.get_ref<const std::string&>(), id))
        return true;
      if (refers(member, key, id, urn_text)) return true;
    }
    return false;
  }
  if (value.is_array()) {
    for (const auto& element : value)
      if (refers(element, key, id, urn_text)) return true;
    return false;
  }
  if (value.is_string()) return equals_ignoring_ascii_case(value.get_ref<const std::string&>(), urn_text);
  return false;
}

GraphResult<bool> query_exists(sqlite::Connection& core, std::string_view sql, std::string_view first,
                               std::optional<std::string_view> second = std::nullopt) {
  auto select = core.prepare(sql);
  if (!select) return tavo_core::err(GraphError(std::move(select).error()));
  select->bind(1, first);
  if (second) select->bind(2, *second);
  auto row = select->step();
  if (!row) return tavo_core::err(GraphError(std::move(row).error()));
  return *row && select->get_int64(0) != 0;
}

GraphStatus run_statement(sqlite::Connection& core, std::string_view sql, std::string_view first,
                          std::string_view second) {
  auto statement = core.prepare(sql);
  if (!statement) return tavo_core::err(GraphError(std::move(statement).error()));
  if (auto s = statement->bind(1, first).bind(2, second).run(); !s) return tavo_core::err(GraphError(std::move(s).error()));
  return tavo_core::ok;
}

bool metadata_readable(const fs::path& path) {
  std::error_code ec;
  (void)fs::symlink_status(path, ec);
  return !ec;
}

// A read-only connection to another application's file, or nothing when it cannot be had.
std::optional<sqlite::Connection> open_foreign(const fs::path& path) {
  if (!zarvo_graph::detail::exact_path_text(path)) return std::nullopt;
  auto connection = sqlite::Connection::open(path, sqlite::Connection::Mode::read_only);
  if (!connection) return std::nullopt;
  connection->set_busy_timeout(5000);
  return std::move(connection).value();
}

// Whether a node of the projection file refers to the item; every failure on the file counts.
bool projection_refers(const fs::path& path, const SuiteUrn& urn) {
  auto connection = open_foreign(path);
  if (!connection) return true;
  auto select = connection->prepare("SELECT propsJSON FROM nodes");
  if (!select) return true;
  for (;;) {
    auto row = select->step();
    if (!row) return true;
    if (!*row) return false;
    if (select->column_type(0) != SQLITE_TEXT) return true;
    const auto props = tavo_core::json_reader::read(select->get_text(0));
    if (!props || json_refers_to(*props, urn)) return true;
  }
}

// Whether the application's own store still links a row to the item.
GraphResult<bool> app_store_refers(sqlite::Connection& core, const fs::path& container, SuiteApp app,
                                   const SuiteUrn& urn) {
  std::optional<std::string> source;
  {
    auto select = core.prepare("SELECT value FROM meta WHERE key=?");
    if (!select) return tavo_core::err(GraphError(std::move(select).error()));
    select->bind(1, fmt::format("catalog.source.{}", app.id()));
    auto row = select->step();
    if (!row) return tavo_core::err(GraphError(std::move(row).error()));
    if (*row) source = select->get_text(0);
  }
  if (!source) {
    // Installed but unreadable: its rows may still link the item.
    return metadata_readable(core_store::projection_db_path(container, app)) ||
           metadata_readable(core_store::runtime_dir(container) / "apps" / fmt::format("{}.json", app.id()));
  }
  const fs::path path(*source);
  std::error_code ec;
  const auto status = fs::symlink_status(path, ec);
  if (ec || fs::is_directory(status) || fs::is_symlink(status)) return true;
  auto connection = open_foreign(path);
  if (!connection) return true;
  auto refs = catalog_refs_of_rows(*connection, app);
  if (!refs) return true;
  const std::string urn_text = urn.to_string();
  for (const CatalogRef& ref : *refs) {
    if (ref.second != urn_text) continue;
    constexpr std::string_view kProject = "project:";
    if (app == SuiteApp::Tavo && ref.first.starts_with(kProject)) {
      // A project counts only while its own engagement is not deleted.
      const auto project_engagement = SuiteUrn::parse(std::string_view(ref.first).substr(kProject.size()));
      if (!project_engagement) return true;
      auto state = catalog_state(core, *project_engagement);
      if (!state || *state != CatalogItemState::Deleted) return true;
      continue;
    }
    return true;
  }
  return false;
}

}  // namespace

SuiteUrn organization_urn(std::string_view id) {
  return SuiteUrn{SuiteApp::Core, "org", tavo_core::unicode::to_lower(id)};
}

SuiteUrn engagement_urn(std::string_view id) {
  return SuiteUrn{SuiteApp::Core, "engagement", tavo_core::unicode::to_lower(id)};
}

sqlite::Result<std::size_t> delete_belongs_to_edges(sqlite::Connection& core, std::string urn) {
  TAVO_ASSIGN_OR_RETURN(auto remove, core.prepare("DELETE FROM edges WHERE fromUrn=? AND type='belongs_to'"));
  TAVO_TRY(remove.bind(1, urn).run());
  return static_cast<std::size_t>(core.changes());
}

GraphStatus append_catalog_event(sqlite::Connection& core, const SuiteUrn& urn) {
  auto insert = core.prepare("INSERT INTO event_log(type,urn,payloadJSON,app,ts) VALUES (?,?, '{}','core',?)");
  if (!insert) return tavo_core::err(GraphError(std::move(insert).error()));
  const std::string ts = db::format_timestamp(tavo_core::Instant::now());
  if (auto s = insert->bind(1, "catalog.changed").bind(2, urn.to_string()).bind(3, ts).run(); !s)
    return tavo_core::err(GraphError(std::move(s).error()));
  return tavo_core::ok;
}

bool json_refers_to(const nlohmann::json& value, const SuiteUrn& urn) {
  const std::string_view key = urn.type == "org" ? "orgId" : "engagementId";
  return refers(value, key, urn.id, urn.to_string());
}

GraphResult<bool> catalog_item_in_use(sqlite::Connection& core, const fs::path& container, const SuiteUrn& urn) {
  const std::string urn_text = urn.to_string();
  TAVO_ASSIGN_OR_RETURN(const bool edge, query_exists(core,
                                                      "SELECT EXISTS(SELECT 1 FROM edges WHERE (fromUrn=?1 OR toUrn=?1) "
                                                      "AND NOT(fromUrn=?1 AND type='belongs_to' AND ?2='engagement'))",
                                                      urn_text, urn.type));
  if (edge) return true;
  if (urn.type == "org") {
    TAVO_ASSIGN_OR_RETURN(const bool owned,
                          query_exists(core,
                                       "SELECT EXISTS(SELECT 1 FROM engagements WHERE orgId=?1) OR "
                                       "EXISTS(SELECT 1 FROM contacts WHERE orgId=?1)",
                                       urn.id));
    if (owned) return true;
  }
  for (SuiteApp app : {SuiteApp::Pelu, SuiteApp::Tavo, SuiteApp::Ranvo, SuiteApp::Vux}) {
    const fs::path projection = core_store::projection_db_path(container, app);
    if (!metadata_readable(projection)) continue;
    if (projection_refers(projection, urn)) return true;
  }
  for (SuiteApp app : {SuiteApp::Tavo, SuiteApp::Ranvo}) {
    TAVO_ASSIGN_OR_RETURN(const bool linked, app_store_refers(core, container, app, urn));
    if (linked) return true;
  }
  return false;
}

GraphResult<CatalogItemState> retire_entry(sqlite::Connection& core, const fs::path& container,
                                           const SuiteUrn& urn, const std::vector<SuiteUrn>& always_archive) {
  TAVO_ASSIGN_OR_RETURN(const auto state, catalog_state(core, urn));
  if (state == CatalogItemState::Deleted) return CatalogItemState::Deleted;
  const std::string_view table = urn.type == "org" ? "organizations" : "engagements";
  TAVO_ASSIGN_OR_RETURN(const bool exists,
                        query_exists(core, fmt::format("SELECT EXISTS(SELECT 1 FROM {} WHERE id=?)", table), urn.id));
  if (!exists) return tavo_core::err(GraphError::store_unavailable(std::string(kItemNotFound)));

  bool archive = false;
  for (const SuiteUrn& listed : always_archive) archive = archive || listed == urn;
  if (!archive) {
    TAVO_ASSIGN_OR_RETURN(archive, catalog_item_in_use(core, container, urn));
  }
  const std::string urn_text = urn.to_string();
  if (archive) {
    if (urn.type == "engagement") {
      TAVO_TRY(run_statement(core, "UPDATE engagements SET status='archived',updatedAt=? WHERE id=?",
                             db::format_timestamp(tavo_core::Instant::now()), urn.id));
    }
  } else {
    auto remove = core.prepare(fmt::format("DELETE FROM {} WHERE id=?", table));
    if (!remove) return tavo_core::err(GraphError(std::move(remove).error()));
    if (auto s = remove->bind(1, urn.id).run(); !s) return tavo_core::err(GraphError(std::move(s).error()));
    if (auto removed = delete_belongs_to_edges(core, urn_text); !removed)
      return tavo_core::err(GraphError(std::move(removed).error()));
  }
  TAVO_TRY(run_statement(core, "INSERT OR REPLACE INTO meta(key,value) VALUES (?,?)", "catalog.state." + urn_text,
                         archive ? "archived" : "deleted"));
  TAVO_TRY(append_catalog_event(core, urn));
  return archive ? CatalogItemState::Archived : CatalogItemState::Deleted;
}

GraphResult<CatalogItemState> retire_under_catalog_lock(core_store::CoreStore& store, const SuiteUrn& urn,
                                                        const std::vector<SuiteUrn>& always_archive) {
  const fs::path container = store.path().parent_path();
  if (container.empty()) return tavo_core::err(GraphError::store_unavailable(std::string(kCatalogUnavailable)));
  TAVO_TRY(core_store::ensure_container_dir(container));
  const auto lock = migration_lock::MigrationLock::for_store(container, "catalog");
  auto retired = lock.with_write_lock(kCatalogLockWait, [&] {
    return store.retire_catalog_entry(core_store::kCoreWriteWait, urn, container, always_archive);
  });
  if (retired) (void)change_bus::ChangeBus(container).post();
  return retired;
}

GraphStatus register_catalog_source(const fs::path& container, SuiteApp app, const fs::path& store_file) {
  std::error_code ec;
  const bool regular = fs::is_regular_file(fs::status(store_file, ec));
  if ((app != SuiteApp::Tavo && app != SuiteApp::Ranvo) || ec || !regular)
    return tavo_core::err(GraphError::store_unavailable(std::string(kCatalogSourceUnavailable)));
  const fs::path canonical = fs::canonical(store_file, ec);
  if (ec) return tavo_core::err(GraphError(ec));
  TAVO_ASSIGN_OR_RETURN(auto store, core_store::CoreStore::open(container));
  return store.set_catalog_source(core_store::kCoreWriteWait, app, canonical);
}

}  // namespace zarvo_graph::catalog

namespace zarvo_graph::core_store {

GraphResult<catalog::CatalogItemState> CoreStore::retire_organization(std::string_view organization_id) {
  return catalog::retire_under_catalog_lock(*this, catalog::organization_urn(organization_id), {});
}

GraphResult<catalog::CatalogItemState> CoreStore::retire_engagement(std::string_view engagement_id) {
  return catalog::retire_under_catalog_lock(*this, catalog::engagement_urn(engagement_id), {});
}

GraphStatus CoreStore::restore_catalog_item(const SuiteUrn& urn) {
  TAVO_TRY(restore_catalog_entry(kCoreWriteWait, urn));
  if (const std::filesystem::path folder = path_.parent_path(); !folder.empty()) (void)change_bus::ChangeBus(folder).post();
  return tavo_core::ok;
}

}  // namespace zarvo_graph::core_store
