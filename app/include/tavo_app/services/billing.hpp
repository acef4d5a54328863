#pragma once
// The shared billing defaults (the rounding rule and currency where a client or project sets
// none) and the pricing of entries on top of the core's earnings rules.

#include <cstdint>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>

#include "tavo_app/settings/app_settings.hpp"
#include "tavo_core/calc/earnings.hpp"
#include "tavo_storage/store.hpp"

namespace tavo_app::services {

using tavo_core::calc::earnings::EarningsContext;
using tavo_core::RoundingMode;

struct BillingDefaults {
  std::int32_t default_rounding_increment_minutes = 1;  // at least 1 after an update
  RoundingMode default_rounding_mode = RoundingMode::nearest;
  std::string default_currency_code;  // never empty after an update
  friend bool operator==(const BillingDefaults&, const BillingDefaults&) = default;
};

// The defaults behind a read-write lock, held only for one copy or one replacement.
class SharedBillingDefaults {
 public:
  BillingDefaults read() const {
    std::shared_lock lock(mutex_);
    return values_;
  }
  void replace(BillingDefaults values) {
    std::unique_lock lock(mutex_);
    values_ = std::move(values);
  }

 private:
  mutable std::shared_mutex mutex_;
  BillingDefaults values_;
};

// Currency: the settings' code when not blank, else the locale region's currency when not
// blank, else "EUR" (kept untrimmed); increment: the settings' when 2 or more, else 1; mode:
// the settings'. Computed first, then replaced in one step.
void update_billing_defaults(SharedBillingDefaults& billing, const settings::AppSettings& settings,
                             std::string_view locale_tag);

// A copy taken under the read lock.
BillingDefaults read_billing_settings(const SharedBillingDefaults& billing);

// Every client and project of the store with a copy of the defaults; the first store error.
tavo_storage::StoreResult<EarningsContext> load_earnings_context(const tavo_storage::Store& store,
                                                                 const SharedBillingDefaults& billing);

// A context over one client and one project (each optional), for pricing a single entry.
EarningsContext earnings_context_for(std::optional<tavo_core::Client> client,
                                     std::optional<tavo_core::Project> project,
                                     const SharedBillingDefaults& billing);

// The billed whole minutes of the entry by the rule its project, client or the defaults give.
std::int64_t billable_minutes(const EarningsContext& context, const tavo_core::TimeEntry& entry,
                              tavo_core::Instant now);

// The invoiced (frozen) amount of an invoiced entry; else 0 for a non-billable entry when only
// billable ones count; else billed minutes / 60 x the project's rate (when above 0), else the
// client's, else 0.
double entry_earnings(const EarningsContext& context, const tavo_core::TimeEntry& entry, tavo_core::Instant now,
                      bool billable_only);

}  // namespace tavo_app::services
