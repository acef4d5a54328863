#include "tavo_reports/pdf.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>

#include "pdf_support.hpp"
#include "tavo_core/child_process.hpp"
#include "tavo_core/file_io.hpp"
#include "tavo_reports/locale_fmt.hpp"

namespace tavo_reports::pdf {
namespace {

using testing::CatalogueTranslator;
using testing::local;
using testing::sample_timesheet;

const tavo_core::Date kCreated = tavo_core::Date::from_ymd(2026, 4, 2).value();
const tavo_core::locale::Locale kGerman{"de-DE", true, 2};
const tavo_core::locale::Locale kEnglish{"en-US", false, 1};

// Rendered documents are kept where the test run's artifacts are looked at.
std::filesystem::path artifact(const std::string& name) {
  const auto dir = std::filesystem::path(TAVO_BINARY_DIR) / "e2e-artifacts";
  std::filesystem::create_directories(dir);
  return dir / name;
}

std::filesystem::path render_to(const Timesheet& sheet, const tavo_core::locale::Locale& locale, bool german,
                                const std::string& name, std::span<const text::FallbackFont> fallbacks = {}) {
  const auto pdf = render_timesheet(sheet, locale, CatalogueTranslator(german), kCreated, fallbacks);
  EXPECT_TRUE(pdf.has_value()) << (pdf.has_value() ? "" : pdf.error().text());
  const auto path = artifact(name);
  if (pdf.has_value()) {
    EXPECT_TRUE(tavo_core::file_io::write_atomically(path, pdf.value()).has_value());
  }
  return path;
}

std::string tool(std::vector<std::string> argv) {
  const auto done = tavo_core::child_process::run(argv);
  EXPECT_TRUE(done.has_value()) << argv.front();
  if (!done.has_value()) return {};
  EXPECT_EQ(done->exit_code, 0) << argv.front() << " " << argv.back();
  return done->output;
}

std::string pdftotext(const std::filesystem::path& path) { return tool({"pdftotext", "-enc", "UTF-8", path.string(), "-"}); }

// The reader gives a no-break space back as a plain one, and may split letter-spaced headings
// at their wider gaps; compare without either.
std::string squeezed(std::string text) {
  for (std::size_t at = text.find("\u00A0"); at != std::string::npos; at = text.find("\u00A0", at)) text.replace(at, 2, " ");
  std::string out;
  for (char c : text) {
    if (c != ' ' && c != '\n') out += c;
  }
  return out;
}

void expect_contains(const std::string& text, std::string_view expected) {
  EXPECT_NE(squeezed(text).find(squeezed(std::string(expected))), std::string::npos) << expected << "\n" << text;
}

int page_count(const std::filesystem::path& path) {
  const std::string info = tool({"pdfinfo", path.string()});
  std::smatch match;
  const std::regex pages("Pages:\\s+(\\d+)");
  return std::regex_search(info, match, pages) ? std::stoi(match[1]) : -1;
}

// Every font of the document is embedded as a subset ("ABCDEF+Name", emb yes, sub yes).
void expect_only_embedded_subsets(const std::filesystem::path& path, std::size_t at_least) {
  std::istringstream lines(tool({"pdffonts", path.string()}));
  std::string line;
  std::getline(lines, line);
  std::getline(lines, line);
  std::size_t fonts = 0;
  const std::regex row("^[A-Z]{6}\\+\\S+\\s.*\\syes\\s+yes\\s+(yes|no)\\s+\\d+\\s+\\d+\\s*$");
  while (std::getline(lines, line)) {
    ++fonts;
    EXPECT_TRUE(std::regex_match(line, row)) << line;
  }
  EXPECT_GE(fonts, at_least);
}

TEST(PdfTimesheet, GermanDocumentReadsBackWithItsHeaderRowsAndSums) {
  const Timesheet sheet = sample_timesheet(5);
  const auto path = render_to(sheet, kGerman, true, "timesheet-de.pdf");
  const std::string text = pdftotext(path);
  for (const std::string& expected : {
           std::string("TAVO"), std::string("Stundenbeleg"), std::string("Kunde: Café Süd GmbH"),
           std::string("Zeitraum: 01.03.2026 \u2013 31.03.2026"), std::string("Erstellt am: 02.04.2026"),
           std::string("DATUM"), std::string("BESCHREIBUNG"), std::string("DAUER"), std::string("BETRAG"),
           std::string("Konzept und Abstimmung #1"), std::string("Überarbeitung #5"), std::string("01.03.2026"),
           std::string("Gesamtzeit"), std::string("davon abrechenbar"), std::string("Gesamtbetrag"),
           locale_fmt::format_hours_minutes(sheet.total_minutes),
           locale_fmt::format_hours_minutes(sheet.billable_minutes),
           locale_fmt::format_money(sheet.total_earnings, "EUR", "EUR", kGerman),
           footer_text("Erstellt mit Tavo \u2014 ", maker_web_address()),
       }) {
    expect_contains(text, expected);
  }
  EXPECT_NE(text.find("\u2014"), std::string::npos);  // the dash of the row that is not billable
  EXPECT_EQ(page_count(path), 1);
  expect_only_embedded_subsets(path, 3);
  EXPECT_NE(tool({"qpdf", "--check", path.string()}).find("No syntax or stream encoding errors"), std::string::npos);
}

TEST(PdfTimesheet, EnglishDocumentAndAnOpenPeriod) {
  Timesheet sheet = sample_timesheet(3);
  const std::string text = pdftotext(render_to(sheet, kEnglish, false, "timesheet-en.pdf"));
  for (std::string_view expected : {"Timesheet", "Client: Café Süd GmbH", "Period: 03/01/2026 \u2013 03/31/2026",
                                      "Created: 04/02/2026", "DATE", "DESCRIPTION", "DURATION", "AMOUNT", "Total time",
                                      "of which billable", "Total amount", "Created with Tavo"}) {
    expect_contains(text, expected);
  }
  sheet.end.reset();
  EXPECT_NE(pdftotext(render_to(sheet, kGerman, true, "timesheet-open.pdf")).find("Zeitraum: seit 01.03.2026"),
            std::string::npos);
}

TEST(PdfTimesheet, NoMetadataOfTheWriter) {
  const auto path = render_to(sample_timesheet(1), kGerman, true, "timesheet-meta.pdf");
  const std::string info = tool({"pdfinfo", path.string()});
  for (const char* field : {"Producer:", "Creator:", "CreationDate:", "ModDate:", "Title:", "Author:"}) {
    EXPECT_EQ(info.find(field), std::string::npos) << field << "\n" << info;
  }
  EXPECT_NE(tool({"qpdf", "--check", path.string()}).find("No syntax or stream encoding errors"), std::string::npos);
}

TEST(PdfTimesheet, ScriptsTheEmbeddedFontsLackComeFromSystemFonts) {
  Timesheet sheet = sample_timesheet(0, "株式会社テスト");
  const std::vector<std::string> descriptions{"Besprechung mit Noémie und Zoë", "שלום עולם", "Kickoff \U0001F642 done",
                                              "Проверка кириллицы", "中文说明"};
  for (const std::string& d : descriptions) {
    tavo_core::calc::timesheet::TimesheetRow row;
    row.description = d;
    row.minutes = 60;
    row.billable = true;
    row.earnings = 95;
    row.start = local(2026, 3, 2, 9);
    sheet.rows.push_back(row);
  }
  const auto classes = text::pdf_font_classes(sheet.client_name, descriptions, kGerman.tag);
  EXPECT_EQ(classes, (std::vector<text::FontClass>{text::FontClass::Japanese, text::FontClass::SimplifiedChinese,
                                                   text::FontClass::Emoji, text::FontClass::Hebrew}));
  const auto fallbacks = text::load_pdf_fonts(classes);
  ASSERT_GE(fallbacks.size(), 3u);  // Noto Sans CJK (two faces), Symbola, a Hebrew font
  const auto path = render_to(sheet, kGerman, true, "timesheet-scripts.pdf", fallbacks);
  const std::string text = pdftotext(path);
  for (std::string_view expected : {"Kunde: 株式会社テスト", "Besprechung mit Noémie und Zoë", "Kickoff \U0001F642 done",
                                      "Проверка кириллицы", "中文说明"}) {
    EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
  }
  // A right-to-left run reads back in its logical order or in its visual one, as the reader
  // chooses; both forms hold every letter.
  EXPECT_TRUE(text.find("שלום") != std::string::npos || text.find("םולש") != std::string::npos) << text;
  expect_only_embedded_subsets(path, 5);
  EXPECT_NE(tool({"qpdf", "--check", path.string()}).find("No syntax or stream encoding errors"), std::string::npos);
  // The first page as an image, to look at.
  tool({"pdftoppm", "-png", "-r", "80", "-f", "1", "-l", "1", "-singlefile", path.string(),
        artifact("timesheet-scripts").string()});
  tool({"pdftoppm", "-png", "-r", "80", "-f", "1", "-l", "1", "-singlefile", artifact("timesheet-de.pdf").string(),
        artifact("timesheet-de").string()});
  EXPECT_TRUE(std::filesystem::exists(artifact("timesheet-scripts.png")));
}

TEST(PdfTimesheet, PagesBreakAfterTwentySevenRowsThenThirty) {
  struct Case {
    std::size_t rows;
    int pages;
  };
  for (const Case& c : std::vector<Case>{{0, 1}, {25, 1}, {26, 2}, {27, 2}, {28, 2}, {54, 2}, {55, 3}, {57, 3}, {58, 3}, {600, 21}}) {
    const auto path = render_to(sample_timesheet(c.rows), kEnglish, false, "timesheet-" + std::to_string(c.rows) + ".pdf");
    EXPECT_EQ(page_count(path), c.pages) << c.rows;
  }
  // Each continued page repeats the brand, its own title and the column headings, not the header lines.
  const auto year = artifact("timesheet-600.pdf");
  const std::string page2 = tool({"pdftotext", "-enc", "UTF-8", "-f", "2", "-l", "2", year.string(), "-"});
  EXPECT_NE(page2.find("Timesheet \u2014 continued (page 2)"), std::string::npos) << page2;
  EXPECT_NE(page2.find("TAVO"), std::string::npos);
  expect_contains(page2, "DESCRIPTION");
  EXPECT_EQ(page2.find("Client:"), std::string::npos);
  EXPECT_NE(page2.find("#28"), std::string::npos);
  EXPECT_EQ(page2.find("Created with Tavo"), std::string::npos);
  const std::string last = tool({"pdftotext", "-enc", "UTF-8", "-f", "21", "-l", "21", year.string(), "-"});
  EXPECT_NE(last.find("Timesheet \u2014 continued (page 21)"), std::string::npos);
  EXPECT_NE(last.find("#600"), std::string::npos);
  EXPECT_NE(last.find("Total amount"), std::string::npos);
  EXPECT_NE(last.find("Created with Tavo"), std::string::npos);
  EXPECT_NE(tool({"qpdf", "--check", year.string()}).find("No syntax or stream encoding errors"), std::string::npos);
  // With 26 rows the sums stand alone on the second page.
  const std::string alone = tool({"pdftotext", "-enc", "UTF-8", "-f", "2", "-l", "2",
                                  artifact("timesheet-26.pdf").string(), "-"});
  EXPECT_NE(alone.find("Total time"), std::string::npos);
  EXPECT_EQ(alone.find("#"), std::string::npos);
}

TEST(PdfTimesheet, LongDescriptionsEndInAnEllipsis) {
  Timesheet sheet = sample_timesheet(0);
  for (const std::string& d : {std::string(200, 'W'), std::string("Call\r\nwith\rclient\n")}) {
    tavo_core::calc::timesheet::TimesheetRow row;
    row.description = d;
    row.minutes = 450;
    row.start = local(2026, 3, 3, 9);
    sheet.rows.push_back(row);
  }
  const std::string text = pdftotext(render_to(sheet, kEnglish, false, "timesheet-long.pdf"));
  EXPECT_NE(text.find("WWW\u2026"), std::string::npos) << text;
  EXPECT_EQ(text.find(std::string(100, 'W')), std::string::npos);
  EXPECT_NE(text.find("Call with client"), std::string::npos);
  EXPECT_NE(text.find("07:30"), std::string::npos);
}

TEST(PdfTimesheet, AnUnparsableFallbackFontIsSkipped) {
  const std::vector<text::FallbackFont> broken{{std::make_shared<const std::string>("not a font"), 0}};
  const auto pdf = render_timesheet(sample_timesheet(2), kGerman, CatalogueTranslator(true), kCreated, broken);
  ASSERT_TRUE(pdf.has_value());
  EXPECT_TRUE(pdf.value().starts_with("%PDF-"));
}

// Descriptions come from the user: bytes that are not UTF-8 and control characters still render.
TEST(PdfTimesheet, BrokenTextStillRenders) {
  Timesheet sheet = sample_timesheet(0, std::string("Bad \xFF\xC3 client"));
  for (const std::string& d : {std::string("nul \0 tab \t end", 15), std::string("\xE2\x82 cut"), std::string()}) {
    tavo_core::calc::timesheet::TimesheetRow row;
    row.description = d;
    row.start = local(2026, 3, 3, 9);
    sheet.rows.push_back(row);
  }
  const auto path = render_to(sheet, kEnglish, false, "timesheet-broken.pdf");
  const std::string text = pdftotext(path);
  EXPECT_NE(text.find("client"), std::string::npos) << text;
  EXPECT_NE(text.find("cut"), std::string::npos) << text;
  EXPECT_NE(tool({"qpdf", "--check", path.string()}).find("No syntax or stream encoding errors"), std::string::npos);
}

TEST(PdfErrors, Texts) {
  EXPECT_EQ((PdfError{PdfError::Kind::FontLoad, text::ReportFont::SoraRegular, {}}).text(),
            "embedded font SoraRegular could not be loaded");
  EXPECT_EQ((PdfError{PdfError::Kind::Write, text::ReportFont::SyneBold, "empty document"}).text(),
            "PDF could not be written: empty document");
}

TEST(PdfFileName, AsciiPiecesOfTheClientName) {
  const auto date = tavo_core::Date::from_ymd(2026, 3, 1).value();
  EXPECT_EQ(file_name("Fjørd & Blåbær GmbH", date), "Tavo-Beleg-Fjoerd-Blaabaer-GmbH-2026-03-01.pdf");
  EXPECT_EQ(file_name("Café Süd", date), "Tavo-Beleg-Cafe-Sud-2026-03-01.pdf");
  EXPECT_EQ(file_name("Straße 12", date), "Tavo-Beleg-Strasse-12-2026-03-01.pdf");
  EXPECT_EQ(file_name("株式会社", date), "Tavo-Beleg-Kunde-2026-03-01.pdf");
  EXPECT_EQ(file_name("--//..", date), "Tavo-Beleg-Kunde-2026-03-01.pdf");
  EXPECT_EQ(file_name("../etc/passwd", date), "Tavo-Beleg-etc-passwd-2026-03-01.pdf");
}

TEST(PdfFooter, EndsWithTheAddressOrWithoutTheDashThatLeadsIntoIt) {
  struct Case {
    std::string_view catalogue;
    std::string_view address;
    std::string_view expected;
  };
  const Case cases[] = {
      {"Created with Tavo \u2014 ", "example.org", "Created with Tavo \u2014 example.org"},
      {"Erstellt mit Tavo \u2014 ", "example.org", "Erstellt mit Tavo \u2014 example.org"},
      {"Created with Tavo \u2014 ", "", "Created with Tavo"},
      {"Erstellt mit Tavo \u2014 ", "", "Erstellt mit Tavo"},
      {"Erstellt mit Tavo \u2014", "", "Erstellt mit Tavo"},
      {"Created with Tavo", "", "Created with Tavo"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(footer_text(c.catalogue, c.address), c.expected) << c.catalogue << " + " << c.address;
  }
}

TEST(PdfFooter, TheDocumentEndsWithTheFooterOfThisBuild) {
  const std::string text = pdftotext(render_to(sample_timesheet(1), kEnglish, false, "timesheet-footer.pdf"));
  const std::string footer = footer_text("Created with Tavo \u2014 ", maker_web_address());
  expect_contains(text, footer);
  // Nothing of the dash is left without an address behind it.
  EXPECT_EQ(squeezed(text).find(squeezed(footer + " \u2014")), std::string::npos) << text;
}

TEST(FillPlaceholders, InOrderAndByPosition) {
  const std::vector<std::string> args{"a", "b"};
  struct Case {
    std::string_view text;
    std::string expected;
  };
  for (const Case& c : std::vector<Case>{
           {"x %@ y %@", "x a y b"},
           {"%2$@ %1$@", "b a"},
           {"%d%ld%lld%i%s%f", "ab"},
           {"100%%", "100%"},
           {"%@ %@ %@", "a b "},
           {"%5d", "%5d"},  // a width is no placeholder
           {"50% off", "50% off"},
           {"%0$@%@", "aa"},
           {"end %", "end %"},
       }) {
    EXPECT_EQ(fill_placeholders(c.text, args), c.expected) << c.text;
  }
}

}  // namespace
}  // namespace tavo_reports::pdf
