#include "tavo_storage/report_store.hpp"

#include <gtest/gtest.h>

#include "store_writes_support.hpp"
#include "tavo_core/calc/calendar.hpp"

namespace tavo_storage {
namespace {

using tavo_core::Instant;
using tavo_core::calc::calendar::Calendar;
using testing::ts;
using testing::utc;
namespace rp = tavo_core::calc::report_periods;

class StoreReportSourceTest : public testing::StoreFixture {
 protected:
  void SetUp() override {
    exec("INSERT INTO client (id, name) VALUES ('acme', 'Acme'), ('beta', 'Beta')");
    exec("INSERT INTO project (id, client_id, name, is_active, budget_type, budget_amount, budget_period) VALUES "
         "('site', 'acme', 'Site', 1, 'hours', 10, 'monthly'), ('free', 'acme', 'Free', 1, NULL, 5, NULL), "
         "('old', 'acme', 'Old', 0, 'money', 100, NULL), ('other', 'beta', 'Other', 1, 'money', 500, 'total')");
  }
  // A stopped entry of a project with its client, or a running one without end.
  void add(const std::string& id, const std::string& client, const std::string& project, Instant start,
           bool billable = true, bool running = false) {
    exec("INSERT INTO time_entry (id, client_id, project_id, start_time, end_time, duration, is_running, billable) "
         "VALUES ('" + id + "', '" + client + "', '" + project + "', '" + ts(start) + "', " +
         (running ? std::string("NULL") : "'" + ts(tavo_core::add_seconds_f64(start, 1800)) + "'") + ", 30, " +
         (running ? "1" : "0") + ", " + (billable ? "1" : "0") + ")");
  }
  static std::vector<std::string> ids(const std::vector<tavo_core::TimeEntry>& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries) out.push_back(e.id);
    return out;
  }

  const Calendar berlin_ = tavo_testing::berlin_calendar();
  const Instant now_ = utc(2025, 3, 20, 12, 0);
};

TEST_F(StoreReportSourceTest, GathersTheReportInputsFromTheStore) {
  add("feb", "acme", "site", utc(2025, 2, 10, 9, 0));
  add("mar-late", "acme", "site", utc(2025, 3, 12, 9, 0));
  add("mar-early", "acme", "free", utc(2025, 3, 3, 9, 0), false);
  add("mar-beta", "beta", "other", utc(2025, 3, 5, 9, 0));
  add("first-local", "acme", "site", utc(2025, 2, 28, 23, 30));  // 1 March 00:30 in Berlin
  add("running", "acme", "site", utc(2025, 3, 20, 11, 0), true, true);

  const StoreReportSource source(store());
  rp::ReportQuery query;
  query.period = rp::Period::this_month;
  query.client_id = "ACME";
  const auto range = rp::date_range(query, berlin_, now_);
  const auto inputs = rp::gather_report_inputs<StoreError>(source, query, range, berlin_, now_);
  ASSERT_TRUE(inputs) << inputs.error().message();

  EXPECT_EQ(ids(inputs->entries), (std::vector<std::string>{"first-local", "mar-early", "mar-late", "running"}));
  ASSERT_TRUE(inputs->compare_entries);
  EXPECT_EQ(ids(*inputs->compare_entries), (std::vector<std::string>{"feb"}));
  ASSERT_EQ(inputs->budget_projects.size(), 2u);  // by name; the archived and the unbudgeted one are left out
  EXPECT_EQ(inputs->budget_projects[0].project.id, "other");
  EXPECT_EQ(ids(inputs->budget_projects[0].entries), (std::vector<std::string>{"mar-beta"}));
  EXPECT_EQ(inputs->budget_projects[1].project.id, "site");
  EXPECT_EQ(ids(inputs->budget_projects[1].entries),
            (std::vector<std::string>{"running", "mar-late", "first-local", "feb"}));
  EXPECT_EQ(ids(inputs->billable_stopped_entries),
            (std::vector<std::string>{"mar-late", "mar-beta", "first-local", "feb"}));

  // All time reads the whole list and orders it oldest first.
  rp::ReportQuery all;
  all.period = rp::Period::all_time;
  const auto everything = rp::gather_report_inputs<StoreError>(source, all, rp::date_range(all, berlin_, now_),
                                                               berlin_, now_);
  ASSERT_TRUE(everything);
  EXPECT_EQ(ids(everything->entries),
            (std::vector<std::string>{"feb", "first-local", "mar-early", "mar-beta", "mar-late", "running"}));
  EXPECT_FALSE(everything->compare_entries);
}

TEST_F(StoreReportSourceTest, AStoreErrorEndsTheGathering) {
  add("mar", "acme", "site", utc(2025, 3, 12, 9, 0));
  exec("DROP TABLE time_entry");
  const StoreReportSource source(store());
  rp::ReportQuery query;
  const auto inputs = rp::gather_report_inputs<StoreError>(source, query, rp::date_range(query, berlin_, now_),
                                                           berlin_, now_);
  ASSERT_FALSE(inputs);
  EXPECT_FALSE(inputs.error().message().empty());
}

}  // namespace
}  // namespace tavo_storage
