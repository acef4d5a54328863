#include "tavo_reports/pdf.hpp"

#include "loaded_font.hpp"

#include <cairo-pdf.h>
#include <fmt/format.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <variant>

#include "tavo_core/calc/l10n.hpp"
#include "tavo_core/unicode.hpp"
#include "tavo_reports/locale_fmt.hpp"
#include "utf8.hpp"

namespace tavo_reports::pdf {
namespace {

using text::ReportFont;

constexpr float kPageWidth = 595.28f;
constexpr float kPageHeight = 841.89f;
constexpr float kLeft = 56;
constexpr float kContentWidth = 483.28f;
constexpr float kDescriptionColumn = 136;
constexpr float kDurationColumn = 389.28f;
constexpr float kAmountColumn = 469.28f;
constexpr float kDescriptionWidth = 245.28f;
constexpr float kSumLabelColumn = 319.28f;

struct Rgb {
  std::uint8_t r, g, b;
};
constexpr Rgb kPaper{0xFF, 0xFE, 0xFA};
constexpr Rgb kInk{0x26, 0x21, 0x14};
constexpr Rgb kMuted{0x6B, 0x66, 0x57};
constexpr Rgb kAccent{0xB8, 0x8F, 0x1F};
constexpr Rgb kRule{0xD9, 0xD4, 0xC2};

struct Style {
  ReportFont font;
  float size;
  float spacing;
};
constexpr Style kBrand{ReportFont::SyneBold, 18, 2};
constexpr Style kTitle{ReportFont::SoraSemiBold, 13, 0};
constexpr Style kHeaderLine{ReportFont::SoraRegular, 10, 0};
constexpr Style kHeading{ReportFont::SoraSemiBold, 8, 0.8f};
constexpr Style kCell{ReportFont::SoraRegular, 9.5f, 0};
constexpr Style kSumLabel{ReportFont::SoraRegular, 10, 0};
constexpr Style kSumValue{ReportFont::SoraSemiBold, 10.5f, 0};
constexpr Style kFooter{ReportFont::SoraRegular, 8, 0};

struct Rect {
  float x, y, width, height;
  Rgb colour;
};

struct Text {
  std::string text;
  float x, y, size, spacing;
  ReportFont font;
  Rgb colour;
};

using PageItem = std::variant<Rect, Text>;
using Page = std::vector<PageItem>;

// The state of one render: pages only grow, the cursor only moves down within a page.
class PageBuilder {
 public:
  PageBuilder(const Timesheet& timesheet, const tavo_core::locale::Locale& locale, const Translator& translator,
              const text::FontSet& fonts, const tavo_core::Date& created)
      : timesheet_(timesheet),
        locale_(locale),
        translator_(translator),
        fonts_(fonts),
        created_(created),
        row_format_(locale_fmt::resolve_locale(locale.tag)) {}

  void new_page(bool continued) {
    pages_.emplace_back();
    push_rect(0, 0, kPageWidth, kPageHeight, kPaper);
    y_ = 785.89f;
    push_text(kLeft, 767.89f, kBrand, kAccent, "TAVO");
    const std::string title = continued
                                  ? translator_.text_with("pdf.titleContinued", std::array{std::to_string(pages_.size())})
                                  : translator_.text("pdf.title");
    push_text(kLeft, 743.89f, kTitle, kInk, title);
    y_ -= 60;
    if (!continued) {
      for (const std::string& line : {translator_.text_with("pdf.client", std::array{timesheet_.client_name}),
                                      translator_.text_with("pdf.period", std::array{period_text()}),
                                      translator_.text_with("pdf.created", std::array{date_text(created_)})}) {
        push_text(kLeft, y_ - 12, kHeaderLine, kMuted, line);
        y_ -= 15;
      }
      y_ -= 10;
    }
    const std::array<std::pair<const char*, float>, 4> headings{{{"pdf.col.date", kLeft},
                                                                 {"pdf.col.description", kDescriptionColumn},
                                                                 {"pdf.col.duration", kDurationColumn},
                                                                 {"pdf.col.amount", kAmountColumn}}};
    for (const auto& [key, x] : headings) push_text(x, y_ - 10, kHeading, kAccent, text::to_upper(translator_.text(key)));
    y_ -= 16;
    push_rect(kLeft, y_, kContentWidth, 0.7f, kRule);
    y_ -= 8;
  }

  void row(const tavo_core::calc::timesheet::TimesheetRow& entry) {
    if (y_ < 116) new_page(true);
    const float ry = y_ - 11;
    push_text(kLeft, ry, kCell, kMuted, date_text(entry.start.date));
    push_text(kDescriptionColumn, ry, kCell, kInk, fit_description(entry.description));
    push_text(kDurationColumn, ry, kCell, kInk, locale_fmt::format_hours_minutes(entry.minutes));
    if (entry.billable) {
      push_text(kAmountColumn, ry, kCell, kInk, money(entry.earnings));
    } else {
      push_text(kAmountColumn, ry, kCell, kMuted, "\u2014");
    }
    y_ -= 20;
  }

  void sums() {
    if (y_ < 146) new_page(true);
    y_ -= 6;
    push_rect(kLeft, y_, kContentWidth, 0.7f, kRule);
    y_ -= 20;
    const std::array<std::pair<const char*, std::string>, 3> lines{{
        {"pdf.sum.total", locale_fmt::format_hours_minutes(timesheet_.total_minutes)},
        {"pdf.sum.billable", locale_fmt::format_hours_minutes(timesheet_.billable_minutes)},
        {"pdf.sum.amount", money(timesheet_.total_earnings)},
    }};
    for (const auto& [key, value] : lines) {
      push_text(kSumLabelColumn, y_ - 11, kSumLabel, kMuted, translator_.text(key));
      push_text(kAmountColumn, y_ - 11, kSumValue, kInk, value);
      y_ -= 18;
    }
  }

  void footer() {
    push_text(kLeft, 32, kFooter, kMuted, footer_text(translator_.text("pdf.footer"), maker_web_address()));
  }

  const std::vector<Page>& pages() const { return pages_; }

 private:
  void push_rect(float x, float y, float width, float height, Rgb colour) {
    pages_.back().push_back(Rect{x, y, width, height, colour});
  }

  void push_text(float x, float y, const Style& style, Rgb colour, std::string_view content) {
    // The writer takes only valid UTF-8; a stray byte of the user's text shows as U+FFFD.
    pages_.back().push_back(Text{text::substitute_for_fonts(fonts_, style.font, utf8::valid(content)), x, y, style.size,
                                 style.spacing, style.font, colour});
  }

  std::string date_text(const tavo_core::Date& date) const {
    return locale_fmt::format_pattern(row_format_.numeric_date, date, 0, row_format_.day_periods);
  }

  std::string money(double amount) const {
    return locale_fmt::format_money(amount, timesheet_.client_currency, timesheet_.default_currency, locale_);
  }

  std::string period_text() const {
    const std::string start = date_text(timesheet_.start.date);
    if (!timesheet_.end) return translator_.text_with("pdf.periodOpenEnd", std::array{start});
    // The last day inside the period: an end at midnight shows the day before it.
    tavo_core::Date last = timesheet_.end->date;
    if (timesheet_.end->seconds_of_day == 0 && timesheet_.end->nanos == 0) {
      last = tavo_core::Date::from_days(last.days_since_epoch() - 1).value_or(last);
    }
    return start + " \u2013 " + date_text(last);
  }

  float measure(std::string_view content) const {
    const auto runs = text::layout_text(fonts_, ReportFont::SoraRegular, content, kCell.size, 0);
    return text::text_width(runs);
  }

  // One line that fits the description column, cut with an ellipsis after the longest prefix
  // that fits.
  std::string fit_description(std::string_view raw) const {
    const std::string description = utf8::valid(raw);
    std::string flat;
    for (std::size_t i = 0; i < description.size(); ++i) {
      if (description[i] == '\r' && i + 1 < description.size() && description[i + 1] == '\n') {
        flat += ' ';
        ++i;
      } else if (description[i] == '\r' || description[i] == '\n') {
        flat += ' ';
      } else {
        flat += description[i];
      }
    }
    const std::string t = text::substitute_for_fonts(fonts_, ReportFont::SoraRegular, flat);
    if (measure(t) <= kDescriptionWidth) return t;
    const auto chain = text::font_chain(fonts_, ReportFont::SoraRegular);
    const bool has_ellipsis =
        std::any_of(chain.begin(), chain.end(), [](const text::LoadedFont* f) { return text::has_glyph(*f, 0x2026); });
    const std::string ellipsis = has_ellipsis ? "\u2026" : "...";
    std::vector<std::size_t> ends;  // byte end of each character
    for (std::size_t at = 0; at < t.size();) {
      at = utf8::decode(t, at).end;
      ends.push_back(at);
    }
    const std::size_t n = ends.size();
    auto candidate = [&](std::size_t k) {
      std::string_view prefix(t.data(), ends[k - 1]);
      return std::string(tavo_core::unicode::trim_end(prefix)) + ellipsis;
    };
    std::size_t lo = 0;
    std::size_t hi = n - 1;
    while (lo < hi) {
      const std::size_t mid = (lo + hi + 1) / 2;
      if (measure(candidate(mid)) <= kDescriptionWidth) {
        lo = mid;
      } else {
        hi = mid - 1;
      }
    }
    return lo == 0 ? ellipsis : candidate(lo);
  }

  const Timesheet& timesheet_;
  const tavo_core::locale::Locale& locale_;
  const Translator& translator_;
  const text::FontSet& fonts_;
  tavo_core::Date created_;
  const locale_fmt::LocaleFormat& row_format_;
  std::vector<Page> pages_;
  float y_ = 0;
};

cairo_status_t append_bytes(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

void set_colour(cairo_t* cr, Rgb colour) {
  cairo_set_source_rgb(cr, colour.r / 255.0, colour.g / 255.0, colour.b / 255.0);
}

// The text clusters of a shaped run: which bytes each group of glyphs stands for, so that the
// PDF maps its glyphs back to the text. Right-to-left runs list the clusters from the end of
// the glyphs. Falls back to one cluster for the whole run when the shaper's clusters are not
// in order.
std::vector<cairo_text_cluster_t> clusters_of(const text::ShapedRun& run, cairo_text_cluster_flags_t* flags) {
  *flags = run.right_to_left ? CAIRO_TEXT_CLUSTER_FLAG_BACKWARD : cairo_text_cluster_flags_t(0);
  const std::size_t count = run.glyphs.size();
  std::vector<std::pair<std::uint32_t, int>> groups;  // cluster, glyphs, in text order
  for (std::size_t k = 0; k < count; ++k) {
    const std::uint32_t cluster = run.clusters[run.right_to_left ? count - 1 - k : k];
    if (!groups.empty() && groups.back().first == cluster) {
      ++groups.back().second;
    } else {
      groups.emplace_back(cluster, 1);
    }
  }
  std::vector<cairo_text_cluster_t> clusters;
  bool ordered = true;
  for (std::size_t i = 0; i < groups.size(); ++i) {
    const std::size_t begin = i == 0 ? run.start : groups[i].first;
    const std::size_t end = i + 1 < groups.size() ? groups[i + 1].first : run.end;
    if (end <= begin || begin < run.start || end > run.end) {
      ordered = false;
      break;
    }
    clusters.push_back({static_cast<int>(end - begin), groups[i].second});
  }
  if (!ordered || clusters.empty()) {
    *flags = cairo_text_cluster_flags_t(0);
    return {{static_cast<int>(run.end - run.start), static_cast<int>(count)}};
  }
  return clusters;
}

void draw_text(cairo_t* cr, const Text& item, const text::FontSet& fonts) {
  const auto chain = text::font_chain(fonts, item.font);
  const auto runs = text::layout_text(fonts, item.font, item.text, item.size, item.spacing);
  const float baseline = kPageHeight - (item.y + item.size * text::descent_ratio(*chain.front()));
  double x = item.x;
  set_colour(cr, item.colour);
  for (const text::ShapedRun& run : runs) {
    if (run.glyphs.empty()) continue;
    const text::LoadedFont& font = *chain[run.font_index];
    cairo_set_font_face(cr, font.writer_font());
    cairo_set_font_size(cr, item.size);
    std::vector<cairo_glyph_t> glyphs;
    double pen = x;
    for (const text::Glyph& glyph : run.glyphs) {
      glyphs.push_back({glyph.id, pen + glyph.x_offset * item.size, baseline - glyph.y_offset * item.size});
      pen += glyph.x_advance * item.size;
    }
    cairo_text_cluster_flags_t flags{};
    const auto clusters = clusters_of(run, &flags);
    cairo_show_text_glyphs(cr, item.text.data() + run.start, static_cast<int>(run.end - run.start), glyphs.data(),
                           static_cast<int>(glyphs.size()), clusters.data(), static_cast<int>(clusters.size()), flags);
    x += run.width;
  }
}

void draw_rect(cairo_t* cr, const Rect& item) {
  if (!std::isfinite(item.x) || !std::isfinite(item.y) || !std::isfinite(item.width) || !std::isfinite(item.height) ||
      item.width < 0 || item.height < 0) {
    return;
  }
  set_colour(cr, item.colour);
  cairo_rectangle(cr, item.x, kPageHeight - item.y - item.height, item.width, item.height);
  cairo_fill(cr);
}

// Cairo 1.16 writes its own name as the producer into the document information whatever it is
// told; the document carries no metadata, so the entry is blanked in place (same length, so
// every offset of the file stays right).
void blank_producer(std::string& pdf) {
  constexpr std::string_view kEntry = "/Producer (";
  const std::size_t at = pdf.find(kEntry);
  if (at == std::string::npos) return;
  int depth = 0;
  for (std::size_t i = at + kEntry.size() - 1; i < pdf.size(); ++i) {
    if (pdf[i] == '\\') {
      ++i;
      continue;
    }
    if (pdf[i] == '(') ++depth;
    if (pdf[i] == ')' && --depth == 0) {
      std::fill(pdf.begin() + static_cast<std::ptrdiff_t>(at), pdf.begin() + static_cast<std::ptrdiff_t>(i) + 1, ' ');
      return;
    }
  }
}

tavo_core::Result<std::string, PdfError> write_document(const std::vector<Page>& pages, const text::FontSet& fonts) {
  std::string out;
  cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(append_bytes, &out, kPageWidth, kPageHeight);
  // No creation date of the writer's own.
  cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATE_DATE, "");
  cairo_t* cr = cairo_create(surface);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_set_font_options(cr, options);
  cairo_font_options_destroy(options);
  for (const Page& page : pages) {
    for (const PageItem& item : page) {
      if (const auto* rect = std::get_if<Rect>(&item)) draw_rect(cr, *rect);
      if (const auto* text_item = std::get_if<Text>(&item)) draw_text(cr, *text_item, fonts);
    }
    cairo_show_page(cr);
  }
  cairo_status_t status = cairo_status(cr);
  cairo_destroy(cr);
  cairo_surface_finish(surface);
  if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(surface);
  cairo_surface_destroy(surface);
  if (status != CAIRO_STATUS_SUCCESS) {
    return tavo_core::err(PdfError{PdfError::Kind::Write, ReportFont::SyneBold, cairo_status_to_string(status)});
  }
  if (out.empty()) return tavo_core::err(PdfError{PdfError::Kind::Write, ReportFont::SyneBold, "empty document"});
  blank_producer(out);
  return out;
}

bool is_ascii_alnum(char32_t c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

std::string PdfError::text() const {
  if (kind == Kind::FontLoad) return fmt::format("embedded font {} could not be loaded", text::font_name(font));
  return fmt::format("PDF could not be written: {}", message);
}

tavo_core::Result<std::string, PdfError> render_timesheet(const Timesheet& timesheet,
                                                          const tavo_core::locale::Locale& locale,
                                                          const Translator& translator, const tavo_core::Date& created,
                                                          std::span<const text::FallbackFont> fallback_fonts) {
  auto fonts = text::FontSet::build(fallback_fonts);
  if (!fonts.has_value()) return tavo_core::err(PdfError{PdfError::Kind::FontLoad, fonts.error(), {}});
  PageBuilder builder(timesheet, locale, translator, fonts.value(), created);
  builder.new_page(false);
  for (const auto& entry : timesheet.rows) builder.row(entry);
  builder.sums();
  builder.footer();
  return write_document(builder.pages(), fonts.value());
}

std::string file_name(std::string_view client_name, const tavo_core::Date& date) {
  std::string name(client_name);
  for (const auto& [from, to] : std::array<std::pair<std::string_view, std::string_view>, 7>{
           {{"\u00D8", "Oe"}, {"\u00F8", "oe"}, {"\u00C6", "Ae"}, {"\u00E6", "ae"}, {"\u00C5", "Aa"}, {"\u00E5", "aa"},
            {"\u00DF", "ss"}}}) {
    for (std::size_t at = name.find(from); at != std::string::npos; at = name.find(from, at + to.size())) {
      name.replace(at, from.size(), to);
    }
  }
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
  icu::UnicodeString decomposed = icu::UnicodeString::fromUTF8(icu::StringPiece(name.data(), static_cast<int32_t>(name.size())));
  if (U_SUCCESS(status)) decomposed = nfd->normalize(decomposed, status);
  std::string pieces;
  bool in_piece = false;
  for (int32_t i = 0; i < decomposed.length();) {
    const UChar32 c = decomposed.char32At(i);
    i += U16_LENGTH(c);
    if ((U_GET_GC_MASK(c) & U_GC_M_MASK) != 0) continue;  // accents go, their letters stay
    if (is_ascii_alnum(static_cast<char32_t>(c))) {
      if (!in_piece && !pieces.empty()) pieces += '-';
      pieces += static_cast<char>(c);
      in_piece = true;
    } else {
      in_piece = false;
    }
  }
  if (pieces.empty()) pieces = "Kunde";
  return fmt::format("Tavo-Beleg-{}-{:04}-{:02}-{:02}.pdf", pieces, date.year(), date.month(), date.day());
}

std::string footer_text(std::string_view catalogue_text, std::string_view address) {
  if (!address.empty()) return std::string(catalogue_text) + std::string(address);
  constexpr std::string_view kDash = "\u2014";
  auto trim_end = [](std::string_view text) {
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
  };
  std::string_view line = trim_end(catalogue_text);
  if (line.ends_with(kDash)) line = trim_end(line.substr(0, line.size() - kDash.size()));
  return std::string(line);
}

std::string fill_placeholders(std::string_view text, std::span<const std::string> args) {
  return tavo_core::calc::l10n::format_placeholders(text, {args.begin(), args.end()}, {.report_conversions = true});
}

}  // namespace tavo_reports::pdf
