#pragma once
// The report over what the last report read, kept against the store's content version: a
// second report of an unchanged store for the same range, comparison, client, calendar, billing
// defaults and local year reads nothing and only tallies the kept billable items again at its
// own instant (their ages move with the clock). Nothing is kept or used while an entry runs,
// since a running entry's figures move with the clock too. One slot for the process; any
// thread may call it (the report command's blocking-pool threads do).

#include "tavo_core/calc/calendar.hpp"
#include "tavo_core/calc/report.hpp"
#include "tavo_core/calc/report_periods.hpp"
#include "tavo_core/calc/translation.hpp"
#include "tavo_core/instant.hpp"
#include "tavo_storage/error.hpp"

namespace tavo_app::state {
class AppState;
}

namespace tavo_app::commands::reports {

// The report of the query over the state's store; the first store error of the reading.
tavo_storage::StoreResult<tavo_core::calc::report::ReportData> kept_or_fresh_report(
    const state::AppState& state, const tavo_core::calc::report_periods::ReportQuery& query,
    const tavo_core::calc::report_periods::DateRange& range, const tavo_core::calc::calendar::Calendar& calendar,
    tavo_core::Instant now, const tavo_core::calc::Translate& translate,
    const tavo_core::calc::report::BudgetRowMaker& budget_rows);

// Forgets what was kept (tests compare a kept report with a fresh one).
void forget_kept_report();

}  // namespace tavo_app::commands::reports
