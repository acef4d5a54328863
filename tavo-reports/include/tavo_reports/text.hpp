#pragma once
// Making any text of a timesheet printable: the five fonts the program embeds, the system
// fonts added for scripts they lack, which font draws each character, the substitution of
// characters no font has, and shaping and measuring. Everything but load_pdf_fonts is
// read-only work on bytes; a FontSet belongs to one render on one thread.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tavo_core/result.hpp"

namespace tavo_reports::text {

// The embedded fonts, in the order they are loaded.
enum class ReportFont : std::uint8_t { SyneBold = 0, SoraSemiBold = 1, SoraRegular = 2, FallbackRegular = 3, FallbackBold = 4 };
inline constexpr std::size_t kReportFontCount = 5;

// "SyneBold", "SoraSemiBold", "SoraRegular", "FallbackRegular", "FallbackBold".
std::string_view font_name(ReportFont font);

// The font file the program carries for the variant (Latin subsets of Syne and Sora, DejaVu Sans).
std::string_view embedded_font_bytes(ReportFont font);

// A system font file's bytes, shared read-only, and the face in it.
struct FallbackFont {
  std::shared_ptr<const std::string> bytes;
  std::uint32_t face_index = 0;
};

// Script classes that select system fonts.
enum class FontClass : std::uint8_t {
  Japanese = 0,
  SimplifiedChinese = 1,
  TraditionalChinese = 2,
  Korean = 3,
  Emoji = 4,
  Arabic = 5,
  Hebrew = 6,
  Thai = 7,
  Devanagari = 8,
};

// The classes the client name and the descriptions need, in class order. Ideographs take the
// class the locale tag suggests (Japanese, Traditional or Simplified Chinese, Korean).
std::vector<FontClass> pdf_font_classes(std::string_view client_name, std::span<const std::string> descriptions,
                                        std::string_view locale_tag);

// A system font for each class, found with fontconfig and read whole; a class without a
// usable font gets none, and a file serving two classes is listed once. No class, no lookup.
// Reads files; call it on a worker thread.
std::vector<FallbackFont> load_pdf_fonts(std::span<const FontClass> classes);

// A parsed font ready for shaping and for the PDF writer.
class LoadedFont;

// Nothing when the bytes hold no parsable face at that index.
std::shared_ptr<LoadedFont> load_font(std::shared_ptr<const std::string> bytes, std::uint32_t face_index);
// load_font with a warning when the font is refused.
std::shared_ptr<LoadedFont> load_fallback_font(const FallbackFont& font);

float units_per_em(const LoadedFont& font);
// |descender| / units per em, with the descender OpenType layout uses.
float descent_ratio(const LoadedFont& font);
// Whether a Unicode character map of the font maps the character to a glyph.
bool has_glyph(const LoadedFont& font, char32_t c);

// The five embedded fonts and the fallback fonts of one render.
class FontSet {
 public:
  // Fallback fonts that do not parse are left out; the first embedded font that does not
  // parse is the error.
  static tavo_core::Result<FontSet, ReportFont> build(std::span<const FallbackFont> fallbacks);
  const LoadedFont& embedded(ReportFont font) const { return *embedded_[static_cast<std::size_t>(font)]; }
  std::span<const std::shared_ptr<LoadedFont>> fallbacks() const { return fallbacks_; }

 private:
  std::vector<std::shared_ptr<LoadedFont>> embedded_;
  std::vector<std::shared_ptr<LoadedFont>> fallbacks_;
};

// The font itself, then the fallback fonts, then the embedded DejaVu of the same weight.
std::vector<const LoadedFont*> font_chain(const FontSet& fonts, ReportFont font);

// The text with characters no font of the chain covers replaced by simpler ones (no-break
// spaces, dashes, quotes, the ellipsis, the full-width yen); others stay.
std::string substitute_for_fonts(const FontSet& fonts, ReportFont font, std::string_view text);

// One shaped glyph; advances and offsets in em units (multiples of the font size).
struct Glyph {
  std::uint32_t id = 0;
  std::size_t start = 0;  // byte range of the text it stands for
  std::size_t end = 0;
  float x_advance = 0;
  float x_offset = 0;
  float y_offset = 0;
  float y_advance = 0;
};

// A stretch of text in one font, shaped.
struct ShapedRun {
  std::vector<Glyph> glyphs;
  std::size_t font_index = 0;  // in the chain
  float width = 0;             // points
  std::size_t start = 0;       // byte range of the run in the text
  std::size_t end = 0;
  std::vector<std::uint32_t> clusters;  // the shaper's cluster (byte offset) of every glyph
  bool right_to_left = false;           // glyphs in visual order, text running backwards
};

// The text's runs in text order, each in the first font of the chain that covers it (joining
// characters stay with their run), shaped at the size with the letter spacing added after
// every glyph. The width of a text is the sum of its runs' widths.
std::vector<ShapedRun> layout_text(const FontSet& fonts, ReportFont font, std::string_view text, float size,
                                   float spacing);

// Shapes the bytes [start, end) of the text in the font (direction, script and language
// guessed); the run's font_index is left 0.
ShapedRun shape_run(const LoadedFont& font, std::string_view text, std::size_t start, std::size_t end, float size,
                    float spacing);

// The sum of the runs' widths.
float text_width(std::span<const ShapedRun> runs);

// Full Unicode upper-casing ("straße" gives "STRASSE").
std::string to_upper(std::string_view text);

}  // namespace tavo_reports::text
