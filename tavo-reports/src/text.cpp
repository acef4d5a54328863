#include "tavo_reports/text.hpp"

#include "loaded_font.hpp"

#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/locid.h>

#include <algorithm>
#include <array>
#include <optional>

#include "tavo_core/log.hpp"
#include "utf8.hpp"

namespace tavo_reports::text {
namespace {

constexpr std::string_view kTextTarget = "tavo_reports::text";

bool in(char32_t c, char32_t first, char32_t last) { return c >= first && c <= last; }

// Characters that belong to the character before them (or steer it): they never choose a font.
bool is_joining(char32_t c) {
  if (in(c, 0x00, 0x1F) || in(c, 0x7F, 0x9F)) return true;
  if ((U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_M_MASK) != 0) return true;
  return c == 0x200C || c == 0x200D || in(c, 0xFE00, 0xFE0F) || in(c, 0xE0100, 0xE01EF) || in(c, 0x1F3FB, 0x1F3FF) ||
         in(c, 0xE0020, 0xE007F);
}

bool is_layout_space(char32_t c) {
  return c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 || in(c, 0x2000, 0x200A) || c == 0x2028 ||
         c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// The index of the first font of the chain that covers the character, or 0.
std::size_t covering(const std::vector<const LoadedFont*>& chain, char32_t c) {
  for (std::size_t i = 0; i < chain.size(); ++i) {
    if (has_glyph(*chain[i], c)) return i;
  }
  return 0;
}

bool any_covers(const std::vector<const LoadedFont*>& chain, char32_t c) {
  return std::any_of(chain.begin(), chain.end(), [c](const LoadedFont* f) { return has_glyph(*f, c); });
}

std::optional<FontClass> char_class(char32_t c, FontClass cjk) {
  if (in(c, 0x0590, 0x05FF)) return FontClass::Hebrew;
  if (in(c, 0x0600, 0x06FF) || in(c, 0x0750, 0x077F) || in(c, 0xFB50, 0xFDFF) || in(c, 0xFE70, 0xFEFF)) {
    return FontClass::Arabic;
  }
  if (in(c, 0x0900, 0x097F)) return FontClass::Devanagari;
  if (in(c, 0x0E00, 0x0E7F)) return FontClass::Thai;
  if (in(c, 0x3040, 0x30FF) || in(c, 0x31F0, 0x31FF)) return FontClass::Japanese;
  if (in(c, 0x1100, 0x11FF) || in(c, 0x3130, 0x318F) || in(c, 0xAC00, 0xD7AF)) return FontClass::Korean;
  if (in(c, 0x2E80, 0x2FDF) || in(c, 0x3000, 0x303F) || in(c, 0x3400, 0x4DBF) || in(c, 0x4E00, 0x9FFF) ||
      in(c, 0xF900, 0xFAFF) || in(c, 0xFF00, 0xFFEF) || in(c, 0x20000, 0x2FA1F)) {
    return cjk;
  }
  if (in(c, 0x2600, 0x27BF) || c == 0xFE0F || in(c, 0x1F000, 0x1FAFF)) return FontClass::Emoji;
  return std::nullopt;
}

FontClass cjk_class(std::string_view tag) {
  std::string lower(tag);
  for (char& ch : lower) {
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  }
  if (lower.size() < 2) return FontClass::SimplifiedChinese;
  if (lower.starts_with("ja")) return FontClass::Japanese;
  if (lower.starts_with("zh")) {
    const bool traditional = lower.find("tw") != std::string::npos || lower.find("hk") != std::string::npos ||
                             lower.find("hant") != std::string::npos;
    return traditional ? FontClass::TraditionalChinese : FontClass::SimplifiedChinese;
  }
  if (lower.starts_with("ko")) return FontClass::Korean;
  return FontClass::SimplifiedChinese;
}

// The program's own font files as shared bytes, made once and never freed, so that a render
// shares them instead of copying.
std::shared_ptr<const std::string> embedded_font_file(ReportFont font) {
  static const auto files = [] {
    std::array<std::shared_ptr<const std::string>, kReportFontCount> all;
    for (std::size_t i = 0; i < kReportFontCount; ++i) {
      all[i] = std::make_shared<const std::string>(embedded_font_bytes(static_cast<ReportFont>(i)));
    }
    return all;
  }();
  return files[static_cast<std::size_t>(font)];
}

}  // namespace

std::string_view font_name(ReportFont font) {
  switch (font) {
    case ReportFont::SyneBold: return "SyneBold";
    case ReportFont::SoraSemiBold: return "SoraSemiBold";
    case ReportFont::SoraRegular: return "SoraRegular";
    case ReportFont::FallbackRegular: return "FallbackRegular";
    case ReportFont::FallbackBold: return "FallbackBold";
  }
  return "SoraRegular";
}

std::vector<FontClass> pdf_font_classes(std::string_view client_name, std::span<const std::string> descriptions,
                                        std::string_view locale_tag) {
  const FontClass cjk = cjk_class(locale_tag);
  std::array<bool, 9> met{};
  auto walk = [&](std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
      const utf8::Char c = utf8::decode(text, at);
      at = c.end;
      if (const auto cls = char_class(c.value, cjk)) met[static_cast<std::size_t>(*cls)] = true;
    }
  };
  walk(client_name);
  for (const std::string& description : descriptions) walk(description);
  std::vector<FontClass> classes;
  for (std::size_t i = 0; i < met.size(); ++i) {
    if (met[i]) classes.push_back(static_cast<FontClass>(i));
  }
  return classes;
}

std::shared_ptr<LoadedFont> load_font(std::shared_ptr<const std::string> bytes, std::uint32_t face_index) {
  return LoadedFont::create(std::move(bytes), face_index);
}

std::shared_ptr<LoadedFont> load_fallback_font(const FallbackFont& font) {
  auto loaded = load_font(font.bytes, font.face_index);
  if (!loaded) {
    tavo_core::log::write(tavo_core::log::Level::warn, kTextTarget,
                          fmt::format("fallback font skipped: not a parsable font index={} len={}", font.face_index,
                                      font.bytes ? font.bytes->size() : 0));
  }
  return loaded;
}

float units_per_em(const LoadedFont& font) { return font.units_per_em(); }
float descent_ratio(const LoadedFont& font) { return font.descent_ratio(); }

bool has_glyph(const LoadedFont& font, char32_t c) {
  FT_Face face = font.face();
  for (FT_CharMap map : font.unicode_maps()) {
    if (face->charmap != map && FT_Set_Charmap(face, map) != 0) continue;
    if (FT_Get_Char_Index(face, static_cast<FT_ULong>(c)) != 0) return true;
  }
  return false;
}

tavo_core::Result<FontSet, ReportFont> FontSet::build(std::span<const FallbackFont> fallbacks) {
  FontSet set;
  for (const FallbackFont& fallback : fallbacks) {
    if (auto loaded = load_fallback_font(fallback)) set.fallbacks_.push_back(std::move(loaded));
  }
  for (std::size_t i = 0; i < kReportFontCount; ++i) {
    const auto font = static_cast<ReportFont>(i);
    auto loaded = load_font(embedded_font_file(font), 0);
    if (!loaded) return tavo_core::err(font);
    set.embedded_.push_back(std::move(loaded));
  }
  return set;
}

std::vector<const LoadedFont*> font_chain(const FontSet& fonts, ReportFont font) {
  std::vector<const LoadedFont*> chain{&fonts.embedded(font)};
  for (const auto& fallback : fonts.fallbacks()) chain.push_back(fallback.get());
  const bool bold = font == ReportFont::SyneBold || font == ReportFont::SoraSemiBold || font == ReportFont::FallbackBold;
  chain.push_back(&fonts.embedded(bold ? ReportFont::FallbackBold : ReportFont::FallbackRegular));
  return chain;
}

std::string substitute_for_fonts(const FontSet& fonts, ReportFont font, std::string_view text) {
  const auto chain = font_chain(fonts, font);
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const utf8::Char c = utf8::decode(text, at);
    at = c.end;
    if (is_joining(c.value) || any_covers(chain, c.value)) {
      out.append(text.substr(c.start, c.end - c.start));
      continue;
    }
    std::u32string_view candidates;
    switch (c.value) {
      case 0x00A0: candidates = U" "; break;
      case 0x2009:
      case 0x202F: candidates = U"\u00A0 "; break;
      case 0x2013:
      case 0x2014:
      case 0x2212: candidates = U"-"; break;
      case 0x2019: candidates = U"' "; break;
      case 0x2026: candidates = U"."; break;
      case 0xFFE5: candidates = U"\u00A5"; break;
      default: break;
    }
    const auto found = std::find_if(candidates.begin(), candidates.end(),
                                    [&chain](char32_t candidate) { return any_covers(chain, candidate); });
    if (found != candidates.end()) {
      utf8::append(out, *found);
    } else {
      out.append(text.substr(c.start, c.end - c.start));
    }
  }
  return out;
}

ShapedRun shape_run(const LoadedFont& font, std::string_view text, std::size_t start, std::size_t end, float size,
                    float spacing) {
  ShapedRun run;
  run.start = start;
  run.end = end;
  hb_buffer_t* buffer = hb_buffer_create();
  // The whole text as context, the run as the part to shape; clusters are byte offsets into the text.
  hb_buffer_add_utf8(buffer, text.data(), static_cast<int>(text.size()), static_cast<unsigned>(start),
                     static_cast<int>(end - start));
  hb_buffer_guess_segment_properties(buffer);
  hb_shape(font.shaper(), buffer, nullptr, 0);
  run.right_to_left = hb_buffer_get_direction(buffer) == HB_DIRECTION_RTL;
  unsigned count = 0;
  const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
  const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &count);
  const float upem = font.units_per_em();
  const float spacing_em = size > 0 ? spacing / size : 0;
  float width_em = 0;
  for (unsigned i = 0; i < count; ++i) {
    Glyph glyph;
    glyph.id = infos[i].codepoint;
    glyph.start = infos[i].cluster;
    glyph.end = end;
    for (unsigned j = i + 1; j < count; ++j) {
      if (infos[j].cluster != infos[i].cluster) {
        glyph.end = infos[j].cluster;
        break;
      }
    }
    if (glyph.end < glyph.start) glyph.end = glyph.start;
    glyph.x_advance = static_cast<float>(positions[i].x_advance) / upem + spacing_em;
    glyph.x_offset = static_cast<float>(positions[i].x_offset) / upem;
    glyph.y_offset = static_cast<float>(positions[i].y_offset) / upem;
    glyph.y_advance = static_cast<float>(positions[i].y_advance) / upem;
    width_em += glyph.x_advance;
    run.glyphs.push_back(glyph);
    run.clusters.push_back(infos[i].cluster);
  }
  run.width = width_em * size;
  hb_buffer_destroy(buffer);
  return run;
}

std::vector<ShapedRun> layout_text(const FontSet& fonts, ReportFont font, std::string_view text, float size,
                                   float spacing) {
  const auto chain = font_chain(fonts, font);
  struct Span {
    std::size_t font, start, end;
  };
  std::vector<Span> spans;
  for (std::size_t at = 0; at < text.size();) {
    const utf8::Char c = utf8::decode(text, at);
    at = c.end;
    std::size_t chosen = 0;
    if (spans.empty()) {
      chosen = covering(chain, c.value);
    } else {
      const std::size_t current = spans.back().font;
      if (is_joining(c.value)) {
        chosen = current;
      } else if (is_layout_space(c.value) && has_glyph(*chain[current], c.value)) {
        chosen = current;
      } else {
        chosen = covering(chain, c.value);
      }
    }
    if (!spans.empty() && spans.back().font == chosen) {
      spans.back().end = c.end;
    } else {
      spans.push_back({chosen, c.start, c.end});
    }
  }
  std::vector<ShapedRun> runs;
  for (const Span& span : spans) {
    ShapedRun run = shape_run(*chain[span.font], text, span.start, span.end, size, spacing);
    run.font_index = span.font;
    runs.push_back(std::move(run));
  }
  return runs;
}

float text_width(std::span<const ShapedRun> runs) {
  float width = 0;
  for (const ShapedRun& run : runs) width += run.width;
  return width;
}

std::string to_upper(std::string_view text) {
  icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  unicode.toUpper(icu::Locale::getRoot());
  std::string out;
  unicode.toUTF8String(out);
  return out;
}

}  // namespace tavo_reports::text
