#include "tavo_zarvo/sync/entry_pricing.hpp"

namespace tavo_zarvo::sync {
namespace {

tavo_core::calc::earnings::EntryRelations relations_of(const EntryNodeContext& context) {
  return {context.client, context.project};
}

}  // namespace

EntryTerms EntryPricing::terms(const EntryNodeContext& context, tavo_core::Instant now) const {
  return {rounding_rule(context), billed_minutes(context, now), effective_rate(context), currency_code(context)};
}

EntryTerms DefaultsPricing::terms(const EntryNodeContext& context, tavo_core::Instant now) const {
  const auto rules_now = rules();
  const auto relations = relations_of(context);
  return {rules_now.effective_rule(relations), rules_now.billed_minutes(context.entry, relations, now),
          rules_now.entry_rate(relations), rules_now.entry_currency(relations)};
}

// The rules need only the defaults: the entry's rows come with the context.
tavo_core::calc::earnings::EarningsContext DefaultsPricing::rules() const {
  auto defaults = defaults_();
  return {{}, {}, std::move(defaults.currency_code), defaults.rule};
}

tavo_core::calc::earnings::RoundingRule DefaultsPricing::rounding_rule(const EntryNodeContext& context) const {
  return rules().effective_rule(relations_of(context));
}

std::int64_t DefaultsPricing::billed_minutes(const EntryNodeContext& context, tavo_core::Instant now) const {
  return rules().billed_minutes(context.entry, relations_of(context), now);
}

double DefaultsPricing::effective_rate(const EntryNodeContext& context) const {
  return rules().entry_rate(relations_of(context));
}

std::string DefaultsPricing::currency_code(const EntryNodeContext& context) const {
  return rules().entry_currency(relations_of(context));
}

double DefaultsPricing::earnings(const EntryNodeContext& context, tavo_core::Instant now, bool billable_only) const {
  const auto& entry = context.entry;
  if (entry.frozen_earnings && tavo_core::is_invoiced(entry)) return *entry.frozen_earnings;
  if (billable_only && !entry.billable) return 0.0;
  const auto rules_now = rules();
  const auto relations = relations_of(context);
  return static_cast<double>(rules_now.billed_minutes(entry, relations, now)) / 60.0 * rules_now.entry_rate(relations);
}

}  // namespace tavo_zarvo::sync
