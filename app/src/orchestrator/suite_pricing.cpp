#include "tavo_app/orchestrator/suite_pricing.hpp"

#include <utility>

#include "tavo_app/services/billing.hpp"

namespace tavo_app::orchestrator {

std::shared_ptr<const tavo_zarvo::sync::EntryPricing> suite_entry_pricing(
    std::shared_ptr<const services::SharedBillingDefaults> billing) {
  return std::make_shared<tavo_zarvo::sync::DefaultsPricing>([billing = std::move(billing)] {
    const auto defaults = billing->read();
    return tavo_zarvo::sync::PricingDefaults{
        defaults.default_currency_code,
        {defaults.default_rounding_increment_minutes, defaults.default_rounding_mode}};
  });
}

}  // namespace tavo_app::orchestrator
