#pragma once
// The PDF timesheet of one client for one period ("Stundenbeleg"): the entries as a table
// under a header block, three sums and a footer, on A4 pages in the report fonts, with the
// text selectable and the fonts embedded as subsets. render_timesheet is a pure function of
// its inputs and may run on any thread; the export calls it on its blocking worker.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tavo_core/calc/timesheet.hpp"
#include "tavo_core/instant.hpp"
#include "tavo_core/locale.hpp"
#include "tavo_core/result.hpp"
#include "tavo_reports/text.hpp"

namespace tavo_reports::pdf {

using Timesheet = tavo_core::calc::timesheet::TimesheetData;

// The document's texts in the interface language, by key ("pdf.title", "pdf.client" ...).
class Translator {
 public:
  virtual ~Translator() = default;
  virtual std::string text(std::string_view key) const = 0;
  // The text with each "%@" filled with the next argument (fill_placeholders).
  virtual std::string text_with(std::string_view key, std::span<const std::string> args) const = 0;
};

struct PdfError {
  enum class Kind { FontLoad, Write } kind = Kind::Write;
  text::ReportFont font = text::ReportFont::SyneBold;  // FontLoad: the font that did not parse
  std::string message;                                 // Write: the writer's description
  // "embedded font SoraRegular could not be loaded", "PDF could not be written: ...".
  std::string text() const;
};

// The complete PDF file. Only an embedded font that does not parse or a failing writer gives
// an error; fallback fonts that do not parse are skipped.
tavo_core::Result<std::string, PdfError> render_timesheet(const Timesheet& timesheet,
                                                          const tavo_core::locale::Locale& locale,
                                                          const Translator& translator, const tavo_core::Date& created,
                                                          std::span<const text::FallbackFont> fallback_fonts);

// "Tavo-Beleg-<client in ASCII letters and digits>-<YYYY-MM-DD>.pdf" ("Kunde" for a client
// name with no such letters).
std::string file_name(std::string_view client_name, const tavo_core::Date& date);

// The maker's web address that ends the footer, as the build set it; empty when it has none.
std::string_view maker_web_address();

// The footer line: the catalogue's "pdf.footer" text, which stops before the address, followed
// by the address. Without an address the dash that leads into it goes as well, so the line ends
// at the product's name ("Created with Tavo").
std::string footer_text(std::string_view catalogue_text, std::string_view address);

// Fills printf-style placeholders ("%@", "%d", "%1$@" ...) with the arguments in order or by
// position; "%%" gives "%"; a placeholder without its argument gives nothing. The catalogues'
// filler read with the report rules (tavo_core::calc::l10n::PlaceholderRules).
std::string fill_placeholders(std::string_view text, std::span<const std::string> args);

}  // namespace tavo_reports::pdf
