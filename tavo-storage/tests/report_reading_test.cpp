// The report read for what it uses (read_report_inputs) against the general gathering
// (StoreReportSource with gather_report_inputs), both built into the report: the same figures
// to the cent over a generated store with every kind of row the report treats apart.

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tavo_core/calc/calendar.hpp"
#include "tavo_core/calc/earnings.hpp"
#include "tavo_core/calc/report.hpp"
#include "tavo_core/time.hpp"
#include "tavo_storage/report_rows.hpp"
#include "tavo_storage/report_store.hpp"
#include "tavo_testing/report.hpp"
#include "test_support.hpp"

namespace tavo_storage {
namespace {

using tavo_core::Date;
using tavo_core::Instant;
using tavo_testing::utc;
namespace calc = tavo_core::calc;
namespace rp = tavo_core::calc::report_periods;
using Json = nlohmann::ordered_json;

// The same JSON, amounts to the cent and everything else exactly; the path names the first
// difference.
std::optional<std::string> first_difference(const Json& a, const Json& b, const std::string& path = "") {
  if (a.is_number_float() || b.is_number_float()) {
    if (!a.is_number() || !b.is_number() || std::fabs(a.get<double>() - b.get<double>()) >= 0.005) {
      return path + ": " + a.dump() + " vs " + b.dump();
    }
    return std::nullopt;
  }
  if (a.type() != b.type()) return path + ": " + a.dump() + " vs " + b.dump();
  if (a.is_array()) {
    if (a.size() != b.size()) return path + ": " + std::to_string(a.size()) + " vs " + std::to_string(b.size()) + " items";
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (auto d = first_difference(a[i], b[i], path + "/" + std::to_string(i))) return d;
    }
    return std::nullopt;
  }
  if (a.is_object()) {
    auto ia = a.begin();
    auto ib = b.begin();
    for (; ia != a.end() && ib != b.end(); ++ia, ++ib) {
      if (ia.key() != ib.key()) return path + ": key " + ia.key() + " vs " + ib.key();
      if (auto d = first_difference(ia.value(), ib.value(), path + "/" + ia.key())) return d;
    }
    if (ia != a.end() || ib != b.end()) return path + ": keys differ";
    return std::nullopt;
  }
  if (a != b) return path + ": " + a.dump() + " vs " + b.dump();
  return std::nullopt;
}

class ReportReadingTest : public testing::StoreFixture {
 protected:
  void SetUp() override {
    exec("PRAGMA foreign_keys = OFF");  // entries of deleted clients and of ids in other cases
    exec("INSERT INTO client (id, name, currency_code, hourly_rate, rounding_increment_minutes, rounding_mode) VALUES "
         "('acme', 'Acme', 'EUR', 100, 0, NULL), ('Ärzte-Zürich', 'Ärzte', 'CHF', 150, 15, 'up'), "
         "('beta', NULL, NULL, 0, 0, NULL), ('ZETA', 'Zeta', 'USD', 80, 6, 'Nearest'), "
         "('ß-Studio', 'Studio', '', 95, 0, NULL)");
    exec("INSERT INTO project (id, client_id, name, hourly_rate, is_active, rounding_increment_minutes, rounding_mode, "
         "budget_type, budget_amount, budget_period) VALUES "
         "('site', 'acme', 'Site', 0, 1, 0, NULL, 'hours', 40, 'monthly'), "
         "('Öl-Projekt', 'Ärzte-Zürich', 'Öl', 0, 1, 0, NULL, 'money', 5000, 'total'), "
         "('free', 'acme', NULL, 120, 1, 10, 'down', NULL, 0, NULL), "
         "('old', 'acme', 'Old', 0, 0, 0, NULL, 'money', 100, NULL), "
         "('none:acme', 'acme', 'Not none', 0, 1, 0, NULL, 'hours', 10, 'total'), "
         "('zp', 'ZETA', 'Zeta work', 0, 1, 0, NULL, 'Hours', 10, NULL), "
         "('studio', 'ß-Studio', 'Studio', 0, 1, 0, NULL, 'money', 900, 'monthly')");
  }

  // A generated history of three years up to a little after now, with the rows the report
  // treats apart: ids in other cases, a deleted client, every time stamp form, running,
  // invoiced and non-billable entries, equal starts, and invoices around the start of the year.
  // With `odd_forms` off every start is in the store's own form and the rows are stored in
  // the order of their starts, as a store that only the application wrote holds them.
  void generate(int count, std::uint64_t seed, bool odd_forms = true) {
    tavo_testing::SeededGenerator g(seed);
    const char* clients[] = {"acme", "ACME", "Ärzte-Zürich", "ärzte-zürich", "ÄRZTE-ZÜRICH", "beta", "zeta",
                             "ß-studio", "SS-Studio", "ghost"};
    const char* acme_projects[] = {"site", "SITE", "free", "old", "none:acme", "NONE:ACME", "missing"};
    const char* other_projects[] = {"Öl-Projekt", "öl-projekt", "ÖL-PROJEKT", "zp", "ZP", "studio", "STUDIO"};
    const Instant first = utc(2023, 1, 1, 6, 0);
    auto connection = store().lock_connection();
    auto insert = connection->prepare(
        "INSERT INTO time_entry (id, client_id, project_id, entry_description, start_time, end_time, duration, "
        "is_running, billable, zg_invoice_ref, frozen_earnings) VALUES (?1, ?2, ?3, 'work', ?4, ?5, ?6, ?7, ?8, ?9, ?10)");
    ASSERT_TRUE(insert);
    Instant start = first;
    for (int i = 0; i < count; ++i) {
      // Mostly an hour or more apart; now and then the same start as the entry before.
      if (g.below(20) != 0) start = *start.plus_seconds(1800 + g.below(4) * 9 * 3600 + g.below(3600));
      const std::string client = g.pick(clients);
      std::optional<std::string> project;
      if (g.below(6) != 0) project = g.below(2) == 0 ? g.pick(acme_projects) : g.pick(other_projects);
      const int minutes = 1 + g.below(300);
      const bool running = g.below(60) == 0;
      const bool billable = g.below(5) != 0;
      std::optional<std::string> invoice;
      std::optional<double> frozen;
      switch (g.below(6)) {
        case 0:
          invoice = "INV-" + std::to_string(i / 50);
          frozen = 12.5 + g.below(1000) / 4.0;
          break;
        case 1:
          invoice = "INV-" + std::to_string(i / 50);
          break;
        case 2:
          invoice = "";
          frozen = 99.5;
          break;
        case 3:
          frozen = 7.25;
          break;
        default:
          break;
      }
      std::optional<std::string> start_text = tavo_core::format_db_timestamp(start);
      switch (odd_forms ? g.below(40) : 40) {
        case 0:
          start_text = fmt_t(start);  // "T" and no fraction
          break;
        case 1:
          start_text = fmt_t(*start.plus_seconds(7200)) + "+02:00";
          break;
        case 2:
          start_text = fmt_t(*start.plus_seconds(-5 * 3600)) + "-05:00";
          break;
        case 3:
          start_text = " " + *start_text + "\t";
          break;
        case 4:
          start_text = "sometime";
          break;
        case 5:
          start_text.reset();
          break;
        default:
          break;
      }
      insert->bind(1, "e" + std::to_string(i))
          .bind(2, client)
          .bind(3, project)
          .bind(4, start_text)
          .bind(5, running ? std::nullopt : std::optional<std::string>(tavo_core::format_db_timestamp(start)))
          .bind(6, minutes)
          .bind(7, running)
          .bind(8, billable)
          .bind(9, invoice)
          .bind(10, frozen);
      ASSERT_TRUE(insert->run());
      ASSERT_TRUE(insert->reset());
    }
  }

  // Invoiced entries on both sides of the local start of 2025, in each form the reader keeps.
  void add_year_edges() {
    const Instant year_start = tavo_testing::local(berlin_, 2025, 1, 1);  // 2024-12-31 23:00 UTC
    int n = 0;
    for (std::int64_t shift : {-86400 * 2 - 1, -86400 - 1, -3600, -1, 0, 1, 3600}) {
      const Instant t = *year_start.plus_seconds(shift);
      for (const std::string& text :
           {tavo_core::format_db_timestamp(t), fmt_t(t), fmt_t(*t.plus_seconds(-23 * 3600 - 59 * 60)) + "-23:59",
            fmt_t(*t.plus_seconds(23 * 3600)) + "+23:00"}) {
        exec("INSERT INTO time_entry (id, client_id, project_id, start_time, duration, is_running, billable, "
             "zg_invoice_ref, frozen_earnings) VALUES ('edge" + std::to_string(n++) + "', 'acme', 'site', '" + text +
             "', 30, 0, 1, 'INV-EDGE', 40)");
      }
    }
  }

  static std::string fmt_t(Instant t) {
    const std::string text = tavo_core::format_db_timestamp(t);
    return text.substr(0, 10) + "T" + text.substr(11, 8);
  }

  tavo_core::calc::earnings::EarningsContext context() {
    auto clients = store().list_clients();
    auto projects = store().list_projects();
    EXPECT_TRUE(clients && projects);
    return {std::move(*clients), std::move(*projects), "EUR", {10, tavo_core::RoundingMode::down}};
  }

  // Both readings built into the report, as JSON; or the error text of a failed reading.
  struct Both {
    std::optional<Json> general;
    std::optional<Json> lean;
    std::string general_error;
    std::string lean_error;
  };
  Both report_both_ways(const rp::ReportQuery& query) {
    const auto ctx = context();
    const auto range = rp::date_range(query, berlin_, now_);
    const calc::Translate translate = [](std::string_view key) { return std::string(key); };
    Both both;
    const StoreReportSource source(store());
    auto general = rp::gather_report_inputs<StoreError>(source, query, range, berlin_, now_);
    if (general) {
      both.general = Json(calc::report::build_report(query, range, *general, ctx, berlin_, translate, tavo_testing::status_budget_rows(), now_));
    } else {
      both.general_error = general.error().message();
    }
    auto lean = read_report_inputs(store(), query, range, berlin_, now_, ctx);
    if (lean) {
      both.lean = Json(calc::report::build_report(query, range, *lean, ctx, berlin_, translate, tavo_testing::status_budget_rows(), now_));
    } else {
      both.lean_error = lean.error().message();
    }
    return both;
  }

  void expect_same_reports(const char* what) {
    struct Case {
      rp::Period period;
      std::optional<std::string> client_id;
      std::optional<Date> custom_start;
      std::optional<Date> custom_end;
      std::optional<Date> compare_start;
      std::optional<Date> compare_end;
    };
    const auto none = std::optional<Date>();
    const Case cases[] = {
        {rp::Period::this_year, std::nullopt, none, none, none, none},
        {rp::Period::this_year, std::string("ACME"), none, none, none, none},
        {rp::Period::this_year, std::string("ärzte-zürich"), none, none, none, none},
        {rp::Period::this_year, std::string(""), none, none, none, none},
        {rp::Period::this_month, std::nullopt, none, none, none, none},
        {rp::Period::last_month, std::string("Ärzte-Zürich"), none, none, none, none},
        {rp::Period::this_week, std::nullopt, none, none, none, none},
        {rp::Period::last_week, std::nullopt, none, none, none, none},
        {rp::Period::all_time, std::nullopt, none, none, none, none},
        {rp::Period::all_time, std::string("ZETA"), none, none, none, none},
        {rp::Period::custom, std::nullopt, Date::from_ymd(2024, 12, 20), Date::from_ymd(2025, 1, 10),
         Date::from_ymd(2023, 12, 20), Date::from_ymd(2024, 1, 10)},
        {rp::Period::custom, std::string("acme"), Date::from_ymd(2024, 3, 31), none, none, none},
    };
    for (const auto& c : cases) {
      rp::ReportQuery query;
      query.period = c.period;
      query.client_id = c.client_id;
      query.custom_start = c.custom_start;
      query.custom_end = c.custom_end;
      query.compare_start = c.compare_start;
      query.compare_end = c.compare_end;
      const std::string name = std::string(what) + ", " + std::string(rp::period_text(c.period)) + ", client " +
                               c.client_id.value_or("(none)");
      const auto both = report_both_ways(query);
      ASSERT_TRUE(both.general) << name << ": " << both.general_error;
      ASSERT_TRUE(both.lean) << name << ": " << both.lean_error;
      const auto difference = first_difference(*both.general, *both.lean);
      EXPECT_FALSE(difference) << name << ": " << difference.value_or("");
    }
  }

  // A few periods, clients and a comparison.
  static std::vector<rp::ReportQuery> sample_queries() {
    std::vector<rp::ReportQuery> queries(5);
    queries[0].period = rp::Period::this_year;
    queries[1].period = rp::Period::all_time;
    queries[2].period = rp::Period::this_month;
    queries[2].client_id = "ACME";
    queries[3].period = rp::Period::custom;
    queries[3].custom_start = Date::from_ymd(2024, 12, 20);
    queries[3].custom_end = Date::from_ymd(2025, 1, 10);
    queries[3].compare_start = Date::from_ymd(2023, 12, 20);
    queries[3].compare_end = Date::from_ymd(2024, 1, 10);
    queries[4].period = rp::Period::last_month;
    queries[4].client_id = "ärzte-zürich";
    return queries;
  }

  // The report over kept rows (brought up to date by the reading) and over the table: the same
  // JSON exactly, for the sample queries.
  void expect_kept_rows_agree(ReportRows& rows, const std::string& what) {
    const auto ctx = context();
    const calc::Translate translate = [](std::string_view key) { return std::string(key); };
    for (const auto& query : sample_queries()) {
      const std::string name = what + ", " + std::string(rp::period_text(query.period));
      const auto range = rp::date_range(query, berlin_, now_);
      auto table = read_report_inputs(store(), query, range, berlin_, now_, ctx);
      auto kept = read_report_inputs(store(), query, range, berlin_, now_, ctx, &rows);
      ASSERT_TRUE(table) << name << ": " << table.error().message();
      ASSERT_TRUE(kept) << name << ": " << kept.error().message();
      const Json a(calc::report::build_report(query, range, *table, ctx, berlin_, translate,
                                              tavo_testing::status_budget_rows(), now_));
      const Json b(calc::report::build_report(query, range, *kept, ctx, berlin_, translate,
                                              tavo_testing::status_budget_rows(), now_));
      EXPECT_EQ(a.dump(), b.dump()) << name << ": " << first_difference(a, b).value_or("(only in the digits)");
    }
    EXPECT_EQ(rows.row_count(), open_rows()) << what;
  }

  // The rows of billable work not invoiced yet, which the kept rows hold.
  std::size_t open_rows() {
    auto count = store().lock_connection()->query_int64(
        "SELECT count(*) FROM time_entry WHERE billable != 0 AND is_running = 0 AND "
        "(zg_invoice_ref IS NULL OR zg_invoice_ref = '')");
    EXPECT_TRUE(count && *count);
    return count && *count ? static_cast<std::size_t>(**count) : 0;
  }

  const calc::calendar::Calendar berlin_ = tavo_testing::berlin_calendar();
  const Instant now_ = utc(2025, 3, 20, 12, 0);
};

TEST_F(ReportReadingTest, GivesTheGeneralGatheringsReportToTheCent) {
  generate(1500, 20250320);
  add_year_edges();
  expect_same_reports("generated store");

  // The comparison has entries, and the open items count several clients and currencies.
  rp::ReportQuery year;
  year.period = rp::Period::this_year;
  const auto both = report_both_ways(year);
  ASSERT_TRUE(both.lean);
  EXPECT_GT((*both.lean)["previousKpis"]["totalMinutes"].get<std::int64_t>(), 0);
  EXPECT_GE((*both.lean)["openByClient"].size(), 3u);
  EXPECT_GE((*both.lean)["invoicedThisYear"].size(), 1u);
}

TEST_F(ReportReadingTest, AStoreInTheOrderOfItsStartsGivesTheSameReport) {
  // Every start in the store's own form, the rows in the order of their starts.
  exec("INSERT INTO time_entry (id, client_id, start_time, duration, is_running, billable) VALUES "
       "('no-start', 'acme', NULL, 30, 0, 1)");
  generate(1500, 99, false);
  expect_same_reports("a store in start order");

  // Entries added afterwards for earlier days, one at a start already taken, and one without
  // a start.
  exec("INSERT INTO time_entry (id, client_id, project_id, start_time, duration, is_running, billable) "
       "SELECT 'late-' || id, client_id, project_id, start_time, 45, 0, 1 FROM time_entry "
       "WHERE id IN ('e100', 'e700', 'e1200', 'e1201')");
  // Two clients at a rate of 0 tie on earnings and open amounts, so only the order of their
  // entries places their rows.
  exec("INSERT INTO client (id, name, hourly_rate) VALUES ('tie0', 'Tie 0', 0), ('tie1', 'Tie 1', 0)");
  exec("INSERT INTO time_entry (id, client_id, project_id, start_time, duration, is_running, billable) VALUES "
       "('late-none', 'ACME', 'site', NULL, 20, 0, 1), "
       "('late-jan', 'Ärzte-Zürich', 'Öl-Projekt', '2025-01-15 10:00:00.000', 50, 0, 1), "
       "('late-tie0', 'tie0', NULL, '2025-01-01 07:00:00.000', 30, 0, 1), "
       "('late-tie1', 'tie1', NULL, '2025-01-01 06:00:00.000', 30, 0, 1)");
  expect_same_reports("a store with entries added afterwards for earlier days");
}

TEST_F(ReportReadingTest, StartsInTheSameOrderAsTheStoreGivesThem) {
  // Equal start texts, and a text in another form between them: the order of the rows makes
  // the order of the client rows where their earnings are equal (all at a rate of 0). Once in
  // the order of the starts, once not.
  for (const char* id : {"b1", "b2", "b3"}) {
    exec(std::string("INSERT INTO client (id, name, hourly_rate) VALUES ('") + id + "', '" + id + "', 0)");
  }
  exec("INSERT INTO time_entry (id, client_id, start_time, duration, is_running, billable) VALUES "
       "('x1', 'b2', '2025-03-10 09:00:00.000', 30, 0, 1), ('x2', 'b1', '2025-03-10 09:00:00.000', 30, 0, 1), "
       "('x3', 'b3', '2025-03-10T09:00:00', 30, 0, 1)");
  expect_same_reports("equal starts in order");
  exec("INSERT INTO time_entry (id, client_id, start_time, duration, is_running, billable) VALUES "
       "('x4', 'b1', '2025-03-10 08:00:00.000', 30, 0, 1)");
  expect_same_reports("equal starts out of order");
}

TEST_F(ReportReadingTest, ADurationOutside32BitsReadsAsAbsentBothWays) {
  generate(200, 7);
  exec("UPDATE time_entry SET duration = 3000000000 WHERE id = 'e10'");
  expect_same_reports("a duration outside 32 bits");
}

TEST_F(ReportReadingTest, AValueThatDoesNotReadFailsTheReportBothWays) {
  struct Case {
    const char* change;
  };
  const Case cases[] = {
      {"UPDATE time_entry SET is_running = 'yes' WHERE id = 'e17'"},
      {"UPDATE time_entry SET billable = 0.5 WHERE id = 'e3'"},
      {"UPDATE time_entry SET client_id = CAST(X'C328' AS TEXT) WHERE id = 'e40'"},  // not UTF-8
      {"UPDATE time_entry SET start_time = CAST(X'FF' AS TEXT) WHERE id = 'e41'"},
      {"UPDATE time_entry SET start_time = 20250101 WHERE id = 'e42'"},
      {"UPDATE time_entry SET frozen_earnings = 'much' WHERE id = 'e5'"},
  };
  for (const auto& c : cases) {
    exec("DELETE FROM time_entry");
    generate(60, 11);
    exec(c.change);
    rp::ReportQuery all;
    all.period = rp::Period::all_time;
    const auto both = report_both_ways(all);
    EXPECT_FALSE(both.general) << c.change;
    ASSERT_FALSE(both.lean) << c.change;
    EXPECT_EQ(both.lean_error, both.general_error) << c.change;
  }
}

TEST_F(ReportReadingTest, KeptRowsGiveTheTablesReportAfterEveryKindOfWrite) {
  generate(800, 4242, false);
  ReportRows rows;
  ASSERT_TRUE(rows.refresh(store()));
  EXPECT_GT(rows.row_count(), 0u);
  EXPECT_LT(rows.row_count(), 800u);  // only the open work of the 800 entries
  EXPECT_EQ(rows.row_count(), open_rows());
  expect_kept_rows_agree(rows, "read whole");

  struct Step {
    const char* what;
    const char* sql;
  };
  const Step steps[] = {
      {"an insert", "INSERT INTO time_entry (id, client_id, project_id, start_time, duration, is_running, billable) "
                    "VALUES ('new1', 'acme', 'site', '2025-03-02 08:00:00.000', 90, 0, 1)"},
      {"an insert for an earlier day",
       "INSERT INTO time_entry (id, client_id, project_id, start_time, duration, is_running, billable, "
       "zg_invoice_ref, frozen_earnings) VALUES ('new2', 'ZETA', 'zp', '2025-01-03 08:00:00.000', 45, 0, 1, 'INV-N', 70)"},
      {"an update of the figures", "UPDATE time_entry SET duration = duration + 17, billable = 1 - billable "
                                   "WHERE id IN ('e3', 'e400', 'E500')"},
      {"an update of client and project", "UPDATE time_entry SET client_id = 'Ärzte-Zürich', project_id = "
                                          "'öl-projekt' WHERE id = 'e600'"},
      {"a start moved", "UPDATE time_entry SET start_time = '2025-02-10 07:30:00.000' WHERE id = 'e10'"},
      {"an invoice", "UPDATE time_entry SET zg_invoice_ref = 'INV-X', frozen_earnings = 12.75 WHERE id = 'e700'"},
      {"a running entry", "UPDATE time_entry SET is_running = 1 WHERE id = 'e790'"},
      {"deletes", "DELETE FROM time_entry WHERE id IN ('e1', 'e2', 'new1', 'e799')"},
      {"a row replaced under its id",
       "INSERT OR REPLACE INTO time_entry (id, client_id, project_id, start_time, duration, is_running, billable) "
       "VALUES ('e20', 'beta', NULL, '2025-03-11 09:00:00.000', 33, 0, 1)"},
      {"a start in another form", "UPDATE time_entry SET start_time = '2025-03-12T10:00:00' WHERE id = 'e30'"},
      {"a start that does not read", "UPDATE time_entry SET start_time = 'sometime' WHERE id = 'e31'"},
      {"the starts in the store's form again",
       "UPDATE time_entry SET start_time = '2025-03-12 10:00:00.000' WHERE id IN ('e30', 'e31')"},
      {"a start removed", "UPDATE time_entry SET start_time = NULL WHERE id = 'e32'"},
      {"many rows at once", "UPDATE time_entry SET duration = duration + 1"},
      {"every row deleted", "DELETE FROM time_entry WHERE id NOT IN ('e40', 'e41')"},
  };
  for (const auto& step : steps) {
    exec(step.sql);
    expect_kept_rows_agree(rows, step.what);
  }

  // A write through the store's own methods.
  ManualEntryInput input;
  input.client_id = "acme";
  input.project_id = "site";
  input.description = "through the store";
  input.start_time = utc(2025, 3, 18, 9, 0);
  input.end_time = utc(2025, 3, 18, 11, 15);
  ASSERT_TRUE(store().create_entry(input, now_));
  expect_kept_rows_agree(rows, "an entry created by the store");

  // A write of another connection, which no trigger of the store's connection sees.
  {
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(store_path().c_str(), &other), SQLITE_OK);
    sqlite3_busy_timeout(other, 5000);
    const int rc = sqlite3_exec(other, "UPDATE time_entry SET duration = 7 WHERE id = 'e40'", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    ASSERT_EQ(rc, SQLITE_OK);
  }
  expect_kept_rows_agree(rows, "a write of another connection");
}

TEST_F(ReportReadingTest, TheOpenWorkIndexGivesTheReportOfAScanExactly) {
  // Starts in every form, equal starts, open work of several clients and currencies.
  generate(1500, 31337);
  add_year_edges();
  exec("INSERT INTO time_entry (id, client_id, start_time, duration, is_running, billable) VALUES "
       "('tie-a', 'acme', '2024-06-01 08:00:00.000', 30, 0, 1), ('tie-b', 'ZETA', '2024-06-01 08:00:00.000', 30, 0, 1)");
  const auto ctx = context();
  const calc::Translate translate = [](std::string_view key) { return std::string(key); };
  const auto queries = sample_queries();
  // Each report's JSON, by the open work index or by the scan, and the rows kept of each.
  auto reports = [&] {
    std::vector<std::string> texts;
    for (const auto& query : queries) {
      const auto range = rp::date_range(query, berlin_, now_);
      auto inputs = read_report_inputs(store(), query, range, berlin_, now_, ctx);
      EXPECT_TRUE(inputs) << inputs.error().message();
      if (!inputs) return texts;
      texts.push_back(Json(calc::report::build_report(query, range, *inputs, ctx, berlin_, translate,
                                                      tavo_testing::status_budget_rows(), now_))
                          .dump());
    }
    ReportRows rows;
    EXPECT_TRUE(rows.refresh(store()));
    texts.push_back(std::to_string(rows.row_count()));
    return texts;
  };
  EXPECT_EQ(query_int("SELECT count(*) FROM sqlite_master WHERE name = 'time_entry_open_work'"), 1);
  const auto indexed = reports();
  exec("DROP INDEX time_entry_open_work");
  const auto scanned = reports();
  ASSERT_EQ(indexed.size(), queries.size() + 1);
  EXPECT_EQ(indexed.back(), std::to_string(open_rows()));
  for (std::size_t i = 0; i < indexed.size(); ++i) EXPECT_EQ(indexed[i], scanned.at(i)) << "report " << i;
  EXPECT_NE(Json::parse(indexed[1])["openByClient"].size(), 0u);  // all time
}

TEST_F(ReportReadingTest, WhatWasInvoicedThisYearIsTalliedTheSameWhateverTheRange) {
  // A range from the year's start on (or a little before it, or later) lends its rows to the
  // tally of what was invoiced this year; a range from before, or all time, does not. The
  // items, their order and the sums are the same either way. Starts in every form, and
  // invoiced entries on both sides of the year's start.
  generate(1500, 777);
  add_year_edges();
  exec("INSERT INTO time_entry (id, client_id, start_time, duration, is_running, billable, zg_invoice_ref) VALUES "
       "('later', 'acme', '2025-11-02 08:00:00.000', 30, 0, 1, 'INV-L'), "
       "('tie-1', 'acme', '2025-02-03 08:00:00.000', 30, 0, 1, 'INV-T'), "
       "('tie-2', 'ZETA', '2025-02-03 08:00:00.000', 30, 0, 1, 'INV-T')");
  const auto ctx = context();
  auto read = [&](const rp::ReportQuery& query) {
    auto inputs = read_report_inputs(store(), query, rp::date_range(query, berlin_, now_), berlin_, now_, ctx);
    EXPECT_TRUE(inputs) << inputs.error().message();
    return inputs ? std::move(*inputs) : calc::report::TalliedReportInputs{};
  };
  rp::ReportQuery all;
  all.period = rp::Period::all_time;
  const auto reference = read(all);
  ASSERT_GT(std::count_if(reference.billable_items.begin(), reference.billable_items.end(),
                          [](const auto& item) { return item.invoiced; }),
            10);
  // The sums per currency, each amount to the last bit.
  auto invoiced_sums = [](const calc::report::TalliedReportInputs& inputs) {
    std::string text;
    for (const auto& sum : inputs.billable.invoiced_this_year) text += fmt::format("{} {:a}; ", sum.code, sum.amount);
    for (const auto& sum : inputs.billable.open_items.totals_by_currency) {
      text += fmt::format("open {} {:a}; ", sum.code, sum.amount);
    }
    return text;
  };
  ASSERT_NE(reference.billable.invoiced_this_year.size(), 0u);

  struct Case {
    const char* what;
    rp::Period period;
    std::optional<Date> start;
    std::optional<Date> end;
  };
  const Case cases[] = {
      {"this year", rp::Period::this_year, std::nullopt, std::nullopt},
      {"this month", rp::Period::this_month, std::nullopt, std::nullopt},
      {"this week", rp::Period::this_week, std::nullopt, std::nullopt},
      {"from the day before the year", rp::Period::custom, Date::from_ymd(2024, 12, 31), Date::from_ymd(2025, 1, 5)},
      {"from two days before the year", rp::Period::custom, Date::from_ymd(2024, 12, 30), Date::from_ymd(2025, 2, 3)},
      {"from before the year", rp::Period::custom, Date::from_ymd(2024, 6, 1), Date::from_ymd(2025, 3, 31)},
      {"a range to come", rp::Period::custom, Date::from_ymd(2025, 10, 1), Date::from_ymd(2025, 12, 31)},
      {"last year", rp::Period::custom, Date::from_ymd(2024, 1, 1), Date::from_ymd(2024, 12, 31)},
  };
  for (const auto& c : cases) {
    rp::ReportQuery query;
    query.period = c.period;
    query.custom_start = c.start;
    query.custom_end = c.end;
    query.client_id = "acme";  // the client filter narrows the entries, not the tally
    const auto inputs = read(query);
    ASSERT_EQ(inputs.billable_items.size(), reference.billable_items.size()) << c.what;
    for (std::size_t i = 0; i < inputs.billable_items.size(); ++i) {
      const auto& a = inputs.billable_items[i];
      const auto& b = reference.billable_items[i];
      EXPECT_TRUE(a.client == b.client && a.currency == b.currency && a.start == b.start && a.minutes == b.minutes &&
                  a.age_days == b.age_days && a.amount == b.amount && a.invoiced == b.invoiced)
          << c.what << ", item " << i;
    }
    EXPECT_EQ(invoiced_sums(inputs), invoiced_sums(reference)) << c.what;
  }
}

TEST_F(ReportReadingTest, AStoreErrorEndsTheReading) {
  generate(20, 3);
  exec("DROP TABLE time_entry");
  rp::ReportQuery query;
  const auto ctx = context();
  const auto inputs =
      read_report_inputs(store(), query, rp::date_range(query, berlin_, now_), berlin_, now_, ctx);
  ASSERT_FALSE(inputs);
  EXPECT_FALSE(inputs.error().message().empty());
}

}  // namespace
}  // namespace tavo_storage
