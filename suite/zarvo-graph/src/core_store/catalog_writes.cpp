// The core store's writes of organizations, engagements and catalog meta entries.

#include <string>

#include "path_text.hpp"
#include "zarvo_graph/catalog/lifecycle.hpp"
#include "zarvo_graph/core_store/core_store.hpp"

namespace zarvo_graph::core_store {
namespace {

GraphError deleted_suite_wide() { return GraphError::store_unavailable(std::string(catalog::kDeletedSuiteWide)); }

// Refuses a write that touches an item deleted suite-wide.
GraphStatus guard_not_deleted(sqlite::Connection& db, const SuiteUrn& urn) {
  TAVO_ASSIGN_OR_RETURN(const auto state, catalog::catalog_state(db, urn));
  if (state == catalog::CatalogItemState::Deleted) return tavo_core::err(deleted_suite_wide());
  return tavo_core::ok;
}

GraphStatus run(sqlite::Result<sqlite::Statement>& statement) {
  if (!statement) return tavo_core::err(GraphError(statement.error()));
  if (auto s = statement->run(); !s) return tavo_core::err(GraphError(std::move(s).error()));
  return tavo_core::ok;
}

std::string state_key(const SuiteUrn& urn) { return "catalog.state." + urn.to_string(); }

}  // namespace

GraphStatus CoreStore::upsert_organization(std::chrono::nanoseconds wait, const Organization& organization,
                                           UpsertColumns columns) {
  const SuiteUrn urn = catalog::organization_urn(organization.id);
  const std::string created = format_timestamp(organization.created_at);
  const std::string updated = format_timestamp(organization.updated_at);
  return write(wait, [&](sqlite::Connection& db) -> GraphStatus {
    TAVO_TRY(guard_not_deleted(db, urn));
    auto upsert = db.prepare(
        columns == UpsertColumns::All
            ? "INSERT INTO organizations (id, name, domain, vatId, address, color, createdAt, updatedAt) "
              "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8) "
              "ON CONFLICT(id) DO UPDATE SET name = excluded.name, domain = excluded.domain, vatId = excluded.vatId, "
              "address = excluded.address, color = excluded.color, updatedAt = excluded.updatedAt"
            : "INSERT INTO organizations (id, name, domain, vatId, address, color, createdAt, updatedAt) "
              "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8) "
              "ON CONFLICT(id) DO UPDATE SET name = excluded.name, color = excluded.color, "
              "updatedAt = excluded.updatedAt");
    if (upsert) {
      upsert->bind(1, organization.id)
          .bind(2, organization.name)
          .bind(3, organization.domain)
          .bind(4, organization.vat_id)
          .bind(5, organization.address)
          .bind(6, organization.color)
          .bind(7, created)
          .bind(8, updated);
    }
    TAVO_TRY(run(upsert));
    return catalog::append_catalog_event(db, urn);
  });
}

GraphStatus CoreStore::upsert_engagement(std::chrono::nanoseconds wait, const Engagement& engagement,
                                         UpsertColumns columns) {
  const SuiteUrn urn = catalog::engagement_urn(engagement.id);
  const std::optional<SuiteUrn> org_urn =
      engagement.org_id ? std::optional<SuiteUrn>(catalog::organization_urn(*engagement.org_id)) : std::nullopt;
  const std::string created = format_timestamp(engagement.created_at);
  const std::string updated = format_timestamp(engagement.updated_at);
  return write(wait, [&](sqlite::Connection& db) -> GraphStatus {
    TAVO_TRY(guard_not_deleted(db, urn));
    if (org_urn) TAVO_TRY(guard_not_deleted(db, *org_urn));
    // What the catalog archived stays archived, whatever the owner writes.
    TAVO_ASSIGN_OR_RETURN(const auto state, catalog::catalog_state(db, urn));
    const bool archived = state == catalog::CatalogItemState::Archived || engagement.archived;
    auto upsert = db.prepare(
        columns == UpsertColumns::All
            ? "INSERT INTO engagements (id, title, orgId, contactId, status, defaultHourlyRate, currencyCode, "
              "createdAt, updatedAt) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9) "
              "ON CONFLICT(id) DO UPDATE SET title = excluded.title, orgId = excluded.orgId, "
              "contactId = excluded.contactId, status = excluded.status, "
              "defaultHourlyRate = excluded.defaultHourlyRate, currencyCode = excluded.currencyCode, "
              "updatedAt = excluded.updatedAt"
            : "INSERT INTO engagements (id, title, orgId, contactId, status, defaultHourlyRate, currencyCode, "
              "createdAt, updatedAt) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9) "
              "ON CONFLICT(id) DO UPDATE SET title = excluded.title, orgId = excluded.orgId, "
              "status = excluded.status, defaultHourlyRate = excluded.defaultHourlyRate, "
              "currencyCode = excluded.currencyCode, updatedAt = excluded.updatedAt");
    if (upsert) {
      upsert->bind(1, engagement.id)
          .bind(2, engagement.title)
          .bind(3, engagement.org_id)
          .bind(4, engagement.contact_id)
          .bind(5, archived ? "archived" : "active")
          .bind(6, engagement.default_hourly_rate)
          .bind(7, engagement.currency_code)
          .bind(8, created)
          .bind(9, updated);
    }
    TAVO_TRY(run(upsert));
    return catalog::append_catalog_event(db, urn);
  });
}

GraphResult<catalog::CatalogItemState> CoreStore::retire_catalog_entry(std::chrono::nanoseconds wait,
                                                                       const SuiteUrn& urn,
                                                                       const std::filesystem::path& container,
                                                                       const std::vector<SuiteUrn>& always_archive) {
  return write(wait, [&](sqlite::Connection& db) -> GraphResult<catalog::CatalogItemState> {
    if (urn.type == "org") {
      std::vector<std::string> engagement_ids;
      {
        auto select = db.prepare("SELECT id FROM engagements WHERE orgId = ? COLLATE NOCASE");
        if (!select) return tavo_core::err(GraphError(std::move(select).error()));
        select->bind(1, urn.id);
        for (;;) {
          auto row = select->step();
          if (!row) return tavo_core::err(GraphError(std::move(row).error()));
          if (!*row) break;
          engagement_ids.push_back(select->get_text(0));
        }
      }
      for (const std::string& id : engagement_ids)
        TAVO_TRY(catalog::retire_entry(db, container, catalog::engagement_urn(id), always_archive));
    }
    return catalog::retire_entry(db, container, urn, always_archive);
  });
}

GraphStatus CoreStore::restore_catalog_entry(std::chrono::nanoseconds wait, const SuiteUrn& urn) {
  const std::string key = state_key(urn);
  return write(wait, [&](sqlite::Connection& db) -> GraphStatus {
    TAVO_TRY(guard_not_deleted(db, urn));
    auto remove = db.prepare("DELETE FROM meta WHERE key = ?");
    if (remove) remove->bind(1, key);
    TAVO_TRY(run(remove));
    if (urn.type == "engagement") {
      auto update = db.prepare("UPDATE engagements SET status='active', updatedAt=? WHERE id=?");
      if (update) update->bind(1, format_timestamp(tavo_core::Instant::now())).bind(2, urn.id);
      TAVO_TRY(run(update));
    }
    return catalog::append_catalog_event(db, urn);
  });
}

GraphStatus CoreStore::set_catalog_source(std::chrono::nanoseconds wait, SuiteApp app,
                                          const std::filesystem::path& path) {
  const std::string key = fmt::format("catalog.source.{}", app.id());
  const auto path_text = zarvo_graph::detail::exact_path_text(path);
  return write(wait, [&](sqlite::Connection& db) -> GraphStatus {
    if (!path_text) return tavo_core::err(GraphError::store_unavailable(std::string(catalog::kInvalidDataPath)));
    auto insert = db.prepare("INSERT OR REPLACE INTO meta(key,value) VALUES (?,?)");
    if (insert) insert->bind(1, key).bind(2, *path_text);
    return run(insert);
  });
}

}  // namespace zarvo_graph::core_store
