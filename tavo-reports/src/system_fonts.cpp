#include <fontconfig/fontconfig.h>
#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <utility>

#include "tavo_core/file_io.hpp"
#include "tavo_core/log.hpp"
#include "tavo_reports/text.hpp"

namespace tavo_reports::text {
namespace {

constexpr std::string_view kTarget = "tavo_app::services::reports";

// What fontconfig is asked for each class: a language it should support and a character
// it must map.
struct ClassQuery {
  const char* language;
  FcChar32 sample;
};

ClassQuery query_of(FontClass cls) {
  switch (cls) {
    case FontClass::Japanese: return {"ja", 0x3042};
    case FontClass::SimplifiedChinese: return {"zh-cn", 0x4E2D};
    case FontClass::TraditionalChinese: return {"zh-tw", 0x4E2D};
    case FontClass::Korean: return {"ko", 0xAC00};
    case FontClass::Emoji: return {"und-zsye", 0x1F642};
    case FontClass::Arabic: return {"ar", 0x0627};
    case FontClass::Hebrew: return {"he", 0x05D0};
    case FontClass::Thai: return {"th", 0x0E01};
    case FontClass::Devanagari: return {"hi", 0x0915};
  }
  return {"en", 'a'};
}

std::string string_of(FcPattern* pattern, const char* object) {
  FcChar8* value = nullptr;
  if (FcPatternGetString(pattern, object, 0, &value) != FcResultMatch || !value) return {};
  return reinterpret_cast<const char*>(value);
}

// The best installed outline font for the class: it must map the class's sample character,
// must not be a colour font (its bitmap glyphs would not embed as a font) and must not be
// DejaVu Sans, which the program embeds as its last resort anyway.
std::optional<std::pair<std::filesystem::path, int>> find_font(FontClass cls) {
  const ClassQuery query = query_of(cls);
  FcPattern* pattern = FcPatternCreate();
  FcLangSet* languages = FcLangSetCreate();
  FcLangSetAdd(languages, reinterpret_cast<const FcChar8*>(query.language));
  FcPatternAddLangSet(pattern, FC_LANG, languages);
  FcLangSetDestroy(languages);
  FcCharSet* chars = FcCharSetCreate();
  FcCharSetAddChar(chars, query.sample);
  FcPatternAddCharSet(pattern, FC_CHARSET, chars);
  FcCharSetDestroy(chars);
  FcPatternAddBool(pattern, FC_OUTLINE, FcTrue);
  FcPatternAddInteger(pattern, FC_WEIGHT, FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcFontSet* sorted = FcFontSort(nullptr, pattern, FcFalse, nullptr, &result);
  FcPatternDestroy(pattern);
  std::optional<std::pair<std::filesystem::path, int>> found;
  for (int i = 0; sorted && i < sorted->nfont && !found; ++i) {
    FcPattern* font = sorted->fonts[i];
    FcCharSet* covered = nullptr;
    if (FcPatternGetCharSet(font, FC_CHARSET, 0, &covered) != FcResultMatch || !FcCharSetHasChar(covered, query.sample)) {
      continue;
    }
    FcBool color = FcFalse;
    if (FcPatternGetBool(font, FC_COLOR, 0, &color) == FcResultMatch && color) continue;
    FcBool outline = FcFalse;
    if (FcPatternGetBool(font, FC_OUTLINE, 0, &outline) == FcResultMatch && !outline) continue;
    if (string_of(font, FC_FAMILY) == "DejaVu Sans") continue;
    const std::string file = string_of(font, FC_FILE);
    int index = 0;
    FcPatternGetInteger(font, FC_INDEX, 0, &index);
    if (file.empty() || index < 0) continue;
    found = std::make_pair(std::filesystem::path(file), index);
  }
  if (sorted) FcFontSetDestroy(sorted);
  return found;
}

}  // namespace

std::vector<FallbackFont> load_pdf_fonts(std::span<const FontClass> classes) {
  std::vector<FallbackFont> fonts;
  if (classes.empty()) return fonts;
  std::vector<FontClass> ordered(classes.begin(), classes.end());
  std::sort(ordered.begin(), ordered.end());
  ordered.erase(std::unique(ordered.begin(), ordered.end()), ordered.end());
  // Files read in this export: one file serving two classes is read and listed once.
  std::set<std::pair<std::filesystem::path, int>> handled;
  std::map<std::filesystem::path, std::shared_ptr<const std::string>> read;
  for (const FontClass cls : ordered) {
    const auto found = find_font(cls);
    if (!found) continue;
    const auto& [path, index] = *found;
    if (!handled.insert(*found).second) continue;
    std::error_code ignored;
    if (!std::filesystem::is_regular_file(path, ignored)) continue;
    auto& bytes = read[path];
    if (!bytes) {
      auto content = tavo_core::file_io::read_file(path);
      if (!content.has_value()) {
        tavo_core::log::write(tavo_core::log::Level::debug, kTarget,
                              fmt::format("PDF fallback font {} not readable: {}", path.string(), content.error().message()));
        continue;
      }
      bytes = std::make_shared<const std::string>(std::move(content.value()));
    }
    tavo_core::log::write(tavo_core::log::Level::debug, kTarget, fmt::format("PDF fallback font {} #{}", path.string(), index));
    fonts.push_back({bytes, static_cast<std::uint32_t>(index)});
  }
  return fonts;
}

}  // namespace tavo_reports::text
