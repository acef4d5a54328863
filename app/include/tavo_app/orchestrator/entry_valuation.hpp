#pragma once
// The billing figures of one time entry as the suite sync projects it into the suite store:
// rounding increment, billed minutes, hourly rate, currency and earnings, by the same rules as
// the application's own totals (the entry's project first, then its client, then the user's
// billing defaults).

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "tavo_core/calc/earnings.hpp"
#include "tavo_core/records.hpp"

namespace tavo_app::orchestrator {

// The entry with its project and client rows as the sync read them. A row counts only when
// its id is the entry's project or client id.
struct ValuationContext {
  const tavo_core::TimeEntry* entry = nullptr;
  const tavo_core::Project* project = nullptr;
  const tavo_core::Client* client = nullptr;
};

// What the suite sync asks; none of the operations fails.
class EntryValuation {
 public:
  virtual ~EntryValuation() = default;
  virtual std::int32_t rounding_increment_minutes(const ValuationContext& context) const = 0;
  virtual std::int64_t billed_minutes(const ValuationContext& context, tavo_core::Instant now) const = 0;
  virtual double hourly_rate(const ValuationContext& context) const = 0;
  virtual std::string currency_code(const ValuationContext& context) const = 0;
  virtual double earnings(const ValuationContext& context, tavo_core::Instant now, bool billable_only) const = 0;
};

// The billing defaults as read afresh for every call.
struct ValuationDefaults {
  tavo_core::calc::earnings::RoundingRule rule{1, tavo_core::RoundingMode::nearest};
  std::string currency_code;
};

class BillingEntryValuation : public EntryValuation {
 public:
  using DefaultsReader = std::function<ValuationDefaults()>;
  explicit BillingEntryValuation(DefaultsReader read_defaults);

  std::int32_t rounding_increment_minutes(const ValuationContext& context) const override;
  std::int64_t billed_minutes(const ValuationContext& context, tavo_core::Instant now) const override;
  double hourly_rate(const ValuationContext& context) const override;
  std::string currency_code(const ValuationContext& context) const override;
  double earnings(const ValuationContext& context, tavo_core::Instant now, bool billable_only) const override;

 private:
  tavo_core::calc::earnings::EarningsContext lookup(const ValuationContext& context) const;
  DefaultsReader read_defaults_;
};

}  // namespace tavo_app::orchestrator
