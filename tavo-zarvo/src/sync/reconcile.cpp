#include "tavo_zarvo/sync/reconcile.hpp"

#include <cmath>
#include <map>
#include <optional>
#include <string>

#include "tavo_core/internal_client.hpp"
#include "tavo_core/log.hpp"
#include "tavo_core/random_uuid.hpp"
#include "tavo_core/unicode.hpp"
#include "tavo_core/json_reader.hpp"
#include "tavo_zarvo/sync/catalog.hpp"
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

namespace {

// Present, finite and not below zero.
std::optional<double> usable_rate(const std::optional<double>& rate) {
  if (!rate || !std::isfinite(*rate) || *rate < 0.0) return std::nullopt;
  return *rate == 0.0 ? 0.0 : *rate;
}

// The meeting's engagement as its node names it, or none.
std::optional<std::string> meeting_engagement(zarvo_graph::GraphReader& reader, const std::string& meeting_id) {
  auto node = reader.node(zarvo_graph::SuiteUrn{zarvo_graph::SuiteApp::Pelu, "meeting",
                                                tavo_core::unicode::to_lower(meeting_id)});
  if (!node || !*node) return std::nullopt;
  auto props = tavo_core::json_reader::read((*node)->props_json);
  if (!props || !props->is_object()) return std::nullopt;
  const auto found = props->find("engagementId");
  if (found == props->end() || !found->is_string() || found->get<std::string>().empty()) return std::nullopt;
  return found->get<std::string>();
}

}  // namespace

std::optional<tavo_core::Project> materialize_engagement(SuiteSync& sync, const std::string& engagement_id) {
  auto reader = zarvo_graph::GraphReader::open(sync.container());
  auto read = reader.engagement(engagement_id);
  if (!read || !*read) return std::nullopt;
  const auto& engagement = **read;
  const auto now = tavo_core::Instant::now();
  const auto& local = sync.local();

  auto ambiguous = [&](std::string_view line, const std::string& text) {
    sync.mark_full_repair();
    tavo_core::log::warn(kReconcileLogTarget, fmt::runtime(line), text);
    return std::nullopt;
  };
  auto projects = local.list_projects();
  if (!projects) return ambiguous("Ambiguous project catalog link: {}", projects.error());
  auto linked = catalog::unique_linked_project(std::move(*projects), engagement_id);
  if (!linked) return ambiguous("Ambiguous project catalog link: {}", linked.error());

  tavo_core::Project project;
  const bool is_new = !*linked;
  if (is_new) {
    auto same_id = local.get_project(engagement_id);
    if (!same_id) return std::nullopt;
    if (*same_id) return ambiguous("{}", "Local project ID belongs to another engagement");
    project.id = engagement.id;
    project.hourly_rate = 0.0;
    project.billable_default = true;
    project.zg_engagement_id = engagement.id;
    project.created_at = now;
  } else {
    project = std::move(**linked);
  }
  tavo_storage::UpdateProject patch;
  patch.id = project.id;
  patch.name = engagement.title;
  patch.is_active = !engagement.archived;
  patch.hourly_rate = usable_rate(engagement.default_hourly_rate);
  patch.updated_at = now;
  if (!project.zg_engagement_id) patch.zg_engagement_id = engagement.id;

  std::vector<CatalogChange> changes;
  if (engagement.org_id) {
    auto organizations = reader.organizations();
    const zarvo_graph::Organization* org = nullptr;
    if (organizations) {
      for (const auto& candidate : *organizations) {
        if (candidate.id == *engagement.org_id) org = &candidate;
      }
    }
    if (org) {
      auto clients = local.list_clients();
      if (!clients) return ambiguous("Ambiguous customer catalog link: {}", clients.error());
      auto client = catalog::unique_linked_client(std::move(*clients), org->id);
      if (!client) return ambiguous("Ambiguous customer catalog link: {}", client.error());
      if (!*client) {
        auto same_id = local.get_client(org->id);
        if (!same_id) return std::nullopt;
        if (*same_id) return ambiguous("{}", "Local customer ID belongs to another organization");
      }
      bool active = true;
      if (auto* core = reader.core()) {
        auto state = zarvo_graph::catalog::catalog_state(*core, zarvo_graph::catalog::organization_urn(org->id));
        if (!state) return std::nullopt;
        active = *state == CatalogItemState::Active;
      }
      if (!*client) {
        tavo_core::Client fresh;
        fresh.id = org->id;
        fresh.name = org->name;
        fresh.color = org->color;
        fresh.hourly_rate = 0.0;
        fresh.zg_org_id = org->id;
        fresh.is_active = active;
        fresh.created_at = now;
        fresh.updated_at = now;
        changes.emplace_back(tavo_storage::InsertClient{std::move(fresh)});
        patch.client_id = org->id;
      } else {
        const auto& existing = **client;
        tavo_storage::UpdateClient client_patch;
        client_patch.id = existing.id;
        // An archived organisation deactivates its client; only a restore activates it again.
        if (!active) client_patch.is_active = false;
        if (!existing.updated_at || !(org->updated_at < *existing.updated_at)) {
          client_patch.name = org->name;
          client_patch.color = org->color;
          client_patch.updated_at = now;
        }
        if (!existing.zg_org_id) client_patch.zg_org_id = org->id;
        changes.emplace_back(std::move(client_patch));
        patch.client_id = existing.id;
      }
    }
  }
  if (patch.name) project.name = patch.name;
  if (patch.is_active) project.is_active = *patch.is_active;
  if (patch.hourly_rate) project.hourly_rate = *patch.hourly_rate;
  if (patch.client_id) project.client_id = *patch.client_id;
  if (patch.zg_engagement_id) project.zg_engagement_id = patch.zg_engagement_id;
  project.updated_at = now;
  if (is_new) {
    changes.emplace_back(tavo_storage::InsertProject{project});
  } else {
    changes.emplace_back(std::move(patch));
  }
  if (auto saved = sync.apply_local_writes(changes); !saved) {
    tavo_core::log::error(kReconcileLogTarget, "Zarvo: materializeEngagement({}) save failed: {}", engagement_id,
                          saved.error().message());
    return std::nullopt;
  }
  return project;
}

void reconcile_from_graph(SuiteSync& sync) {
  auto lock = sync.hold_sync_lock();
  auto reader = zarvo_graph::GraphReader::open(sync.container());
  if (!reader.core()) return;
  const auto& local = sync.local();
  if (auto organizations = reader.organizations()) {
    for (const auto& org : *organizations) catalog::reconcile_customer(sync, org.id);
  }
  if (auto engagements = reader.engagements(false)) {
    for (const auto& engagement : *engagements) {
      auto found = local.find_project_by_engagement(engagement.id);
      if (found && !*found) (void)materialize_engagement(sync, engagement.id);
    }
  }
  auto meetings = local.list_meeting_entries();
  if (!meetings) return;
  std::vector<CatalogChange> patches;
  for (const auto& entry : *meetings) {
    const auto engagement_id = meeting_engagement(reader, entry.id.substr(5));
    if (!engagement_id) continue;
    if (entry.project_id) {
      auto current = local.get_project(*entry.project_id);
      if (current && *current && (*current)->zg_engagement_id == *engagement_id) continue;
    }
    auto found = local.find_project_by_engagement(*engagement_id);
    if (!found) continue;
    std::optional<tavo_core::Project> project = std::move(*found);
    if (!project) project = materialize_engagement(sync, *engagement_id);
    if (!project) continue;
    // The store keeps an invoiced entry on its project.
    if (tavo_core::is_invoiced(entry)) {
      tavo_core::log::info(kReconcileLogTarget, "Zarvo reconcile: invoiced meeting entry {} stays on its project",
                           entry.id);
      continue;
    }
    tavo_storage::UpdateTimeEntry patch;
    patch.id = entry.id;
    patch.project_id = std::optional<std::string>(project->id);
    patch.client_id = project->client_id.empty() ? std::optional<std::string>() : std::optional<std::string>(project->client_id);
    patch.billable = true;
    patch.updated_at = tavo_core::Instant::now();
    patches.emplace_back(std::move(patch));
  }
  if (patches.empty()) return;
  if (auto saved = sync.apply_local_writes(patches); !saved) {
    tavo_core::log::error(kReconcileLogTarget, "Zarvo reconcile: save failed: {}", saved.error().message());
    return;
  }
  (void)sync.change_bus().post();
}

}  // namespace tavo_zarvo::sync
