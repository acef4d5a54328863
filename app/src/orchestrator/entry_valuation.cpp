#include "tavo_app/orchestrator/entry_valuation.hpp"

#include <utility>
#include <vector>

#include "tavo_core/unicode.hpp"

namespace tavo_app::orchestrator {

namespace {

bool same_id(const std::optional<std::string>& entry_id, const std::string& row_id) {
  return entry_id && tavo_core::unicode::to_lower(*entry_id) == tavo_core::unicode::to_lower(row_id);
}

}  // namespace

BillingEntryValuation::BillingEntryValuation(DefaultsReader read_defaults) : read_defaults_(std::move(read_defaults)) {}

tavo_core::calc::earnings::EarningsContext BillingEntryValuation::lookup(const ValuationContext& context) const {
  const ValuationDefaults defaults = read_defaults_();
  std::vector<tavo_core::Client> clients;
  std::vector<tavo_core::Project> projects;
  if (context.client && same_id(context.entry->client_id, context.client->id)) clients.push_back(*context.client);
  if (context.project && same_id(context.entry->project_id, context.project->id)) projects.push_back(*context.project);
  return tavo_core::calc::earnings::EarningsContext(std::move(clients), std::move(projects), defaults.currency_code,
                                                    defaults.rule);
}

std::int32_t BillingEntryValuation::rounding_increment_minutes(const ValuationContext& context) const {
  return lookup(context).effective_rule(*context.entry).increment_minutes;
}

std::int64_t BillingEntryValuation::billed_minutes(const ValuationContext& context, tavo_core::Instant now) const {
  return lookup(context).billed_minutes(*context.entry, now);
}

double BillingEntryValuation::hourly_rate(const ValuationContext& context) const {
  return lookup(context).entry_rate(*context.entry);
}

std::string BillingEntryValuation::currency_code(const ValuationContext& context) const {
  return lookup(context).entry_currency(*context.entry);
}

double BillingEntryValuation::earnings(const ValuationContext& context, tavo_core::Instant now, bool billable_only) const {
  const tavo_core::TimeEntry& entry = *context.entry;
  if (entry.frozen_earnings && tavo_core::is_invoiced(entry)) return *entry.frozen_earnings;
  if (billable_only && !entry.billable) return 0;
  const auto lookup_context = lookup(context);
  return static_cast<double>(lookup_context.billed_minutes(entry, now)) / 60.0 * lookup_context.entry_rate(entry);
}

}  // namespace tavo_app::orchestrator
