#include "tavo_core/calc/earnings.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <vector>

#include "calc/calc_test_support.hpp"

using calc_test::at;
using tavo_core::Instant;
using tavo_core::Client;
using tavo_core::Project;
using tavo_core::TimeEntry;
using tavo_core::RoundingMode;
using namespace tavo_core::calc::earnings;

namespace {

Client client(std::string id, double rate = 0, std::int32_t increment = 0, std::optional<std::string> mode = {},
              std::optional<std::string> currency = {}) {
  Client c;
  c.id = std::move(id);
  c.hourly_rate = rate;
  c.rounding_increment_minutes = increment;
  c.rounding_mode = std::move(mode);
  c.currency_code = std::move(currency);
  return c;
}

Project project(std::string id, std::string client_id, double rate = 0, std::int32_t increment = 0,
                std::optional<std::string> mode = {}) {
  Project p;
  p.id = std::move(id);
  p.client_id = std::move(client_id);
  p.hourly_rate = rate;
  p.rounding_increment_minutes = increment;
  p.rounding_mode = std::move(mode);
  return p;
}

TimeEntry stopped(std::optional<std::string> client_id, std::optional<std::string> project_id, std::int32_t minutes,
                  bool billable = true) {
  TimeEntry e;
  e.id = "e";
  e.client_id = std::move(client_id);
  e.project_id = std::move(project_id);
  e.start_time = at(9);
  e.duration = minutes;
  e.billable = billable;
  return e;
}

}  // namespace

TEST(Earnings, BilledMinutesFollowTheRoundingRule) {
  struct Case {
    std::int32_t increment;
    const char* mode;
    std::int32_t minutes;
    std::int64_t billed;
  };
  const Case cases[] = {
      {15, "up", 0, 0},       {15, "up", 1, 15},       {15, "up", 15, 15},     {15, "up", 16, 30},
      {15, "down", 14, 0},    {15, "down", 29, 15},    {10, "nearest", 4, 0},  {10, "nearest", 5, 10},
      {10, "nearest", 14, 10}, {10, "nearest", 15, 20}, {1, "up", 7, 7},        {0, "up", 7, 7},
      {15, "up", -5, 0},
  };
  for (const auto& c : cases) {
    const EarningsContext ctx({client("c", 60, c.increment, c.mode)}, {}, "EUR", {1, RoundingMode::nearest});
    EXPECT_EQ(ctx.billed_minutes(stopped("c", std::nullopt, c.minutes), at(12)), c.billed)
        << c.increment << " " << c.mode << " " << c.minutes;
  }
}

TEST(Earnings, RulePrecedenceProjectClientDefault) {
  const RoundingRule defaults{5, RoundingMode::down};
  struct Case {
    Project p;
    Client c;
    RoundingRule expected;
  };
  const Case cases[] = {
      {project("p", "c", 0, 0, "up"), client("c", 0, 30), {30, RoundingMode::down}},
      {project("p", "c", 0, 6, "Nearest"), client("c", 0, 30, "up"), {6, RoundingMode::down}},
      {project("p", "c", 0, 6, "up"), client("c", 0, 30, "nearest"), {6, RoundingMode::up}},
      {project("p", "c", 0, 0), client("c", 0, 0, "up"), defaults},
  };
  for (const auto& c : cases) {
    const EarningsContext ctx({c.c}, {c.p}, "EUR", defaults);
    EXPECT_EQ(ctx.effective_rule(stopped("c", "p", 10)), c.expected);
  }
  const EarningsContext empty({}, {}, "EUR", defaults);
  EXPECT_EQ(empty.effective_rule(stopped("gone", "gone", 10)), defaults);
}

TEST(Earnings, RateAndCurrencyFallBack) {
  const EarningsContext ctx({client("c80", 80, 0, {}, "CHF"), client("c-empty", 50, 0, {}, "")},
                            {project("p0", "c80", 0), project("p120", "c80", 120)}, "EUR", {1, RoundingMode::up});
  EXPECT_EQ(ctx.entry_rate(stopped("c80", "p0", 60)), 80);
  EXPECT_EQ(ctx.entry_rate(stopped(std::nullopt, "p0", 60)), 0);
  EXPECT_EQ(ctx.entry_rate(stopped("c80", "p120", 60)), 120);
  EXPECT_EQ(ctx.entry_currency(stopped("C80", "p0", 60)), "CHF");  // ids ignore case
  EXPECT_EQ(ctx.entry_currency(stopped("c-empty", std::nullopt, 60)), "EUR");
  EXPECT_EQ(ctx.entry_currency(stopped(std::nullopt, std::nullopt, 60)), "EUR");
  EXPECT_DOUBLE_EQ(ctx.entry_earnings(stopped("c80", "P120", 30), at(12)), 60);
}

TEST(Earnings, IdsIgnoreCaseBeyondAscii) {
  const EarningsContext ctx({client("ÄRGER-1", 10)}, {project("Öl", "ÄRGER-1", 20)}, "EUR", {1, RoundingMode::up});
  ASSERT_NE(ctx.client_by_id("ärger-1"), nullptr);
  EXPECT_EQ(ctx.client_by_id("ärger-1")->id, "ÄRGER-1");
  EXPECT_NE(ctx.project_by_id("öL"), nullptr);
  EXPECT_EQ(ctx.client_by_id("aerger-1"), nullptr);
}

TEST(Earnings, EveryCaseOfAnIdFindsTheLaterOfTwoRowsEqualButForCase) {
  // The stored spellings are found without lower-casing; both must still give the later row.
  const EarningsContext ctx({client("Ärzte-A", 10), client("ÄRZTE-a", 20), client("plain", 30)}, {}, "EUR",
                            {1, RoundingMode::up});
  for (const char* id : {"Ärzte-A", "ÄRZTE-a", "ärzte-a", "äRzTe-A"}) {
    ASSERT_NE(ctx.client_by_id(id), nullptr) << id;
    EXPECT_EQ(ctx.client_by_id(id)->id, "ÄRZTE-a") << id;
  }
  EXPECT_EQ(ctx.client_by_id("PLAIN")->id, "plain");
  EXPECT_EQ(ctx.client_by_id("Ärzte-B"), nullptr);

  // A copy of the context finds its own rows, not the original's.
  const EarningsContext copy = ctx;
  EXPECT_NE(copy.client_by_id("Ärzte-A"), ctx.client_by_id("Ärzte-A"));
  EXPECT_DOUBLE_EQ(copy.client_by_id("Ärzte-A")->hourly_rate, 20);
}

TEST(Earnings, RelationsLookedUpOnceGiveTheSameFigures) {
  const EarningsContext ctx({client("C1", 90, 15, "up", "CHF")}, {project("p1", "C1", 0, 0), project("P2", "C1", 120, 6)},
                            "EUR", {10, RoundingMode::down});
  for (const auto& e : {stopped("c1", "P1", 7), stopped("C1", "p2", 7), stopped("c1", "none", 31),
                        stopped(std::nullopt, "p2", 44)}) {
    const auto relations = ctx.relations_of(e);
    EXPECT_EQ(relations.client, ctx.client_of(e));
    EXPECT_EQ(relations.project, ctx.project_of(e));
    EXPECT_EQ(ctx.effective_rule(relations), ctx.effective_rule(e));
    EXPECT_EQ(ctx.billed_minutes(e, relations, at(12)), ctx.billed_minutes(e, at(12)));
    EXPECT_DOUBLE_EQ(ctx.entry_rate(relations), ctx.entry_rate(e));
    EXPECT_DOUBLE_EQ(ctx.entry_earnings(e, relations, at(12)), ctx.entry_earnings(e, at(12)));
    EXPECT_EQ(&ctx.entry_currency(relations), &ctx.entry_currency(e));
  }
}

TEST(Earnings, FrozenAmountsNeedAnInvoiceReference) {
  const EarningsContext ctx({client("c", 60)}, {}, "EUR", {1, RoundingMode::up});
  auto invoiced = stopped("c", std::nullopt, 30);
  invoiced.frozen_earnings = 99.5;
  invoiced.zg_invoice_ref = "INV-1";
  EXPECT_DOUBLE_EQ(ctx.entry_earnings(invoiced, at(12)), 99.5);
  invoiced.billable = false;
  EXPECT_DOUBLE_EQ(ctx.entry_earnings(invoiced, at(12)), 99.5);

  auto not_invoiced = stopped("c", std::nullopt, 30);
  not_invoiced.frozen_earnings = 99.5;
  not_invoiced.zg_invoice_ref = "";
  EXPECT_DOUBLE_EQ(ctx.entry_earnings(not_invoiced, at(12)), 30);
  not_invoiced.billable = false;
  EXPECT_DOUBLE_EQ(ctx.entry_earnings(not_invoiced, at(12)), 0);
}

TEST(Earnings, RunningEntriesCountElapsedWholeMinutes) {
  const EarningsContext ctx({}, {}, "EUR", {1, RoundingMode::up});
  TimeEntry running = stopped(std::nullopt, std::nullopt, 99);
  running.is_running = true;
  running.start_time = at(10);
  EXPECT_EQ(ctx.entry_minutes(running, at(10, 0, 59)), 0);
  EXPECT_EQ(ctx.entry_minutes(running, at(10, 1, 1)), 1);
  EXPECT_EQ(ctx.entry_minutes(running, at(9)), 0);  // a start in the future
  running.start_time.reset();
  EXPECT_EQ(ctx.entry_minutes(running, at(12)), 99);  // no start: the stored duration
  TimeEntry no_duration = stopped(std::nullopt, std::nullopt, 0);
  no_duration.duration.reset();
  EXPECT_EQ(ctx.entry_minutes(no_duration, at(12)), 0);
}

TEST(Earnings, LiveTotalSumsStoppedAndHandsOverRunning) {
  const EarningsContext ctx({client("c", 60, 0)}, {project("p", "c", 0, 15, "up")}, "EUR", {1, RoundingMode::up});
  auto a = stopped("c", std::nullopt, 30, true);
  auto b = stopped("c", std::nullopt, 45, false);
  auto r = stopped("c", "p", 0, true);
  r.id = "run";
  r.is_running = true;
  r.start_time = at(11);
  const std::vector<TimeEntry> entries = {a, b, r};
  const auto total = tally_entry_earnings_by_value(entries, ctx, at(12), "EUR");
  EXPECT_EQ(total.base_minutes, 75);
  EXPECT_DOUBLE_EQ(total.base_earnings, 30);
  ASSERT_EQ(total.running.size(), 1u);
  EXPECT_EQ(total.running[0].entry_id, "run");
  EXPECT_EQ(total.running[0].hourly_rate, 60);
  EXPECT_EQ(total.running[0].rounding, (RoundingRule{15, RoundingMode::up}));

  const std::vector<const TimeEntry*> refs = {&entries[0], &entries[1], &entries[2]};
  const auto by_ref = tally_entry_earnings(refs, ctx, at(12), "EUR");
  EXPECT_EQ(nlohmann::ordered_json(by_ref), nlohmann::ordered_json(total));
  EXPECT_EQ(nlohmann::ordered_json(total).dump(),
            R"({"baseMinutes":75,"baseEarnings":30.0,"currencyCode":"EUR","running":[{"entryId":"run",)"
            R"("startedAt":"2024-05-06T11:00:00Z","billable":true,"hourlyRate":60.0,)"
            R"("rounding":{"incrementMinutes":15,"mode":"up"}}]})");
}
