#include "tavo_core/calc/report_periods.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <algorithm>

#include "calc/calc_test_support.hpp"
#include "tavo_core/time.hpp"

using calc_test::local;
using tavo_core::Date;
using tavo_core::Instant;
using tavo_core::Project;
using tavo_core::TimeEntry;
using namespace tavo_core::calc::report_periods;

namespace {

using calc_test::kBerlin;

struct FakeError {
  std::string what;
};

// Answers the queries from memory the way the store does, and can fail one of them.
class FakeStore : public ReportStore<FakeError> {
 public:
  std::vector<TimeEntry> entries;
  std::vector<Project> projects;
  std::string failing;  // name of the query that fails
  mutable std::vector<std::string> calls;

  tavo_core::Result<std::vector<TimeEntry>, FakeError> entries_between(Instant from, Instant to) const override {
    if (auto e = note("entries_between")) return tavo_core::err(*e);
    std::vector<TimeEntry> out;
    for (const auto& e : entries) {
      if (e.start_time && !(*e.start_time < from) && *e.start_time < to) out.push_back(e);
    }
    std::stable_sort(out.begin(), out.end(), [](auto& a, auto& b) { return *a.start_time < *b.start_time; });
    return out;
  }
  tavo_core::Result<std::vector<TimeEntry>, FakeError> list_entries() const override {
    if (auto e = note("list_entries")) return tavo_core::err(*e);
    auto out = entries;
    std::stable_sort(out.begin(), out.end(), [](auto& a, auto& b) { return b.start_time < a.start_time; });
    return out;
  }
  tavo_core::Result<std::vector<Project>, FakeError> list_projects() const override {
    if (auto e = note("list_projects")) return tavo_core::err(*e);
    return projects;
  }
  tavo_core::Result<std::vector<TimeEntry>, FakeError> project_entries(const std::string& id,
                                                                      std::optional<Instant> since) const override {
    if (auto e = note("project_entries")) return tavo_core::err(*e);
    EXPECT_FALSE(since);
    std::vector<TimeEntry> out;
    for (const auto& e : entries) {
      if (e.project_id == id) out.push_back(e);
    }
    return out;
  }

 private:
  std::optional<FakeError> note(const std::string& name) const {
    calls.push_back(name);
    if (name == failing) return FakeError{name + " failed"};
    return std::nullopt;
  }
};

TimeEntry entry_at(std::string id, std::optional<Instant> start, std::optional<std::string> client = std::nullopt) {
  TimeEntry e;
  e.id = std::move(id);
  e.start_time = start;
  e.client_id = std::move(client);
  e.duration = 30;
  return e;
}

std::vector<std::string> ids(const std::vector<TimeEntry>& entries) {
  std::vector<std::string> out;
  for (const auto& e : entries) out.push_back(e.id);
  return out;
}

DateRange days(int y1, unsigned m1, unsigned d1, int y2, unsigned m2, unsigned d2) {
  return DateRange{local(kBerlin, y1, m1, d1), local(kBerlin, y2, m2, d2)};
}

}  // namespace

TEST(ReportPeriods, PresetsAroundNow) {
  const Instant now = local(kBerlin, 2024, 3, 31, 12);  // a Sunday
  struct Case {
    Period period;
    DateRange range;
    std::optional<DateRange> previous;
  };
  const Case cases[] = {
      {Period::this_week, days(2024, 3, 25, 2024, 4, 1), days(2024, 3, 18, 2024, 3, 25)},
      {Period::last_week, days(2024, 3, 18, 2024, 3, 25), days(2024, 3, 11, 2024, 3, 18)},
      {Period::this_month, days(2024, 3, 1, 2024, 4, 1), days(2024, 2, 1, 2024, 3, 1)},
      {Period::last_month, days(2024, 2, 1, 2024, 3, 1), days(2024, 1, 1, 2024, 2, 1)},
      {Period::this_year, days(2024, 1, 1, 2025, 1, 1), days(2023, 1, 1, 2024, 1, 1)},
      {Period::custom, days(2024, 3, 1, 2024, 4, 1), std::nullopt},
      {Period::all_time, DateRange{}, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(start_date(c.period, kBerlin, now), c.range) << period_text(c.period);
    EXPECT_EQ(previous_range(c.period, kBerlin, now), c.previous) << period_text(c.period);
  }
}

TEST(ReportPeriods, YearTurnsAtLocalMidnight) {
  EXPECT_EQ(start_date(Period::this_year, kBerlin, local(kBerlin, 2024, 12, 31, 23, 30)), days(2024, 1, 1, 2025, 1, 1));
  EXPECT_EQ(start_date(Period::this_year, kBerlin, local(kBerlin, 2025, 1, 1, 0, 30)), days(2025, 1, 1, 2026, 1, 1));
}

TEST(ReportPeriods, WeeksFollowTheFirstWeekday) {
  const auto sunday_first = calc_test::calendar("Europe/Berlin", 1);
  const Instant now = local(sunday_first, 2024, 3, 13, 9);  // Wednesday
  const DateRange expected{local(sunday_first, 2024, 3, 3), local(sunday_first, 2024, 3, 10)};
  EXPECT_EQ(previous_range(Period::this_week, sunday_first, now), expected);
}

TEST(ReportPeriods, CustomDaysCoverWholeLocalDays) {
  const Instant now = local(kBerlin, 2024, 11, 20, 10);
  const auto seconds = [](const DateRange& r) { return tavo_core::seconds_between(*r.start, *r.end); };
  ReportQuery q;
  q.period = Period::custom;
  q.custom_start = q.custom_end = Date::from_ymd(2024, 3, 31);
  EXPECT_DOUBLE_EQ(seconds(date_range(q, kBerlin, now)), 23 * 3600);
  q.custom_start = q.custom_end = Date::from_ymd(2024, 10, 27);
  EXPECT_DOUBLE_EQ(seconds(date_range(q, kBerlin, now)), 25 * 3600);

  q.custom_start.reset();
  q.custom_end = Date::from_ymd(2024, 11, 17);  // three days before today: today only
  EXPECT_EQ(date_range(q, kBerlin, now), days(2024, 11, 20, 2024, 11, 21));
  q.custom_end = Date::from_ymd(2024, 11, 22);
  EXPECT_EQ(date_range(q, kBerlin, now), days(2024, 11, 20, 2024, 11, 23));
  q.custom_start = Date::from_ymd(2024, 11, 5);
  q.custom_end.reset();
  EXPECT_EQ(date_range(q, kBerlin, now), days(2024, 11, 5, 2024, 11, 6));
  q.custom_end = Date::from_ymd(2024, 11, 1);  // end before start: the start day alone
  EXPECT_EQ(date_range(q, kBerlin, now), days(2024, 11, 5, 2024, 11, 6));

  q.period = Period::last_week;  // a preset ignores the custom days
  EXPECT_EQ(date_range(q, kBerlin, now), days(2024, 11, 11, 2024, 11, 18));
}

// In Havana the clock jumps from 00:00 to 01:00 on 2024-03-10: that day starts at 01:00 and
// lasts 23 hours, and the next one starts at its midnight again.
TEST(ReportPeriods, CustomRangesEndAtTheLocalStartOfTheNextDayWhereTheClockJumpsAtMidnight) {
  const auto havana = calc_test::calendar("America/Havana", 2);
  const Instant now = local(havana, 2024, 3, 20, 10);
  const auto seconds = [](const DateRange& r) { return tavo_core::seconds_between(*r.start, *r.end); };
  ReportQuery q;
  q.period = Period::custom;
  q.custom_start = q.custom_end = Date::from_ymd(2024, 3, 10);
  const DateRange gap_day = date_range(q, havana, now);
  EXPECT_DOUBLE_EQ(seconds(gap_day), 23 * 3600);
  EXPECT_EQ(gap_day.start, calc_test::civil(2024, 3, 10, 5));  // 01:00 CDT
  EXPECT_EQ(gap_day.end, calc_test::civil(2024, 3, 11, 4));    // 00:00 CDT
  q.custom_start = Date::from_ymd(2024, 3, 9);
  EXPECT_DOUBLE_EQ(seconds(date_range(q, havana, now)), 47 * 3600);
  q.custom_end = Date::from_ymd(2024, 3, 11);
  EXPECT_DOUBLE_EQ(seconds(date_range(q, havana, now)), 71 * 3600);
}

TEST(ReportPeriods, AllTimeReadsEveryEntryWithAStart) {
  FakeStore store;
  store.entries = {entry_at("b", local(kBerlin, 2024, 2, 1)), entry_at("none", std::nullopt),
                   entry_at("a", local(kBerlin, 2023, 5, 1)), entry_at("c", local(kBerlin, 2024, 6, 1))};
  auto all = report_entries(store, std::nullopt, std::nullopt);
  ASSERT_TRUE(all);
  EXPECT_EQ(ids(*all), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(store.calls, (std::vector<std::string>{"list_entries"}));

  auto from = report_entries(store, local(kBerlin, 2024, 1, 1), std::nullopt);
  ASSERT_TRUE(from);
  EXPECT_EQ(ids(*from), (std::vector<std::string>{"b", "c"}));

  ReportQuery q;
  q.period = Period::all_time;
  const Instant now = local(kBerlin, 2024, 7, 1);
  auto in = gather_report_inputs(store, q, date_range(q, kBerlin, now), kBerlin, now);
  ASSERT_TRUE(in);
  EXPECT_EQ(ids(in->entries), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_FALSE(in->compare_entries);
}

TEST(ReportPeriods, GatheringFiltersByClientAndSelectsBudgets) {
  FakeStore store;
  auto billable_running = entry_at("running", local(kBerlin, 2024, 3, 20), "ACME");
  billable_running.is_running = true;
  auto internal = entry_at("internal", local(kBerlin, 2024, 3, 21), "acme");
  internal.billable = false;
  auto budgeted = entry_at("budgeted", local(kBerlin, 2023, 1, 2), "other");
  budgeted.project_id = "p-hours";
  store.entries = {entry_at("acme-march", local(kBerlin, 2024, 3, 10), "Acme"), billable_running, internal,
                   entry_at("other-march", local(kBerlin, 2024, 3, 11), "other"),
                   entry_at("acme-feb", local(kBerlin, 2024, 2, 10), "ACME"), entry_at("no-client", local(kBerlin, 2024, 3, 12)),
                   budgeted};
  const auto project = [](std::string id, std::optional<std::string> name, std::optional<std::string> type,
                          bool active) {
    Project p;
    p.id = std::move(id);
    p.name = std::move(name);
    p.budget_type = std::move(type);
    p.budget_amount = 10;
    p.is_active = active;
    return p;
  };
  store.projects = {project("p-b", "Beta", "money", true), project("p-none", "Alpha", std::nullopt, true),
                    project("p-archived", "Archived", "hours", false), project("p-hours", "Aardvark", "hours", true),
                    project("p-unnamed", std::nullopt, "hours", true), project("p-bad", "Bad", "days", true)};

  ReportQuery q;
  q.period = Period::this_month;
  q.client_id = "acme";
  const Instant now = local(kBerlin, 2024, 3, 25, 12);
  auto in = gather_report_inputs(store, q, date_range(q, kBerlin, now), kBerlin, now);
  ASSERT_TRUE(in);
  EXPECT_EQ(ids(in->entries), (std::vector<std::string>{"acme-march", "running", "internal"}));
  ASSERT_TRUE(in->compare_entries);
  EXPECT_EQ(ids(*in->compare_entries), (std::vector<std::string>{"acme-feb"}));
  std::vector<std::string> budget_ids;
  for (const auto& bp : in->budget_projects) budget_ids.push_back(bp.project.id);
  EXPECT_EQ(budget_ids, (std::vector<std::string>{"p-unnamed", "p-hours", "p-b"}));
  EXPECT_EQ(ids(in->budget_projects[1].entries), (std::vector<std::string>{"budgeted"}));
  // All clients, newest first, billable and stopped only.
  EXPECT_EQ(ids(in->billable_stopped_entries),
            (std::vector<std::string>{"no-client", "other-march", "acme-march", "acme-feb", "budgeted"}));

  q.client_id = "";
  auto unfiltered = gather_report_inputs(store, q, date_range(q, kBerlin, now), kBerlin, now);
  ASSERT_TRUE(unfiltered);
  EXPECT_EQ(unfiltered->entries.size(), 5u);
}

TEST(ReportPeriods, CustomComparisonNeedsBothDays) {
  FakeStore store;
  store.entries = {entry_at("x", local(kBerlin, 2024, 1, 15))};
  ReportQuery q;
  q.period = Period::custom;
  q.custom_start = Date::from_ymd(2024, 2, 1);
  q.compare_start = Date::from_ymd(2024, 1, 1);
  const Instant now = local(kBerlin, 2024, 3, 1);
  auto without = gather_report_inputs(store, q, date_range(q, kBerlin, now), kBerlin, now);
  ASSERT_TRUE(without);
  EXPECT_FALSE(without->compare_entries);
  q.compare_end = Date::from_ymd(2024, 1, 31);
  auto with = gather_report_inputs(store, q, date_range(q, kBerlin, now), kBerlin, now);
  ASSERT_TRUE(with);
  ASSERT_TRUE(with->compare_entries);
  EXPECT_EQ(ids(*with->compare_entries), (std::vector<std::string>{"x"}));
}

TEST(ReportPeriods, TheFirstStoreErrorEndsTheGathering) {
  for (const char* failing : {"entries_between", "list_projects", "project_entries", "list_entries"}) {
    FakeStore store;
    store.failing = failing;
    Project p;
    p.id = "p";
    p.budget_type = "hours";
    store.projects = {p};
    ReportQuery q;
    q.period = Period::this_week;
    const Instant now = local(kBerlin, 2024, 3, 25, 12);
    auto in = gather_report_inputs(store, q, date_range(q, kBerlin, now), kBerlin, now);
    ASSERT_FALSE(in) << failing;
    EXPECT_EQ(in.error().what, std::string(failing) + " failed");
    EXPECT_EQ(store.calls.back(), failing);
  }
}

TEST(ReportPeriods, JsonForms) {
  ReportQuery q;
  q.period = Period::custom;
  q.custom_start = Date::from_ymd(2024, 3, 1);
  q.granularity = ReportGranularity::week;
  EXPECT_EQ(nlohmann::ordered_json(q).dump(),
            R"({"period":"custom","customStart":"2024-03-01","customEnd":null,"compareStart":null,)"
            R"("compareEnd":null,"granularity":"week","clientId":null})");
  EXPECT_EQ(nlohmann::ordered_json(DateRange{}).dump(), R"({"start":null,"end":null})");
  EXPECT_EQ(parse_period("allTime"), Period::all_time);
  EXPECT_FALSE(parse_period("AllTime"));
  EXPECT_EQ(parse_granularity("month"), ReportGranularity::month);
}
