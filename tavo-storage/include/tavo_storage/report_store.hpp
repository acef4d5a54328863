#pragma once
// The report's store reads answered by the application store: the four queries of the general
// gathering, and a reader of just what the report uses.

#include <optional>
#include <string>
#include <vector>

#include "tavo_core/calc/calendar.hpp"
#include "tavo_core/calc/earnings.hpp"
#include "tavo_core/calc/report.hpp"
#include "tavo_core/calc/report_periods.hpp"
#include "tavo_core/instant.hpp"
#include "tavo_storage/error.hpp"
#include "tavo_storage/report_rows.hpp"
#include "tavo_core/records.hpp"
#include "tavo_storage/store.hpp"

namespace tavo_storage {

class StoreReportSource final : public tavo_core::calc::report_periods::ReportStore<StoreError> {
 public:
  // Copies of a Store share one connection, so this holds no second one.
  explicit StoreReportSource(Store store) : store_(std::move(store)) {}

  StoreResult<std::vector<tavo_core::TimeEntry>> entries_between(tavo_core::Instant from, tavo_core::Instant to) const override;
  StoreResult<std::vector<tavo_core::TimeEntry>> list_entries() const override;
  StoreResult<std::vector<tavo_core::Project>> list_projects() const override;
  StoreResult<std::vector<tavo_core::TimeEntry>> project_entries(const std::string& project_id,
                                                      std::optional<tavo_core::Instant> since) const override;

 private:
  Store store_;
};

// The same report inputs read for what the report uses, in one read transaction: the range's
// and the comparison's entries, the budget projects' entries and this year's invoiced work by
// indexed queries, so that the cost follows the period rather than the store's history; the
// range's and the comparison's entries are kept as their figures, the budget projects' entries
// as records with the report's columns, and the billable stopped entries are tallied as they
// are read. Built with the same earnings context into the same ReportData by build_report; the
// first store error ends the reading. The open items come from the open work index (a scan of
// the table in a store without it); with kept rows from them, brought up to date first, unless
// they cannot be, or a start is in another form.
StoreResult<tavo_core::calc::report::TalliedReportInputs> read_report_inputs(
    const Store& store, const tavo_core::calc::report_periods::ReportQuery& query,
    const tavo_core::calc::report_periods::DateRange& range, const tavo_core::calc::calendar::Calendar& calendar,
    tavo_core::Instant now, const tavo_core::calc::earnings::EarningsContext& context,
    ReportRows* kept_rows = nullptr);

}  // namespace tavo_storage
