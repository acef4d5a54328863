#include "tavo_app/views/entry_rows.hpp"
#include "tavo_app/services/suite_link.hpp"

#include <cmath>

#include "tavo_app/snapshot/lists.hpp"
#include "tavo_app/services/billing.hpp"
#include "tavo_app/services/services.hpp"
#include "tavo_app/snapshot/parts.hpp"
#include "tavo_app/state/app_state.hpp"
#include "tavo_core/unicode.hpp"
#include "tavo_storage/store.hpp"
#include "zarvo_graph/db/store_file.hpp"
#include "zarvo_graph/draft_cover.hpp"

namespace tavo_app::services::data {

namespace {

constexpr std::string_view kEntryUrnPrefix = "zarvo:tavo/timeentry/";

std::int64_t elapsed_minutes(const tavo_core::TimeEntry& entry, tavo_core::Instant now) {
  if (!entry.start_time) return 0;
  const double minutes = std::floor(tavo_core::seconds_between(*entry.start_time, now) / 60.0);
  return minutes > 0 ? static_cast<std::int64_t>(minutes) : 0;
}

}  // namespace

std::string entry_urn(std::string_view entry_id) {
  return std::string(kEntryUrnPrefix) + tavo_core::unicode::to_lower(entry_id);
}

DraftInvoiceMap load_invoiced_entry_ids(const std::filesystem::path& container) {
  auto core = zarvo_graph::db::open_readonly(container / "core.sqlite");
  if (!core) return {};
  auto links = zarvo_graph::draft_invoice_links(*core);
  if (!links) return {};
  DraftInvoiceMap map;
  map.reserve(links->size());
  for (auto& [entry, invoice] : *links) map.emplace(entry, std::move(invoice));
  return map;
}

ipc::EntryView EntryRowRules::entry_row_from_entry(const tavo_core::TimeEntry& entry,
                                                   const tavo_core::calc::earnings::EarningsContext& context,
                                                   tavo_core::Instant now, bool ignored,
                                                   const DraftInvoiceMap& invoiced) const {
  const auto relations = context.relations_of(entry);
  const tavo_core::Project* project = relations.project;
  const tavo_core::Client* client = relations.client;
  if (!client && project && !project->client_id.empty()) client = context.client_by_id(project->client_id);

  ipc::EntryView row;
  row.id = entry.id;
  row.description = entry.entry_description;
  row.notes = entry.notes;
  if (client) {
    row.client_id = client->id;
    row.client_name = client->name;
    row.client_color = client->color;
  }
  row.project_id = entry.project_id;
  if (project) row.project_name = project->name;
  row.start_time = entry.start_time;
  row.end_time = entry.end_time;
  row.duration_minutes = entry.is_running ? elapsed_minutes(entry, now) : entry.duration.value_or(0);
  row.is_running = entry.is_running;
  row.is_manual = entry.is_manual;
  row.billable = entry.billable;
  auto provenance = snapshot::entry_provenance(entry);
  row.origin = provenance.origin;
  row.pelu_meeting_uuid = std::move(provenance.pelu_meeting_uuid);
  row.invoice_ref = entry.zg_invoice_ref;
  row.is_invoiced = tavo_core::is_invoiced(entry);
  if (row.is_invoiced && titles_) row.invoice_title = titles_->invoice_title_for_ref(*entry.zg_invoice_ref);
  if (!row.is_invoiced && !invoiced.empty()) {
    if (auto it = invoiced.find(entry_urn(entry.id)); it != invoiced.end()) row.draft_invoice_ref = it->second;
  }
  row.earnings = context.entry_earnings(entry, relations, now);
  row.currency_code = context.entry_currency(relations);
  row.is_ignored = ignored;
  return row;
}

tavo_storage::StoreResult<std::vector<ipc::EntryView>> entry_rows_for_ui(const state::AppState& state,
                                                                         std::span<const tavo_core::TimeEntry> entries,
                                                                         const SuiteEntrySync* sync) {
  const tavo_storage::Store& store = state.store();
  TAVO_ASSIGN_OR_RETURN(auto context, services::load_earnings_context(store, *state.services().billing));
  const tavo_core::Instant now = state.clock().utc_now();
  TAVO_ASSIGN_OR_RETURN(auto ignored, store.ignored_entry_ids());
  const auto container = store.suite_container();
  const DraftInvoiceMap drafts = container ? load_invoiced_entry_ids(*container) : DraftInvoiceMap{};
  const EntryRowRules rules(container ? sync : nullptr);
  return orchestrator::lists::map_entry_rows(entries, context, now, ignored, drafts, rules);
}

}  // namespace tavo_app::services::data
