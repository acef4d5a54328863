#include "tavo_zarvo/sync/reconcile.hpp"

#include <map>
#include <optional>
#include <string>

#include "tavo_core/internal_client.hpp"
#include "tavo_core/log.hpp"
#include "tavo_core/random_uuid.hpp"
#include "tavo_core/unicode.hpp"
#include "tavo_zarvo/sync/service.hpp"
#include "zarvo_graph/catalog.hpp"
#include "zarvo_graph/catalog/lifecycle.hpp"
#include "zarvo_graph/core_store/core_store.hpp"
#include "zarvo_graph/graph_reader.hpp"

namespace tavo_zarvo::sync {
namespace {

namespace core_store = zarvo_graph::core_store;
using zarvo_graph::catalog::CatalogItemState;

constexpr std::string_view kReconcileLogTarget = "tavo_zarvo::sync::reconcile";

// The stores one publishing call works on, opened for that call.
struct UpliftStores {
  core_store::CoreStore core;
  zarvo_graph::GraphReader reader;
};

std::optional<UpliftStores> open_uplift_stores(SuiteSync& sync) {
  auto core = core_store::CoreStore::open(sync.container());
  if (!core) {
    sync.mark_full_repair();
    return std::nullopt;
  }
  return UpliftStores{std::move(*core), zarvo_graph::GraphReader::open(sync.container())};
}

// Whether the catalog archived or deleted the item; a failing read counts as active.
bool catalog_retired(zarvo_graph::GraphReader& reader, const zarvo_graph::SuiteUrn& urn) {
  auto* core = reader.core();
  if (!core) return false;
  auto state = zarvo_graph::catalog::catalog_state(*core, urn);
  return state && *state != CatalogItemState::Active;
}

std::string name_or(const std::optional<std::string>& name, std::string_view fallback) {
  return name && !name->empty() ? *name : std::string(fallback);
}

}  // namespace

void uplift_clients(SuiteSync& sync, const std::vector<tavo_core::Client>& clients) {
  if (clients.empty()) return;
  auto stores = open_uplift_stores(sync);
  if (!stores) return;
  std::vector<CatalogChange> changes;
  bool written = false;
  for (const auto& client : clients) {
    if (tavo_core::is_internal_client_id(client.id)) continue;
    const std::string& catalog_key = client.zg_org_id ? *client.zg_org_id : client.id;
    if (catalog_retired(stores->reader, zarvo_graph::catalog::organization_urn(catalog_key))) continue;
    if (client.id.empty()) continue;
    const std::string org_id = tavo_core::unicode::to_lower(client.id);
    if (client.zg_org_id && *client.zg_org_id != org_id) {
      auto owner = stores->reader.organization(*client.zg_org_id);
      if (!owner) return sync.mark_full_repair();
      // Linked to an organisation the client does not own: neither published nor changed.
      if (*owner) continue;
    }
    const std::string name = name_or(client.name, "Firma");
    auto existing = stores->reader.organization(org_id);
    if (!existing) return sync.mark_full_repair();
    if (!*existing || (*existing)->name != name || (*existing)->color != client.color) {
      const auto now = tavo_core::Instant::now();
      zarvo_graph::Organization organization{org_id,       name, std::nullopt,
                                             std::nullopt, std::nullopt, client.color,
                                             *existing ? (*existing)->created_at : now, now};
      // Only the owned columns: the contacts application's domain, VAT id and address stay.
      if (auto upserted = stores->core.upsert_organization(core_store::kCoreWriteWait, organization,
                                                           core_store::UpsertColumns::Owned);
          !upserted) {
        sync.mark_full_repair();
        tavo_core::log::warn(kReconcileLogTarget, "Zarvo uplift: upserting organization {} failed: {}", org_id,
                             upserted.error().message());
      }
      written = true;
    }
    if (client.zg_org_id != org_id) {
      tavo_storage::UpdateClient patch;
      patch.id = client.id;
      patch.zg_org_id = org_id;
      changes.emplace_back(std::move(patch));
    }
  }
  if (auto saved = sync.apply_local_writes(changes); !saved) {
    sync.mark_full_repair();
    tavo_core::log::error(kReconcileLogTarget, "Zarvo uplift: saving Client.zgOrgId failed: {}",
                          saved.error().message());
  }
  if (written) (void)sync.change_bus().post();
}

void uplift_projects(SuiteSync& sync, const std::vector<tavo_core::Project>& projects) {
  if (projects.empty()) return;
  auto stores = open_uplift_stores(sync);
  if (!stores) return;
  // Each client once per batch, under its lower-cased id.
  std::map<std::string, tavo_core::Client> clients;
  for (const auto& project : projects) {
    if (project.client_id.empty()) continue;
    const std::string key = tavo_core::unicode::to_lower(project.client_id);
    if (clients.contains(key)) continue;
    auto client = sync.local().get_client(project.client_id);
    if (!client) return sync.mark_full_repair();
    if (*client) clients.emplace(key, std::move(**client));
  }
  std::vector<CatalogChange> changes;
  bool written = false;
  for (const auto& project : projects) {
    if (!project.client_id.empty() && tavo_core::is_internal_client_id(project.client_id)) continue;
    const std::string& catalog_key = project.zg_engagement_id ? *project.zg_engagement_id : project.id;
    if (catalog_retired(stores->reader, zarvo_graph::catalog::engagement_urn(catalog_key))) continue;
    if (project.id.empty()) continue;
    const std::string engagement_id = tavo_core::unicode::to_lower(project.id);
    if (project.zg_engagement_id && *project.zg_engagement_id != engagement_id) {
      auto owner = stores->reader.engagement(*project.zg_engagement_id);
      if (!owner) return sync.mark_full_repair();
      if (*owner) continue;
    }
    const tavo_core::Client* client = nullptr;
    if (!project.client_id.empty()) {
      const auto found = clients.find(tavo_core::unicode::to_lower(project.client_id));
      if (found != clients.end()) client = &found->second;
    }
    const auto now = tavo_core::Instant::now();
    zarvo_graph::Engagement engagement;
    engagement.id = engagement_id;
    engagement.title = name_or(project.name, "Projekt");
    engagement.org_id = client ? client->zg_org_id : std::nullopt;
    engagement.currency_code = client ? client->currency_code : std::nullopt;
    engagement.default_hourly_rate = project.hourly_rate > 0.0 ? std::optional<double>(project.hourly_rate) : std::nullopt;
    engagement.archived = !project.is_active;
    engagement.created_at = now;
    engagement.updated_at = now;

    auto existing = stores->reader.engagement(engagement_id);
    if (!existing) return sync.mark_full_repair();
    const bool unchanged = *existing && (*existing)->title == engagement.title &&
                           (*existing)->archived == engagement.archived &&
                           (*existing)->default_hourly_rate == engagement.default_hourly_rate &&
                           (*existing)->org_id == engagement.org_id;
    if (!unchanged) {
      if (*existing) engagement.created_at = (*existing)->created_at;
      // Only the owned columns: the contact another application chose stays.
      if (auto upserted = stores->core.upsert_engagement(core_store::kCoreWriteWait, engagement,
                                                         core_store::UpsertColumns::Owned);
          !upserted) {
        sync.mark_full_repair();
        tavo_core::log::warn(kReconcileLogTarget, "Zarvo uplift: upserting engagement {} failed: {}", engagement_id,
                             upserted.error().message());
      }
      const auto engagement_urn = zarvo_graph::catalog::engagement_urn(engagement_id);
      if (engagement.org_id) {
        const core_store::NewEdge edge{tavo_core::random_uuid_text(),
                                       engagement_urn,
                                       zarvo_graph::catalog::organization_urn(*engagement.org_id),
                                       zarvo_graph::EdgeType::BelongsTo,
                                       std::nullopt,
                                       zarvo_graph::SuiteApp::Tavo,
                                       now};
        if (auto linked = stores->core.upsert_edge(core_store::kCoreWriteWait, edge); !linked) {
          sync.mark_full_repair();
          tavo_core::log::warn(kReconcileLogTarget, "Zarvo uplift: organization edge write failed: {}",
                               linked.error().message());
        }
      }
      if (auto event = stores->core.append_event("engagement.updated", engagement_urn, "{}", zarvo_graph::SuiteApp::Tavo);
          !event) {
        sync.mark_full_repair();
        tavo_core::log::warn(kReconcileLogTarget, "Zarvo uplift: engagement event write failed: {}",
                             event.error().message());
      }
      written = true;
    }
    if (project.zg_engagement_id != engagement_id) {
      tavo_storage::UpdateProject patch;
      patch.id = project.id;
      patch.zg_engagement_id = engagement_id;
      changes.emplace_back(std::move(patch));
    }
  }
  if (auto saved = sync.apply_local_writes(changes); !saved) {
    sync.mark_full_repair();
    tavo_core::log::error(kReconcileLogTarget, "Zarvo uplift: saving Project.zgEngagementId failed: {}",
                          saved.error().message());
  }
  if (written) (void)sync.change_bus().post();
}

}  // namespace tavo_zarvo::sync
