#include "tavo_reports/csv.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <numeric>
#include <string_view>
#include <vector>

#include "tavo_reports/locale_fmt.hpp"

namespace tavo_reports::csv {
namespace {

using tavo_core::calc::calendar::LocalDateTime;

constexpr std::array<std::string_view, 13> kHeaderKeys{
    "menubar.export.column.date",        "menubar.export.column.client",     "menubar.export.column.project",
    "menubar.export.column.description", "menubar.export.column.notes",      "menubar.export.column.billable",
    "menubar.export.column.currency",    "menubar.export.column.startTime",  "menubar.export.column.endTime",
    "menubar.export.column.rawMinutes",  "menubar.export.column.billedMinutes", "menubar.export.column.hourlyRate",
    "menubar.export.column.earnings",
};

// A spreadsheet runs a cell that starts with one of these as a formula.
bool looks_like_formula(std::string_view text) {
  if (text.empty()) return false;
  const char c = text.front();
  return c == '+' || c == '-' || c == '=' || c == '@' || c == '\t' || c == '\r';
}

std::string quoted(std::string_view text, char delimiter) {
  if (text.find_first_of(std::string{delimiter, '"', '\r', '\n'}) == std::string_view::npos) return std::string(text);
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

// A cell of text as the file holds it: guarded against a formula, then quoted. Every text
// cell goes through here, also the translated and stored ones (a currency code, a yes or no),
// so no text of the user or of a catalogue can reach a spreadsheet as a formula.
std::string text_cell(std::string_view text, char delimiter) {
  if (!looks_like_formula(text)) return quoted(text, delimiter);
  return quoted("'" + std::string(text), delimiter);
}

// Notes go on one line: CR LF as one space, then every other CR or LF as a space.
std::string one_line(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      out += ' ';
      ++i;
    } else if (text[i] == '\r' || text[i] == '\n') {
      out += ' ';
    } else {
      out += text[i];
    }
  }
  return out;
}

// Exactly two fraction digits, rounded from the exact binary value (ties to even), no grouping.
std::string two_decimals(double value, std::string_view decimal) {
  std::string text = fmt::format("{:.2f}", value);
  if (decimal == ".") return text;
  std::string out;
  for (char c : text) {
    if (c == '.') {
      out += decimal;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

std::string write_csv_export(std::span<const ExportRow> rows, const LocalDateTime& now,
                             const tavo_core::locale::Locale& locale, const tavo_core::calc::Translate& translate) {
  const locale_fmt::LocaleFormat& row_format = locale_fmt::resolve_locale(locale.tag);
  const char delimiter = row_format.decimal == "," ? ';' : ',';
  std::string out = "\xEF\xBB\xBF";

  for (std::size_t i = 0; i < kHeaderKeys.size(); ++i) {
    if (i > 0) out += delimiter;
    out += text_cell(translate(kHeaderKeys[i]), delimiter);
  }
  out += '\n';

  const std::string unknown_client = translate("reports.unknownClient");
  const std::string unknown_project = translate("reports.unknownProject");
  const std::string yes = translate("menubar.export.value.yes");
  const std::string no = translate("menubar.export.value.no");

  // Ordered through indices, rows without a start first, equal starts as given.
  std::vector<std::size_t> order(rows.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&rows](std::size_t a, std::size_t b) {
    const auto& sa = rows[a].start;
    const auto& sb = rows[b].start;
    if (!sa || !sb) return !sa && sb.has_value();
    return *sa < *sb;
  });

  for (const std::size_t index : order) {
    const ExportRow& row = rows[index];
    const LocalDateTime& start = row.start.value_or(now);
    const LocalDateTime& end = row.end.value_or(now);
    const std::array<std::string, 13> cells{
        text_cell(locale_fmt::format_date(start, locale), delimiter),
        text_cell(row.client_name.value_or(unknown_client), delimiter),
        text_cell(row.project_name.value_or(unknown_project), delimiter),
        text_cell(row.description.value_or(""), delimiter),
        text_cell(one_line(row.notes.value_or("")), delimiter),
        text_cell(row.billable ? yes : no, delimiter),
        text_cell(row.currency, delimiter),
        text_cell(locale_fmt::format_time(row_format, start, locale.uses_24_hour_clock), delimiter),
        text_cell(locale_fmt::format_time(row_format, end, locale.uses_24_hour_clock), delimiter),
        std::to_string(row.raw_minutes),
        std::to_string(row.billed_minutes),
        quoted(two_decimals(row.hourly_rate, row_format.decimal), delimiter),
        quoted(two_decimals(row.earnings, row_format.decimal), delimiter),
    };
    for (std::size_t i = 0; i < cells.size(); ++i) {
      if (i > 0) out += delimiter;
      out += cells[i];
    }
    out += '\n';
  }
  return out;
}

std::string export_file_name(tavo_core::calc::report_periods::Period period, const LocalDateTime& now,
                             const tavo_core::locale::Locale& locale) {
  using tavo_core::calc::report_periods::Period;
  std::string_view label;
  switch (period) {
    case Period::this_week: label = "this_week"; break;
    case Period::last_week: label = "last_week"; break;
    case Period::this_month: label = "this_month"; break;
    case Period::last_month: label = "last_month"; break;
    case Period::this_year: label = "this_year"; break;
    case Period::custom: label = "custom"; break;
    case Period::all_time: label = "all_time"; break;
  }
  std::string stamp = locale_fmt::format_date(now, locale);
  for (char& c : stamp) {
    if (c == '"' || c == '*' || c == '/' || c == '<' || c == '>' || c == '?' || c == '\\' || c == '|') c = '-';
    if (c == ':') c = '.';
  }
  return fmt::format("time_entries_{}_{}.csv", label, stamp);
}

}  // namespace tavo_reports::csv
