#pragma once
// EntryPricing: the money side of a time entry as the application computes it (rounding rule,
// billed minutes, effective rate, currency, earnings), asked by the suite sync when it builds
// an entry's node and when an invoice freezes an entry's earnings.
//
// Threads: any; implementations keep no state across calls but their billing defaults.

#include <cstdint>
#include <functional>
#include <string>

#include "tavo_core/calc/earnings.hpp"
#include "tavo_core/instant.hpp"
#include "tavo_core/records.hpp"

namespace tavo_zarvo::sync {

// The entry being priced and its project and client, each null when it does not resolve.
struct EntryNodeContext {
  const tavo_core::TimeEntry& entry;
  const tavo_core::Project* project = nullptr;
  const tavo_core::Client* client = nullptr;
};

// What an entry's node states of its price, asked for at once.
struct EntryTerms {
  tavo_core::calc::earnings::RoundingRule rule;
  std::int64_t billed_minutes = 0;
  double rate = 0.0;
  std::string currency_code;
};

class EntryPricing {
 public:
  virtual ~EntryPricing() = default;
  // The project's rule when it has an increment, else the client's, else the defaults.
  virtual tavo_core::calc::earnings::RoundingRule rounding_rule(const EntryNodeContext& context) const = 0;
  virtual std::int64_t billed_minutes(const EntryNodeContext& context, tavo_core::Instant now) const = 0;
  // The project's rate when above 0, else the client's, else 0.
  virtual double effective_rate(const EntryNodeContext& context) const = 0;
  // The client's code when set, else the default currency.
  virtual std::string currency_code(const EntryNodeContext& context) const = 0;
  // The frozen amount of an invoiced entry; else billed minutes / 60 x rate, for billable
  // entries only when asked.
  virtual double earnings(const EntryNodeContext& context, tavo_core::Instant now, bool billable_only) const = 0;
  // The rule, billed minutes, rate and currency together; by default the four calls above.
  virtual EntryTerms terms(const EntryNodeContext& context, tavo_core::Instant now) const;
};

// The billing defaults a pricing reads at each call.
struct PricingDefaults {
  std::string currency_code;
  tavo_core::calc::earnings::RoundingRule rule;
};

// EntryPricing by the core's earnings rules over the defaults the source gives.
class DefaultsPricing final : public EntryPricing {
 public:
  explicit DefaultsPricing(std::function<PricingDefaults()> defaults) : defaults_(std::move(defaults)) {}

  tavo_core::calc::earnings::RoundingRule rounding_rule(const EntryNodeContext& context) const override;
  std::int64_t billed_minutes(const EntryNodeContext& context, tavo_core::Instant now) const override;
  double effective_rate(const EntryNodeContext& context) const override;
  std::string currency_code(const EntryNodeContext& context) const override;
  double earnings(const EntryNodeContext& context, tavo_core::Instant now, bool billable_only) const override;
  // One read of the defaults for all four.
  EntryTerms terms(const EntryNodeContext& context, tavo_core::Instant now) const override;

 private:
  tavo_core::calc::earnings::EarningsContext rules() const;
  std::function<PricingDefaults()> defaults_;
};

}  // namespace tavo_zarvo::sync
