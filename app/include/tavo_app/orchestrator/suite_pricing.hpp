#pragma once
// The application's pricing of time entries for the suite sync: the core's earnings rules over
// the billing defaults the settings keep, read again at each call.
//
// Threads: any.

#include <memory>

#include "tavo_zarvo/sync/entry_pricing.hpp"

namespace tavo_app::services {
class SharedBillingDefaults;
}

namespace tavo_app::orchestrator {

std::shared_ptr<const tavo_zarvo::sync::EntryPricing> suite_entry_pricing(
    std::shared_ptr<const services::SharedBillingDefaults> billing);

}  // namespace tavo_app::orchestrator
