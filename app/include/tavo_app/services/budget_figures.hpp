#pragma once
// A project's budget figures in a report.

#include <optional>
#include <span>

#include "tavo_core/calc/calendar.hpp"
#include "tavo_core/calc/earnings.hpp"
#include "tavo_core/calc/report.hpp"
#include "tavo_core/calc/translation.hpp"
#include "tavo_core/instant.hpp"
#include "tavo_core/records.hpp"

namespace tavo_app::services {

// None without a budget type or a positive amount. The use of the last 14 days per day gives
// the runway; "over" above 100 %, "tight" from 85 %; a missing project or client name is the
// translated "project.unknown" / "client.unknown"; the currency is the project's client's,
// else the default.
std::optional<tavo_core::calc::report::BudgetRow> project_budget_figures(
    const tavo_core::Project& project, std::span<const tavo_core::TimeEntry> entries, tavo_core::Instant now,
    const tavo_core::calc::calendar::Calendar& calendar, const tavo_core::calc::earnings::EarningsContext& context,
    const tavo_core::calc::Translate& translate);

}  // namespace tavo_app::services
