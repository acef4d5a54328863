#pragma once
// Timesheets and catalogues for the PDF tests and benchmarks.

#include <map>
#include <string>
#include <vector>

#include "tavo_reports/pdf.hpp"

namespace tavo_reports::pdf::testing {

// The pdf.* texts of the German or English catalogue, filled with fill_placeholders.
class CatalogueTranslator : public Translator {
 public:
  explicit CatalogueTranslator(bool german) : german_(german) {}
  std::string text(std::string_view key) const override {
    static const std::map<std::string, std::pair<std::string, std::string>, std::less<>> texts{
        {"pdf.title", {"Timesheet", "Stundenbeleg"}},
        {"pdf.titleContinued", {"Timesheet \u2014 continued (page %@)", "Stundenbeleg \u2014 Fortsetzung (Seite %@)"}},
        {"pdf.client", {"Client: %@", "Kunde: %@"}},
        {"pdf.period", {"Period: %@", "Zeitraum: %@"}},
        {"pdf.periodOpenEnd", {"since %@", "seit %@"}},
        {"pdf.created", {"Created: %@", "Erstellt am: %@"}},
        {"pdf.col.date", {"Date", "Datum"}},
        {"pdf.col.description", {"Description", "Beschreibung"}},
        {"pdf.col.duration", {"Duration", "Dauer"}},
        {"pdf.col.amount", {"Amount", "Betrag"}},
        {"pdf.sum.total", {"Total time", "Gesamtzeit"}},
        {"pdf.sum.billable", {"of which billable", "davon abrechenbar"}},
        {"pdf.sum.amount", {"Total amount", "Gesamtbetrag"}},
        // As the catalogues hold it: the text stops before the maker's web address.
        {"pdf.footer", {"Created with Tavo \u2014 ", "Erstellt mit Tavo \u2014 "}},
    };
    const auto it = texts.find(key);
    if (it == texts.end()) return std::string(key);
    return german_ ? it->second.second : it->second.first;
  }
  std::string text_with(std::string_view key, std::span<const std::string> args) const override {
    return fill_placeholders(text(key), args);
  }

 private:
  bool german_;
};

inline tavo_core::calc::calendar::LocalDateTime local(int year, unsigned month, unsigned day, unsigned hour = 0) {
  return tavo_core::calc::calendar::LocalDateTime::from_civil(year, month, day, hour, 0, 0).value();
}

// A timesheet of `count` entries in March 2026, every third one not billable; the sums are
// those of the rows.
inline Timesheet sample_timesheet(std::size_t count, std::string client = "Café Süd GmbH") {
  Timesheet sheet;
  sheet.client_name = std::move(client);
  sheet.client_currency = "EUR";
  sheet.default_currency = "EUR";
  sheet.start = local(2026, 3, 1);
  sheet.end = local(2026, 4, 1);
  const std::vector<std::string> descriptions{"Konzept und Abstimmung", "Design review with the team",
                                              "Fehlerbehebung im Export", "Call with client", "Überarbeitung"};
  for (std::size_t i = 0; i < count; ++i) {
    tavo_core::calc::timesheet::TimesheetRow row;
    row.description = descriptions[i % descriptions.size()] + " #" + std::to_string(i + 1);
    row.minutes = static_cast<std::int64_t>(30 + (i * 17) % 240);
    row.billable = i % 3 != 2;
    row.earnings = row.billable ? static_cast<double>(row.minutes) * 95.0 / 60.0 : 0;
    row.start = local(2026, 3, static_cast<unsigned>(1 + i % 28), 9);
    sheet.rows.push_back(row);
    sheet.total_minutes += row.minutes;
    if (row.billable) sheet.billable_minutes += row.minutes;
    sheet.total_earnings += row.earnings;
  }
  return sheet;
}

}  // namespace tavo_reports::pdf::testing
