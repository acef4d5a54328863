#pragma once
// The content of one client's timesheet for a report period, in the user's local time:
// the client's finished entries with description, minutes and amount, and the totals.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tavo_core/calc/calendar.hpp"
#include "tavo_core/calc/earnings.hpp"
#include "tavo_core/calc/translation.hpp"
#include "tavo_core/instant.hpp"
#include "tavo_core/records.hpp"

namespace tavo_core::calc::timesheet {

// One finished entry; its start is an instant here and local time in the document.
template <class When>
struct BasicTimesheetRow {
  std::string description;  // "—" when the entry has none
  std::int64_t minutes = 0;
  double earnings = 0;
  When start;
  bool billable = false;
};

using TimesheetRow = BasicTimesheetRow<calendar::LocalDateTime>;
using UtcTimesheetRow = BasicTimesheetRow<Instant>;

// The client part of a timesheet, rows still in UTC.
struct TimesheetRows {
  std::string client_name;
  std::string client_currency;
  std::vector<UtcTimesheetRow> rows;  // oldest first
  std::int64_t total_minutes = 0;
  std::int64_t billable_minutes = 0;
  double total_earnings = 0;
};

struct TimesheetData {
  std::string client_name;
  std::string client_currency;
  std::string default_currency;
  std::vector<TimesheetRow> rows;  // oldest first
  std::int64_t total_minutes = 0;
  std::int64_t billable_minutes = 0;
  double total_earnings = 0;
  calendar::LocalDateTime start;
  std::optional<calendar::LocalDateTime> end;  // exclusive; none for an open-ended period
};

// The timesheet of the client with that id (ignoring case) over the period's entries; none
// when no client has the id.
std::optional<TimesheetData> timesheet_for_client(std::string_view client_id, std::optional<Instant> start,
                                                  std::optional<Instant> end,
                                                  std::span<const tavo_core::TimeEntry> entries,
                                                  const earnings::EarningsContext& context,
                                                  const calendar::Calendar& calendar, const Translate& translate,
                                                  Instant now);

// The client's stopped entries with a start, oldest first, and their totals. The entries
// are already those of the period.
TimesheetRows timesheet_rows(const tavo_core::Client& client, std::span<const tavo_core::TimeEntry> entries,
                             std::optional<Instant> start, std::optional<Instant> end, Instant now,
                             const earnings::EarningsContext& context, const Translate& translate);

}  // namespace tavo_core::calc::timesheet
