#pragma once
// The CSV export of time entries: the record of one entry as the export writes it, the file's
// bytes and the name the save dialog suggests. Pure functions; any thread may call them.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "tavo_core/calc/calendar.hpp"
#include "tavo_core/calc/report_periods.hpp"
#include "tavo_core/calc/translation.hpp"
#include "tavo_core/locale.hpp"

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

// The whole file: UTF-8 with a byte-order mark, ";" as delimiter where the locale writes
// decimal commas (else ","), a header in the interface language, one LF-ended line per row
// ordered by start (rows without a start first, equal starts in the given order). A text cell
// (every cell but the minutes and the amounts) that a spreadsheet would run as a formula gets
// a leading "'". `now` stands in for a missing start or end.
std::string write_csv_export(std::span<const ExportRow> rows, const tavo_core::calc::calendar::LocalDateTime& now,
                             const tavo_core::locale::Locale& locale, const tavo_core::calc::Translate& translate);

// "time_entries_<period>_<date and time of now>.csv", with characters that file systems
// refuse replaced.
std::string export_file_name(tavo_core::calc::report_periods::Period period,
                             const tavo_core::calc::calendar::LocalDateTime& now, const tavo_core::locale::Locale& locale);

}  // namespace tavo_reports::csv
