#include "tavo_zarvo/sync/invoices.hpp"

#include <set>
#include <vector>

#include "tavo_core/log.hpp"
#include "tavo_zarvo/sync/service.hpp"
#include "zarvo_graph/event_consumer/invoice_event_payload.hpp"

namespace tavo_zarvo::sync::invoices {
namespace {

constexpr std::string_view kInvoicesLogTarget = "tavo_zarvo::sync::invoices";

tavo_core::Result<void, SyncError> save_invoice_patches(SuiteSync& sync, const std::vector<CatalogChange>& patches,
                                                        std::string_view label) {
  auto saved = sync.apply_local_writes(patches);
  if (!saved) {
    tavo_core::log::error(kInvoicesLogTarget, "Zarvo {}: save failed: {}", label, saved.error().message());
  }
  return saved;
}

tavo_storage::UpdateTimeEntry invoice_patch(const std::string& id, std::optional<std::string> invoice_ref,
                                            std::optional<double> frozen, const tavo_core::Instant& now) {
  tavo_storage::UpdateTimeEntry patch;
  patch.id = id;
  patch.zg_invoice_ref = std::move(invoice_ref);
  patch.frozen_earnings = frozen;
  patch.updated_at = now;
  return patch;
}

}  // namespace

tavo_core::Result<std::optional<tavo_core::TimeEntry>, SyncError> entry_for_urn(SuiteSync& sync,
                                                                                const std::string& urn) {
  const auto parsed = zarvo_graph::SuiteUrn::parse(urn);
  if (!parsed || parsed->app != zarvo_graph::SuiteApp::Tavo || parsed->type != "timeentry") {
    return std::optional<tavo_core::TimeEntry>();
  }
  auto entry = sync.local().get_entry(parsed->id);
  if (!entry) return tavo_core::err(SyncError::local(entry.error()));
  return std::move(*entry);
}

tavo_core::Result<void, SyncError> handle_invoice_issued(SuiteSync& sync, const zarvo_graph::EventRecord& event) {
  const auto payload = zarvo_graph::event_consumer::InvoiceEventPayload::parse(event.payload);
  if (payload.invoice_urn.empty()) return tavo_core::ok;
  const auto now = tavo_core::Instant::now();
  std::vector<CatalogChange> patches;
  std::set<std::string> patched;
  for (const auto& urn : payload.entry_urns) {
    TAVO_ASSIGN_OR_RETURN(auto entry, entry_for_urn(sync, urn));
    if (!entry || !patched.insert(entry->id).second) continue;
    if (entry->zg_invoice_ref == payload.invoice_urn) continue;
    entry->zg_invoice_ref = payload.invoice_urn;
    TAVO_ASSIGN_OR_RETURN(const auto refs, sync.resolve_event_refs(entry->project_id, entry->client_id));
    const tavo_core::Project* project = refs.project ? &*refs.project : nullptr;
    const tavo_core::Client* client = refs.client ? &*refs.client : nullptr;
    const double frozen = sync.pricing().earnings({*entry, project, client}, now, true);
    patches.emplace_back(invoice_patch(entry->id, payload.invoice_urn, frozen, now));
  }
  return save_invoice_patches(sync, patches, "handleInvoiceIssued");
}

tavo_core::Result<void, SyncError> handle_invoice_canceled(SuiteSync& sync, const zarvo_graph::EventRecord& event) {
  const auto payload = zarvo_graph::event_consumer::InvoiceEventPayload::parse(event.payload);
  const std::string invoice = payload.invoice_urn.empty() ? event.urn.to_string() : payload.invoice_urn;
  const auto now = tavo_core::Instant::now();
  std::vector<CatalogChange> patches;
  std::set<std::string> patched;
  for (const auto& urn : payload.entry_urns) {
    TAVO_ASSIGN_OR_RETURN(auto entry, entry_for_urn(sync, urn));
    if (!entry || entry->zg_invoice_ref != invoice) continue;
    if (!patched.insert(entry->id).second) continue;
    patches.emplace_back(invoice_patch(entry->id, std::nullopt, std::nullopt, now));
  }
  return save_invoice_patches(sync, patches, "handleInvoiceCanceled");
}

}  // namespace tavo_zarvo::sync::invoices
