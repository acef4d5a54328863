#include "tavo_app/services/billing.hpp"

#include <utility>
#include <vector>

#include "tavo_core/locale.hpp"
#include "tavo_core/locale/system.hpp"
#include "tavo_core/unicode.hpp"

namespace tavo_app::services {

namespace {

bool blank(const std::optional<std::string>& text) {
  return !text || tavo_core::unicode::trim(*text).empty();
}

tavo_core::calc::earnings::RoundingRule default_rule(const BillingDefaults& defaults) {
  return {defaults.default_rounding_increment_minutes, defaults.default_rounding_mode};
}

}  // namespace

void update_billing_defaults(SharedBillingDefaults& billing, const settings::AppSettings& settings,
                             std::string_view locale_tag) {
  BillingDefaults next;
  const auto& wanted = settings.billing.default_currency_code;
  if (!blank(wanted)) {
    next.default_currency_code = *wanted;
  } else if (auto regional = tavo_core::locale::default_currency_for_locale(tavo_core::locale::Locale::from_tag(locale_tag));
             !blank(regional)) {
    next.default_currency_code = *regional;
  } else {
    next.default_currency_code = "EUR";
  }
  const std::int32_t increment = settings.billing.default_rounding_increment_minutes;
  next.default_rounding_increment_minutes = increment >= 2 ? increment : 1;
  next.default_rounding_mode = settings.billing.default_rounding_mode;
  billing.replace(std::move(next));
}

BillingDefaults read_billing_settings(const SharedBillingDefaults& billing) { return billing.read(); }

tavo_storage::StoreResult<EarningsContext> load_earnings_context(const tavo_storage::Store& store,
                                                                 const SharedBillingDefaults& billing) {
  BillingDefaults defaults = billing.read();
  TAVO_ASSIGN_OR_RETURN(auto clients, store.list_clients());
  TAVO_ASSIGN_OR_RETURN(auto projects, store.list_projects());
  return EarningsContext(std::move(clients), std::move(projects), std::move(defaults.default_currency_code),
                         default_rule(defaults));
}

EarningsContext earnings_context_for(std::optional<tavo_core::Client> client,
                                     std::optional<tavo_core::Project> project,
                                     const SharedBillingDefaults& billing) {
  BillingDefaults defaults = billing.read();
  std::vector<tavo_core::Client> clients;
  if (client) clients.push_back(std::move(*client));
  std::vector<tavo_core::Project> projects;
  if (project) projects.push_back(std::move(*project));
  return EarningsContext(std::move(clients), std::move(projects), std::move(defaults.default_currency_code),
                         default_rule(defaults));
}

std::int64_t billable_minutes(const EarningsContext& context, const tavo_core::TimeEntry& entry,
                              tavo_core::Instant now) {
  return context.billed_minutes(entry, now);
}

double entry_earnings(const EarningsContext& context, const tavo_core::TimeEntry& entry, tavo_core::Instant now,
                      bool billable_only) {
  // The core's rule is the billable-only one.
  if (billable_only) return context.entry_earnings(entry, now);
  if (entry.frozen_earnings && entry.zg_invoice_ref && !entry.zg_invoice_ref->empty()) return *entry.frozen_earnings;
  return static_cast<double>(context.billed_minutes(entry, now)) / 60.0 * context.entry_rate(entry);
}

}  // namespace tavo_app::services
