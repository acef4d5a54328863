#include "tavo_app/services/billing.hpp"

#include <gtest/gtest.h>

#include "state_fixture.hpp"

namespace tavo_app::services {
namespace {

using tavo_core::Instant;
using tavo_core::Client;
using tavo_core::Project;
using tavo_core::TimeEntry;

Instant at(unsigned h, unsigned m) { return *Instant::from_civil(2025, 3, 7, h, m, 0); }

TEST(Billing, TheDefaultsComeFromTheSettingsTheLocaleAndEuro) {
  struct Case {
    const char* name;
    std::optional<std::string> currency;
    const char* locale;
    std::int32_t increment;
    BillingDefaults expected;
  };
  const Case cases[] = {
      {"settings' currency, untrimmed", " USD", "de-CH", 15, {15, RoundingMode::up, " USD"}},
      {"blank currency: the region's", "   ", "de-CH", 1, {1, RoundingMode::up, "CHF"}},
      {"no region: euro", std::nullopt, "de", 0, {1, RoundingMode::up, "EUR"}},
      {"increment 2 is kept", std::nullopt, "en-GB", 2, {2, RoundingMode::up, "GBP"}},
  };
  for (const auto& c : cases) {
    settings::AppSettings s;
    s.billing.default_currency_code = c.currency;
    s.billing.default_rounding_increment_minutes = c.increment;
    s.billing.default_rounding_mode = RoundingMode::up;
    SharedBillingDefaults billing;
    update_billing_defaults(billing, s, c.locale);
    EXPECT_EQ(read_billing_settings(billing), c.expected) << c.name;
  }
}

struct Fixture {
  Client client(std::string id, double rate, std::int32_t increment = 0, std::optional<std::string> mode = {}) {
    Client c;
    c.id = std::move(id);
    c.hourly_rate = rate;
    c.rounding_increment_minutes = increment;
    c.rounding_mode = std::move(mode);
    return c;
  }
  Project project(std::string id, std::string client_id, double rate, std::int32_t increment = 0,
                  std::optional<std::string> mode = {}) {
    Project p;
    p.id = std::move(id);
    p.client_id = std::move(client_id);
    p.hourly_rate = rate;
    p.rounding_increment_minutes = increment;
    p.rounding_mode = std::move(mode);
    return p;
  }
  TimeEntry entry(std::int32_t minutes, std::optional<std::string> client_id = "c", std::optional<std::string> project_id = "p") {
    TimeEntry e;
    e.id = "e";
    e.client_id = std::move(client_id);
    e.project_id = std::move(project_id);
    e.duration = minutes;
    e.start_time = at(9, 0);
    return e;
  }
};

TEST(Billing, TheRuleAndTheRateOfAnEntry) {
  Fixture f;
  SharedBillingDefaults billing;
  billing.replace({1, RoundingMode::nearest, "EUR"});
  struct Case {
    const char* name;
    std::optional<Client> client;
    std::optional<Project> project;
    std::int32_t minutes;
    std::int64_t billed;
    double earned;
  };
  const Case cases[] = {
      {"client's increment with the client's mode", f.client("c", 60, 15, "down"), f.project("p", "c", 0, 0, "up"), 61, 60, 60},
      {"project's increment, default mode", f.client("c", 60), f.project("p", "c", 0, 10), 64, 60, 60},
      {"project rate 0 falls to the client", f.client("c", 80), f.project("p", "c", 0), 90, 90, 120},
      {"negative rate, no client", std::nullopt, f.project("p", "c", -5), 90, 90, 0},
      {"default increment 1: unrounded", f.client("c", 60), f.project("p", "c", 0), 7, 7, 7},
  };
  for (const auto& c : cases) {
    auto context = earnings_context_for(c.client, c.project, billing);
    const auto entry = f.entry(c.minutes);
    EXPECT_EQ(billable_minutes(context, entry, at(12, 0)), c.billed) << c.name;
    EXPECT_DOUBLE_EQ(entry_earnings(context, entry, at(12, 0), true), c.earned) << c.name;
  }
}

TEST(Billing, FrozenAmountsNonBillableEntriesAndRunningOnes) {
  Fixture f;
  SharedBillingDefaults billing;
  billing.replace({1, RoundingMode::nearest, "EUR"});
  auto context = earnings_context_for(f.client("c", 60), f.project("p", "c", 0), billing);
  auto frozen = f.entry(60);
  frozen.frozen_earnings = 999;
  EXPECT_DOUBLE_EQ(entry_earnings(context, frozen, at(12, 0), true), 60);  // no invoice: live amount
  frozen.zg_invoice_ref = "INV-1";
  EXPECT_DOUBLE_EQ(entry_earnings(context, frozen, at(12, 0), true), 999);
  auto unbilled = f.entry(60);
  unbilled.billable = false;
  EXPECT_DOUBLE_EQ(entry_earnings(context, unbilled, at(12, 0), true), 0);
  EXPECT_DOUBLE_EQ(entry_earnings(context, unbilled, at(12, 0), false), 60);
  auto future = f.entry(0);
  future.is_running = true;
  future.start_time = at(13, 0);
  EXPECT_EQ(billable_minutes(context, future, at(12, 0)), 0);
}

TEST(Billing, OfTwoIdsThatDifferInCaseTheLaterRowIsFound) {
  Fixture f;
  SharedBillingDefaults billing;
  billing.replace({1, RoundingMode::nearest, "EUR"});
  EarningsContext context({f.client("Acme", 10), f.client("ACME", 20)}, {}, "EUR", {1, RoundingMode::nearest});
  EXPECT_DOUBLE_EQ(context.client_by_id("acme")->hourly_rate, 20);
  EXPECT_DOUBLE_EQ(context.client_by_id("Acme")->hourly_rate, 20);
}

class BillingStore : public testing::StateFixture {};

TEST_F(BillingStore, TheContextHoldsEveryClientAndProject) {
  add_project("Site");
  add_project("Docs", "Other");
  auto context = load_earnings_context(store(), *state->services().billing);
  ASSERT_TRUE(context);
  EXPECT_EQ(context->default_currency(), state->services().billing->read().default_currency_code);
  EXPECT_TRUE(context->client_by_id(client_ids["Other"]));
}

}  // namespace
}  // namespace tavo_app::services
