#pragma once
// The CSV export of time entries: the record of one entry as the export writes it.

#include <cstdint>
#include <optional>
#include <string>

#include "tavo_core/calc/calendar.hpp"

namespace tavo_reports::csv {

// One time entry prepared for the export, its times in the user's time zone.
struct ExportRow {
  std::optional<tavo_core::calc::calendar::LocalDateTime> start;
  std::optional<tavo_core::calc::calendar::LocalDateTime> end;  // none while the entry runs
  std::optional<std::string> client_name;
  std::optional<std::string> project_name;
  std::optional<std::string> description;
  std::optional<std::string> notes;
  std::string currency;  // the code of the entry's amounts
  std::int64_t raw_minutes = 0;     // tracked, before rounding
  std::int64_t billed_minutes = 0;  // after the rounding rule
  double hourly_rate = 0;
  double earnings = 0;
  bool billable = false;
  friend bool operator==(const ExportRow&, const ExportRow&) = default;
};

}  // namespace tavo_reports::csv
