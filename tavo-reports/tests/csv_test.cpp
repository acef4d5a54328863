#include "tavo_reports/csv.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <map>

#include "tavo_core/child_process.hpp"
#include "tavo_core/file_io.hpp"
#include "tavo_testing/temp_dir.hpp"

namespace tavo_reports::csv {
namespace {

using tavo_core::calc::calendar::LocalDateTime;
using tavo_core::calc::report_periods::Period;
using tavo_core::locale::Locale;

LocalDateTime at(unsigned day, unsigned hour, unsigned minute) {
  return LocalDateTime::from_civil(2025, 1, day, hour, minute, 0).value();
}

tavo_core::calc::Translate catalogue(bool german) {
  static const std::map<std::string, std::pair<std::string, std::string>, std::less<>> texts{
      {"menubar.export.column.date", {"Date", "Datum"}},
      {"menubar.export.column.client", {"Client", "Kunde"}},
      {"menubar.export.column.project", {"Project", "Projekt"}},
      {"menubar.export.column.description", {"Description", "Beschreibung"}},
      {"menubar.export.column.notes", {"Notes", "Notizen"}},
      {"menubar.export.column.billable", {"Billable", "Abrechenbar"}},
      {"menubar.export.column.currency", {"Currency", "Währung"}},
      {"menubar.export.column.startTime", {"Start Time", "Startzeit"}},
      {"menubar.export.column.endTime", {"End Time", "Endzeit"}},
      {"menubar.export.column.rawMinutes", {"Raw Minutes", "Rohminuten"}},
      {"menubar.export.column.billedMinutes", {"Billed Minutes", "Abgerechnete Minuten"}},
      {"menubar.export.column.hourlyRate", {"Hourly Rate", "Stundensatz"}},
      {"menubar.export.column.earnings", {"Earnings", "Betrag"}},
      {"reports.unknownClient", {"Unknown Client", "Unbekannter Kunde"}},
      {"reports.unknownProject", {"Unknown Project", "Unbekanntes Projekt"}},
      {"menubar.export.value.yes", {"Yes", "Ja"}},
      {"menubar.export.value.no", {"No", "Nein"}},
  };
  return [german](std::string_view key) {
    const auto it = texts.find(key);
    if (it == texts.end()) return std::string(key);
    return german ? it->second.second : it->second.first;
  };
}

ExportRow entry(std::string description, LocalDateTime start) {
  ExportRow row;
  row.start = start;
  row.end = LocalDateTime{start.date, start.seconds_of_day + 3600};
  row.client_name = "Acme";
  row.project_name = "Web";
  row.description = std::move(description);
  row.currency = "EUR";
  row.raw_minutes = 60;
  row.billed_minutes = 60;
  row.hourly_rate = 85;
  row.earnings = 85;
  row.billable = true;
  return row;
}

std::vector<std::string> lines_of(const std::string& bytes) {
  std::vector<std::string> lines;
  std::size_t begin = 3;
  while (begin < bytes.size()) {
    const std::size_t end = bytes.find('\n', begin);
    lines.push_back(bytes.substr(begin, end - begin));
    begin = end + 1;
  }
  return lines;
}

const LocalDateTime kNow = at(13, 9, 5);

TEST(CsvExport, AnEmptyPeriodHasTheMarkAndTheHeader) {
  const std::string de = write_csv_export({}, kNow, Locale{"de-DE", true, 2}, catalogue(true));
  EXPECT_EQ(de,
            "\xEF\xBB\xBF"
            "Datum;Kunde;Projekt;Beschreibung;Notizen;Abrechenbar;Währung;Startzeit;Endzeit;Rohminuten;"
            "Abgerechnete Minuten;Stundensatz;Betrag\n");
  const std::string en = write_csv_export({}, kNow, Locale{"en-US", false, 1}, catalogue(false));
  EXPECT_EQ(lines_of(en).front(),
            "Date,Client,Project,Description,Notes,Billable,Currency,Start Time,End Time,Raw Minutes,Billed Minutes,"
            "Hourly Rate,Earnings");
  EXPECT_EQ(en.find('\r'), std::string::npos);
}

TEST(CsvExport, DelimiterAndNumbersFollowTheLocale) {
  ExportRow row = entry("Design", at(13, 9, 5));
  row.earnings = -12.5;
  const std::vector<ExportRow> rows{row};
  struct Case {
    Locale locale;
    std::string line;
  };
  for (const Case& c : std::vector<Case>{
           {{"de-DE", true, 2}, "13.01.25, 09:05;Acme;Web;Design;;Ja;EUR;09:05;10:05;60;60;85,00;-12,50"},
           {{"de-AT", true, 2}, "13.01.25, 09:05;Acme;Web;Design;;Ja;EUR;09:05;10:05;60;60;85,00;-12,50"},
           {{"de-CH", true, 2}, "\"13.01.25, 09:05\",Acme,Web,Design,,Ja,EUR,09:05,10:05,60,60,85.00,-12.50"},
           {{"en-SE", true, 2}, "2025-01-13, 09:05;Acme;Web;Design;;Ja;EUR;09:05;10:05;60;60;85,00;-12,50"},
       }) {
    EXPECT_EQ(lines_of(write_csv_export(rows, kNow, c.locale, catalogue(true))).at(1), c.line) << c.locale.tag;
  }
  EXPECT_EQ(lines_of(write_csv_export(rows, kNow, Locale{"en-US", false, 1}, catalogue(false))).at(1),
            "\"1/13/25, 9:05\u202FAM\",Acme,Web,Design,,Yes,EUR,9:05\u202FAM,10:05\u202FAM,60,60,85.00,-12.50");
}

TEST(CsvExport, FormulaCellsAreGuardedAndQuoted) {
  struct Case {
    std::string description;
    std::string cell;
  };
  for (const Case& c : std::vector<Case>{
           {"=SUM(A1)", "'=SUM(A1)"},
           {"-5 min", "'-5 min"},
           {"+1", "'+1"},
           {"@cmd", "'@cmd"},
           {"\tTab", "'\tTab"},
           {"\rReturn", "\"'\rReturn\""},
           {"a;b", "a;b"},  // the delimiter here is ","
           {"say \"hi\"", "\"say \"\"hi\"\"\""},
           {"two\nlines", "\"two\nlines\""},
           {"plain = text", "plain = text"},
       }) {
    const std::vector<ExportRow> rows{entry(c.description, at(13, 9, 5))};
    const std::string bytes = write_csv_export(rows, kNow, Locale{"en-GB", true, 2}, catalogue(false));
    const std::string expected = ",Acme,Web," + c.cell + ",,Yes,";
    EXPECT_NE(bytes.find(expected), std::string::npos) << c.description << "\n" << bytes;
  }
  ExportRow guarded = entry("x", at(13, 9, 5));
  guarded.client_name = "=Client";
  guarded.project_name = "@Project";
  guarded.notes = "-a;b";
  guarded.raw_minutes = -5;  // minute columns are never guarded
  const std::vector<ExportRow> rows{guarded};
  EXPECT_EQ(lines_of(write_csv_export(rows, kNow, Locale{"de-DE", true, 2}, catalogue(true))).at(1),
            "13.01.25, 09:05;'=Client;'@Project;x;\"'-a;b\";Ja;EUR;09:05;10:05;-5;60;85,00;85,00");
}

TEST(CsvExport, EveryTextCellIsGuardedTheSameWay) {
  // A currency code, the yes and no texts, the unknown names and the header come from the
  // store or a catalogue, not from the export's own digits: a formula there is guarded too.
  const std::map<std::string, std::string, std::less<>> formulas{
      {"menubar.export.column.currency", "=HYPERLINK(1)"},
      {"menubar.export.value.yes", "+yes"},
      {"reports.unknownClient", "@nobody"},
      {"reports.unknownProject", "-none"},
  };
  const auto translate = [&](std::string_view key) {
    const auto it = formulas.find(key);
    return it == formulas.end() ? catalogue(true)(key) : it->second;
  };
  ExportRow row = entry("x", at(13, 9, 5));
  row.currency = "=1+2";
  row.client_name.reset();
  row.project_name.reset();
  row.earnings = -12.5;  // amounts and minutes are numbers, never guarded
  row.raw_minutes = -5;
  const std::vector<ExportRow> rows{row};
  const auto lines = lines_of(write_csv_export(rows, kNow, Locale{"de-DE", true, 2}, translate));
  EXPECT_NE(lines.at(0).find(";Abrechenbar;'=HYPERLINK(1);Startzeit;"), std::string::npos) << lines.at(0);
  EXPECT_EQ(lines.at(1), "13.01.25, 09:05;'@nobody;'-none;x;;'+yes;'=1+2;09:05;10:05;-5;60;85,00;-12,50");
}

TEST(CsvExport, NotesGoOnOneLineAndMissingValuesAreFilled) {
  ExportRow row = entry("Call\nback", at(13, 9, 5));
  row.notes = "one\r\ntwo\nthree";
  row.client_name.reset();
  row.project_name.reset();
  row.end.reset();  // still running: ends now
  row.billable = false;
  const std::vector<ExportRow> rows{row};
  EXPECT_EQ(lines_of(write_csv_export(rows, at(13, 11, 0), Locale{"de-DE", true, 2}, catalogue(true))).at(1),
            "13.01.25, 09:05;Unbekannter Kunde;Unbekanntes Projekt;\"Call");
  const std::string en = write_csv_export(rows, at(13, 11, 0), Locale{"en-GB", true, 2}, catalogue(false));
  EXPECT_NE(en.find("Unknown Client,Unknown Project,\"Call\nback\",one two three,No,EUR,09:05,11:00,"),
            std::string::npos)
      << en;
}

TEST(CsvExport, RowsAreOrderedByStartStably) {
  ExportRow late = entry("late", at(14, 8, 0));
  ExportRow first_equal = entry("first", at(13, 8, 0));
  ExportRow second_equal = entry("second", at(13, 8, 0));
  ExportRow no_start = entry("none", at(1, 0, 0));
  no_start.start.reset();
  const std::vector<ExportRow> rows{late, first_equal, no_start, second_equal};
  const auto lines = lines_of(write_csv_export(rows, kNow, Locale{"de-DE", true, 2}, catalogue(true)));
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_NE(lines[1].find(";none;"), std::string::npos);
  EXPECT_TRUE(lines[1].starts_with("13.01.25, 09:05;"));  // the export time stands in for the start
  EXPECT_NE(lines[2].find(";first;"), std::string::npos);
  EXPECT_NE(lines[3].find(";second;"), std::string::npos);
  EXPECT_NE(lines[4].find(";late;"), std::string::npos);
}

TEST(CsvExport, FileNames) {
  EXPECT_EQ(export_file_name(Period::this_week, kNow, Locale{"de-CH", true, 2}),
            "time_entries_this_week_13.01.25, 09.05.csv");
  EXPECT_EQ(export_file_name(Period::custom, kNow, Locale{"en-US", false, 1}),
            "time_entries_custom_1-13-25, 9.05\u202FAM.csv");
  EXPECT_TRUE(export_file_name(Period::all_time, kNow, Locale{"en-US", false, 1}).starts_with("time_entries_all_time_"));
  for (const auto& [period, label] : std::vector<std::pair<Period, std::string>>{{Period::last_week, "last_week"},
                                                                                {Period::this_month, "this_month"},
                                                                                {Period::last_month, "last_month"},
                                                                                {Period::this_year, "this_year"}}) {
    EXPECT_TRUE(export_file_name(period, kNow, Locale{"de-DE", true, 2}).starts_with("time_entries_" + label + "_"));
  }
}

// A spreadsheet-like reader gives back every cell: Python's csv module on the written file.
TEST(CsvExport, PythonsCsvModuleReadsEveryCellBack) {
  ExportRow tricky = entry("Line one\r\nline \"two\"; done, really", at(13, 9, 5));
  tricky.notes = "n1\nn2";
  tricky.client_name = "Müller & Söhne";
  tricky.project_name = "=HYPERLINK(\"x\")";
  ExportRow plain = entry("Plain", at(14, 10, 0));
  plain.billable = false;
  const std::vector<ExportRow> rows{tricky, plain};
  const std::string script =
      "import csv, json, sys\n"
      "with open(sys.argv[1], newline='', encoding='utf-8-sig') as f:\n"
      "    print(json.dumps(list(csv.reader(f, delimiter=sys.argv[2]))))\n";
  for (const auto& [locale, german] : std::vector<std::pair<Locale, bool>>{{{"de-DE", true, 2}, true},
                                                                           {{"en-US", false, 1}, false}}) {
    tavo_testing::TempDir dir;
    const auto path = dir.path() / "export.csv";
    const std::string bytes = write_csv_export(rows, kNow, locale, catalogue(german));
    ASSERT_TRUE(tavo_core::file_io::write_atomically(path, bytes).has_value());
    ASSERT_TRUE(bytes.starts_with("\xEF\xBB\xBF"));
    const std::string delimiter = german ? ";" : ",";
    const auto read = tavo_core::child_process::run({"python3", "-c", script, path.string(), delimiter});
    ASSERT_TRUE(read.has_value());
    ASSERT_EQ(read->exit_code, 0);
    const auto table = nlohmann::json::parse(read->output);
    ASSERT_EQ(table.size(), 3u);
    for (const auto& line : table) EXPECT_EQ(line.size(), 13u);
    EXPECT_EQ(table[0][6], german ? "Währung" : "Currency");
    EXPECT_EQ(table[1][0], german ? "13.01.25, 09:05" : "1/13/25, 9:05\u202FAM");
    EXPECT_EQ(table[1][1], "Müller & Söhne");
    EXPECT_EQ(table[1][2], "'=HYPERLINK(\"x\")");
    EXPECT_EQ(table[1][3], "Line one\r\nline \"two\"; done, really");
    EXPECT_EQ(table[1][4], "n1 n2");
    EXPECT_EQ(table[1][12], german ? "85,00" : "85.00");
    EXPECT_EQ(table[2][5], german ? "Nein" : "No");
  }
}

}  // namespace
}  // namespace tavo_reports::csv
