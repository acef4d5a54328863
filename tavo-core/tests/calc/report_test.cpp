#include "tavo_core/calc/report.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "calc/calc_test_support.hpp"
#include "tavo_core/time.hpp"

using calc_test::local;
using tavo_core::Instant;
using tavo_core::Client;
using tavo_core::Project;
using tavo_core::TimeEntry;
using namespace tavo_core::calc::report;
using tavo_core::calc::earnings::EarningsContext;
using tavo_core::RoundingMode;
using tavo_core::calc::report_periods::Period;
using tavo_core::calc::report_periods::ReportInputs;
using tavo_core::calc::report_periods::ReportQuery;

namespace {

using calc_test::kBerlin;
const Instant kNow = local(kBerlin, 2024, 6, 15, 12);

const std::map<std::string, std::string> kEnglish = {{"reports.unknownClient", "Unknown Client"},
                                                     {"reports.noProject", "No project"}};
const tavo_core::calc::Translate kTranslate = [](std::string_view key) {
  auto it = kEnglish.find(std::string(key));
  return it == kEnglish.end() ? std::string(key) : it->second;
};

Client client(std::string id, std::optional<std::string> name, std::string currency, double rate) {
  Client c;
  c.id = std::move(id);
  c.name = std::move(name);
  c.currency_code = std::move(currency);
  c.hourly_rate = rate;
  return c;
}

Project project(std::string id, std::string client_id, std::optional<std::string> name) {
  Project p;
  p.id = std::move(id);
  p.client_id = std::move(client_id);
  p.name = std::move(name);
  return p;
}

TimeEntry work(std::string client_id, std::optional<std::string> project_id, Instant start, std::int32_t minutes,
               bool billable = true) {
  TimeEntry e;
  e.id = client_id + "-" + std::to_string(minutes);
  e.client_id = std::move(client_id);
  e.project_id = std::move(project_id);
  e.start_time = start;
  e.duration = minutes;
  e.billable = billable;
  return e;
}

EarningsContext context() {
  return EarningsContext({client("eur", "Euro Co", "EUR", 100), client("chf", "Swiss AG", "CHF", 120),
                          client("anon", std::nullopt, "EUR", 60), client("blank", "", "EUR", 60),
                          client("usd", "US Inc", "USD", 50)},
                         {project("site", "eur", "Website"), project("app", "eur", "App"),
                          project("unnamed", "eur", std::nullopt)},
                         "EUR", {1, RoundingMode::up});
}

const BudgetRowMaker kNoBudgets = [](const Project&, std::span<const TimeEntry>, Instant,
                                     const tavo_core::calc::calendar::Calendar&,
                                     const EarningsContext&) -> std::optional<BudgetRow> { return std::nullopt; };

ReportData build(const ReportInputs& inputs, const BudgetRowMaker& budgets = kNoBudgets) {
  ReportQuery q;
  q.period = Period::this_month;
  const auto range = tavo_core::calc::report_periods::date_range(q, kBerlin, kNow);
  return build_report(q, range, inputs, context(), kBerlin, kTranslate, budgets, kNow);
}

}  // namespace

TEST(Report, KeyFiguresOfOneCurrency) {
  const std::vector<TimeEntry> entries = {work("eur", "site", local(kBerlin, 2024, 6, 3, 9), 60),
                                          work("eur", "site", local(kBerlin, 2024, 6, 4, 9), 30, false)};
  const auto k = report_kpis(entries, kNow, context());
  EXPECT_EQ(k.total_minutes, 90);
  EXPECT_EQ(k.billable_minutes, 60);
  ASSERT_EQ(k.earnings_by_currency.size(), 1u);
  EXPECT_DOUBLE_EQ(k.earnings_by_currency[0].amount, 100);
  EXPECT_DOUBLE_EQ(k.billable_share, 2.0 / 3.0);
  ASSERT_TRUE(k.effective_rate);
  EXPECT_DOUBLE_EQ(*k.effective_rate, 100 / 1.5);
}

TEST(Report, KeyFiguresKeepCurrenciesApart) {
  const std::vector<TimeEntry> entries = {work("eur", std::nullopt, local(kBerlin, 2024, 6, 3, 9), 60),
                                          work("chf", std::nullopt, local(kBerlin, 2024, 6, 4, 9), 30),
                                          work("gone", std::nullopt, local(kBerlin, 2024, 6, 4, 9), 500)};
  const auto k = report_kpis(entries, kNow, context());
  EXPECT_EQ(k.total_minutes, 90);  // the deleted client's entry counts nowhere
  ASSERT_EQ(k.earnings_by_currency.size(), 2u);
  EXPECT_EQ(k.earnings_by_currency[0].code, "CHF");
  EXPECT_DOUBLE_EQ(k.earnings_by_currency[0].amount, 60);
  EXPECT_EQ(k.earnings_by_currency[1].code, "EUR");
  EXPECT_FALSE(k.effective_rate);
  EXPECT_DOUBLE_EQ(k.billable_share, 1.0);

  const auto empty = report_kpis({}, kNow, context());
  EXPECT_EQ(empty.total_minutes, 0);
  EXPECT_EQ(empty.billable_share, 0);
  EXPECT_FALSE(empty.effective_rate);
  EXPECT_TRUE(empty.earnings_by_currency.empty());
}

TEST(Report, ClientAndProjectRows) {
  const std::vector<TimeEntry> entries = {
      work("chf", std::nullopt, local(kBerlin, 2024, 6, 1, 9), 60),        // 120 CHF
      work("eur", "site", local(kBerlin, 2024, 6, 2, 9), 30),              // 50
      work("EUR", "app", local(kBerlin, 2024, 6, 3, 9), 90),               // 150
      work("eur", std::nullopt, local(kBerlin, 2024, 6, 3, 11), 20, false),
      work("eur", "unnamed", local(kBerlin, 2024, 6, 4, 9), 6),            // 10
      work("anon", std::nullopt, local(kBerlin, 2024, 6, 5, 9), 10),
      work("blank", std::nullopt, local(kBerlin, 2024, 6, 5, 9), 1),
      work("gone", "site", local(kBerlin, 2024, 6, 5, 9), 600),
  };
  const auto rows = report_client_rows(entries, kNow, context(), kTranslate);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].id, "eur");
  EXPECT_EQ(rows[0].name, "Euro Co");
  EXPECT_DOUBLE_EQ(rows[0].earnings, 210);
  EXPECT_EQ(rows[0].billable_minutes, 126);
  EXPECT_EQ(rows[0].internal_minutes, 20);
  EXPECT_EQ(rows[0].total_minutes, 146);
  ASSERT_EQ(rows[0].projects.size(), 4u);
  EXPECT_EQ(rows[0].projects[0].id, "app");
  EXPECT_EQ(rows[0].projects[1].id, "site");
  EXPECT_EQ(rows[0].projects[2].id, "none:eur");
  EXPECT_EQ(rows[0].projects[2].name, "No project");
  EXPECT_EQ(rows[0].projects[2].internal_minutes, 20);
  EXPECT_EQ(rows[0].projects[3].name, "No project");  // a project without a name
  EXPECT_EQ(rows[1].id, "chf");
  EXPECT_EQ(rows[1].currency_code, "CHF");
  EXPECT_EQ(rows[2].name, "Unknown Client");
  EXPECT_EQ(rows[3].name, "");  // an empty name stays empty
}

TEST(Report, OpenItemsAgeInLocalDays) {
  const Instant now = local(kBerlin, 2024, 6, 15, 8);
  std::vector<TimeEntry> open = {
      work("eur", std::nullopt, local(kBerlin, 2024, 5, 16, 9), 60),  // 30 calendar days, 29 whole: under 30
      work("eur", std::nullopt, local(kBerlin, 2024, 4, 16, 7), 30),  // 60 whole days: over 60
      work("eur", std::nullopt, local(kBerlin, 2024, 5, 1, 9), 6),    // 44 days
      work("eur", std::nullopt, local(kBerlin, 2024, 6, 20, 9), 6),   // in the future: under 30
  };
  auto invoiced = work("eur", std::nullopt, local(kBerlin, 2024, 6, 1, 9), 600);
  invoiced.zg_invoice_ref = "INV-1";
  open.push_back(invoiced);
  open.push_back(work("gone", std::nullopt, local(kBerlin, 2024, 1, 1, 9), 600));

  ReportInputs inputs;
  inputs.billable_stopped_entries = open;
  ReportQuery q;
  const auto data = build_report(q, {}, inputs, context(), kBerlin, kTranslate, kNoBudgets, now);
  const auto& items = data.open_items;
  EXPECT_EQ(items.open_minutes, 102);
  ASSERT_EQ(items.totals_by_currency.size(), 1u);
  EXPECT_DOUBLE_EQ(items.totals_by_currency[0].amount, 170);
  EXPECT_EQ(items.oldest_days, 60);
  ASSERT_TRUE(items.aging);
  EXPECT_EQ(items.aging->currency_code, "EUR");
  EXPECT_DOUBLE_EQ(items.aging->under30, 110);
  EXPECT_DOUBLE_EQ(items.aging->days30to60, 10);
  EXPECT_DOUBLE_EQ(items.aging->over60, 50);
  ASSERT_EQ(data.open_by_client.size(), 1u);
  EXPECT_EQ(data.open_by_client[0].oldest_start, local(kBerlin, 2024, 4, 16, 7));
  EXPECT_DOUBLE_EQ(data.open_by_client[0].amount, 170);
}

TEST(Report, OpenItemsInTwoCurrencies) {
  ReportInputs inputs;
  inputs.billable_stopped_entries = {work("usd", std::nullopt, local(kBerlin, 2024, 6, 10, 9), 60),
                                     work("eur", std::nullopt, local(kBerlin, 2024, 6, 9, 9), 60),
                                     work("EUR", std::nullopt, local(kBerlin, 2024, 6, 1, 9), 30)};
  const auto data = build(inputs);
  EXPECT_EQ(data.open_items.totals_by_currency.size(), 2u);
  EXPECT_FALSE(data.open_items.aging);
  ASSERT_EQ(data.open_by_client.size(), 2u);
  EXPECT_EQ(data.open_by_client[0].client_id, "eur");  // by amount, highest first
  EXPECT_EQ(data.open_by_client[0].currency_code, "EUR");
  EXPECT_DOUBLE_EQ(data.open_by_client[0].amount, 150);
  EXPECT_EQ(data.open_by_client[0].open_minutes, 90);
  EXPECT_EQ(data.open_by_client[1].currency_code, "USD");

  const auto none = build(ReportInputs{});
  EXPECT_FALSE(none.open_items.oldest_days);
  EXPECT_FALSE(none.open_items.aging);
}

TEST(Report, InvoicedThisYear) {
  auto last_december = work("eur", std::nullopt, local(kBerlin, 2023, 12, 31, 22), 60);
  last_december.zg_invoice_ref = "INV-1";
  last_december.frozen_earnings = 999;
  auto january = work("eur", std::nullopt, local(kBerlin, 2024, 1, 1, 0, 30), 60);
  january.zg_invoice_ref = "INV-2";
  january.frozen_earnings = 80;
  auto unfrozen = work("chf", std::nullopt, local(kBerlin, 2024, 2, 1, 9), 30);
  unfrozen.zg_invoice_ref = "INV-3";
  ReportInputs inputs;
  inputs.billable_stopped_entries = {unfrozen, january, last_december};
  const auto data = build(inputs);
  ASSERT_EQ(data.invoiced_this_year.size(), 2u);
  EXPECT_EQ(data.invoiced_this_year[0].code, "CHF");
  EXPECT_DOUBLE_EQ(data.invoiced_this_year[0].amount, 60);
  EXPECT_DOUBLE_EQ(data.invoiced_this_year[1].amount, 80);
}

TEST(Report, ComparisonAndBudgets) {
  ReportInputs inputs;
  inputs.compare_entries = std::vector<TimeEntry>{};
  tavo_core::calc::report_periods::BudgetProject bp{project("site", "eur", "Website"),
                                                    {work("gone", "site", local(kBerlin, 2024, 6, 3), 90)}};
  inputs.budget_projects = {bp, {project("app", "eur", "App"), {}}};
  const BudgetRowMaker rows = [](const Project& p, std::span<const TimeEntry> entries, Instant now,
                                 const tavo_core::calc::calendar::Calendar& cal,
                                 const EarningsContext& ctx) -> std::optional<BudgetRow> {
    if (p.id != "site") return std::nullopt;
    Project with_budget = p;
    with_budget.budget_type = "hours";
    with_budget.budget_amount = 10;
    const auto status = tavo_core::calc::budget::project_budget_status(with_budget, entries, now, cal, ctx);
    BudgetRow row;
    row.project_id = p.id;
    row.consumed = status->consumed;
    return row;
  };
  const auto data = build(inputs, rows);
  ASSERT_TRUE(data.previous_kpis);
  EXPECT_EQ(data.previous_kpis->total_minutes, 0);
  ASSERT_EQ(data.budgets.size(), 1u);
  EXPECT_DOUBLE_EQ(data.budgets[0].consumed, 90);  // a deleted client's entry still uses the budget

  EXPECT_FALSE(build(ReportInputs{}).previous_kpis);
}

TEST(Report, JsonFormOfTheWholeReport) {
  ReportInputs inputs;
  inputs.entries = {work("eur", "site", local(kBerlin, 2024, 6, 3, 9), 60)};
  const nlohmann::ordered_json j = build(inputs);
  std::vector<std::string> keys;
  for (const auto& [k, v] : j.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"query", "range", "kpis", "previousKpis", "clients", "timeline", "rhythm",
                                            "budgets", "openItems", "invoicedThisYear", "openByClient"}));
  EXPECT_TRUE(j["previousKpis"].is_null());
  EXPECT_EQ(j["kpis"].dump(),
            R"({"totalMinutes":60,"billableMinutes":60,"earningsByCurrency":[{"code":"EUR","amount":100.0}],)"
            R"("billableShare":1.0,"effectiveRate":100.0})");
  EXPECT_EQ(j["rhythm"].size(), 7u);
  EXPECT_EQ(j["rhythm"][0].size(), 24u);
  EXPECT_EQ(j["rhythm"][0][9], 60);  // Monday, the local hour 09:00
  EXPECT_EQ(j["clients"][0]["projects"][0]["id"], "site");
  EXPECT_EQ(j["openItems"].dump(), R"({"openMinutes":0,"totalsByCurrency":[],"oldestDays":null,"aging":null})");

  BudgetRow row;
  row.project_id = "p";
  row.budget_type = tavo_core::BudgetType::money;
  row.state = BudgetState::tight;
  row.runway = local(kBerlin, 2024, 7, 1);
  EXPECT_EQ(nlohmann::ordered_json(row).dump(),
            R"({"projectId":"p","projectName":"","clientName":"","currencyCode":"","budgetType":"money",)"
            R"("consumed":0.0,"limit":0.0,"fraction":0.0,"paceFraction":null,"state":"tight",)"
            R"("runway":"2024-06-30T22:00:00Z","dailyAverage":0.0})");
}
