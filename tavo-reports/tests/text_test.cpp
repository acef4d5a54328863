#include "tavo_reports/text.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace tavo_reports::text {
namespace {

using FC = FontClass;

TEST(PdfFontClasses, ScriptsOfTheNameAndDescriptions) {
  struct Case {
    std::string client;
    std::vector<std::string> descriptions;
    std::string tag;
    std::vector<FontClass> expected;
  };
  for (const Case& c : std::vector<Case>{
           {"Café Süd", {"Plain Latin", "Zoë – naïve"}, "de-DE", {}},
           {"株式会社テスト", {}, "de-DE", {FC::Japanese, FC::SimplifiedChinese}},
           {"株式会社テスト", {}, "zh-Hant-TW", {FC::Japanese, FC::TraditionalChinese}},
           {"株式会社テスト", {}, "ja-JP", {FC::Japanese}},
           {"漢字", {}, "zh-HK", {FC::TraditionalChinese}},
           {"漢字", {}, "ko-KR", {FC::Korean}},
           {"漢字", {}, "x", {FC::SimplifiedChinese}},
           {"Acme", {"Tschüss – \U0001F642"}, "en-US", {FC::Emoji}},
           {"Acme", {"שלום", "مرحبا"}, "en-US", {FC::Arabic, FC::Hebrew}},
           {"한국", {"สวัสดี", "नमस्ते", "\u2600"}, "de", {FC::Korean, FC::Emoji, FC::Thai, FC::Devanagari}},
       }) {
    EXPECT_EQ(pdf_font_classes(c.client, c.descriptions, c.tag), c.expected) << c.client << " " << c.tag;
  }
}

TEST(LoadPdfFonts, NothingNeededReadsNothing) { EXPECT_TRUE(load_pdf_fonts({}).empty()); }

TEST(LoadPdfFonts, OneFileServingTwoClassesIsReadOnce) {
  const std::vector<FontClass> classes{FC::Japanese, FC::SimplifiedChinese, FC::TraditionalChinese};
  const auto fonts = load_pdf_fonts(classes);
  ASSERT_EQ(fonts.size(), 3u);  // the faces of one collection file
  EXPECT_EQ(fonts[0].bytes.get(), fonts[1].bytes.get());
  EXPECT_NE(fonts[0].face_index, fonts[1].face_index);
  for (const auto& font : fonts) EXPECT_NE(load_font(font.bytes, font.face_index), nullptr);
}

TEST(LoadFont, RefusesWhatIsNoFont) {
  EXPECT_EQ(load_font(std::make_shared<const std::string>("garbage"), 0), nullptr);
  EXPECT_EQ(load_font(std::make_shared<const std::string>(), 0), nullptr);
  EXPECT_EQ(load_font(nullptr, 0), nullptr);
  EXPECT_EQ(load_fallback_font({std::make_shared<const std::string>("garbage"), 0}), nullptr);
}

class EmbeddedFonts : public ::testing::Test {
 protected:
  EmbeddedFonts() : fonts_(FontSet::build({}).value()) {}
  FontSet fonts_;
};

TEST_F(EmbeddedFonts, MetricsAndCoverage) {
  EXPECT_NEAR(descent_ratio(fonts_.embedded(ReportFont::FallbackRegular)), 483.0 / 2048.0, 1e-4);
  EXPECT_NEAR(descent_ratio(fonts_.embedded(ReportFont::FallbackBold)), 483.0 / 2048.0, 1e-4);
  EXPECT_NEAR(descent_ratio(fonts_.embedded(ReportFont::SyneBold)), 0.275, 1e-4);
  EXPECT_NEAR(descent_ratio(fonts_.embedded(ReportFont::SoraSemiBold)), 0.29, 1e-4);
  EXPECT_NEAR(descent_ratio(fonts_.embedded(ReportFont::SoraRegular)), 0.29, 1e-4);
  for (ReportFont font : {ReportFont::SyneBold, ReportFont::SoraSemiBold, ReportFont::SoraRegular}) {
    const LoadedFont& f = fonts_.embedded(font);
    for (char32_t c : {U'A', U'\u00FC', U'\u20AC', U'\u2026', U'\u2014'}) EXPECT_TRUE(has_glyph(f, c)) << font_name(font);
    for (char32_t c : {U'\u0416', U'\u4E2D', U'\u05D0'}) EXPECT_FALSE(has_glyph(f, c)) << font_name(font);
  }
  EXPECT_TRUE(has_glyph(fonts_.embedded(ReportFont::FallbackRegular), U'\u0416'));
  EXPECT_FALSE(has_glyph(fonts_.embedded(ReportFont::FallbackRegular), U'\u4E2D'));
}

TEST_F(EmbeddedFonts, ChainsEndInTheDejaVuOfTheSameWeight) {
  EXPECT_EQ(font_chain(fonts_, ReportFont::SoraRegular).back(), &fonts_.embedded(ReportFont::FallbackRegular));
  EXPECT_EQ(font_chain(fonts_, ReportFont::SoraSemiBold).back(), &fonts_.embedded(ReportFont::FallbackBold));
  EXPECT_EQ(font_chain(fonts_, ReportFont::SyneBold).back(), &fonts_.embedded(ReportFont::FallbackBold));
  EXPECT_EQ(font_chain(fonts_, ReportFont::SyneBold).front(), &fonts_.embedded(ReportFont::SyneBold));
  EXPECT_EQ(font_chain(fonts_, ReportFont::FallbackRegular).size(), 2u);
}

TEST_F(EmbeddedFonts, SubstitutesOnlyWhatNoFontHas) {
  EXPECT_EQ(substitute_for_fonts(fonts_, ReportFont::SoraRegular, "\uFFE5 100"), "\u00A5 100");
  EXPECT_EQ(substitute_for_fonts(fonts_, ReportFont::SoraRegular, "a\u2009b"), "a\u2009b");  // DejaVu has it
  EXPECT_EQ(substitute_for_fonts(fonts_, ReportFont::SoraRegular, "\u4E2D"), "\u4E2D");      // drawn as missing
  EXPECT_EQ(substitute_for_fonts(fonts_, ReportFont::SoraRegular, "A\u0301\u200D\t"), "A\u0301\u200D\t");
  EXPECT_EQ(substitute_for_fonts(fonts_, ReportFont::SoraRegular, "Zoë – 5 €"), "Zoë – 5 €");
}

TEST_F(EmbeddedFonts, RunsFollowTheCoveringFont) {
  const auto cyrillic = layout_text(fonts_, ReportFont::SoraRegular, "Abc Жук", 10, 0);
  ASSERT_EQ(cyrillic.size(), 2u);
  EXPECT_EQ(cyrillic[0].font_index, 0u);
  EXPECT_EQ(cyrillic[1].font_index, 1u);  // FallbackRegular, the last of the chain
  EXPECT_EQ(cyrillic[0].end, 4u);         // the space stays with the Latin run
  EXPECT_EQ(cyrillic[1].start, 4u);
  // A combining mark stays in the run of its letter.
  const auto accent = layout_text(fonts_, ReportFont::SoraRegular, "A\u0301", 10, 0);
  ASSERT_EQ(accent.size(), 1u);
  EXPECT_EQ(accent[0].font_index, 0u);
  // An uncovered ideograph falls to the first font.
  EXPECT_EQ(layout_text(fonts_, ReportFont::SoraRegular, "\u4E2D", 10, 0).front().font_index, 0u);
}

TEST_F(EmbeddedFonts, LetterSpacingFollowsEveryGlyph) {
  const auto plain = layout_text(fonts_, ReportFont::SoraSemiBold, "ABCDE", 8, 0);
  const auto spaced = layout_text(fonts_, ReportFont::SoraSemiBold, "ABCDE", 8, 0.8f);
  ASSERT_EQ(spaced.size(), 1u);
  ASSERT_EQ(spaced[0].glyphs.size(), 5u);
  EXPECT_NEAR(text_width(spaced) - text_width(plain), 4.0f, 1e-3);
  EXPECT_NEAR(spaced[0].glyphs[0].x_advance - plain[0].glyphs[0].x_advance, 0.1f, 1e-5);
  EXPECT_GT(text_width(plain), 0);
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(spaced[0].glyphs[i].start, i);
    EXPECT_EQ(spaced[0].glyphs[i].end, i + 1);
  }
}

TEST_F(EmbeddedFonts, SystemFontsComeBeforeTheLastResort) {
  const std::vector<FontClass> hebrew{FC::Hebrew};
  const auto fallbacks = load_pdf_fonts(hebrew);
  ASSERT_EQ(fallbacks.size(), 1u);
  const FontSet with_system = FontSet::build(fallbacks).value();
  const auto runs = layout_text(with_system, ReportFont::SoraRegular, "שלום", 10, 0);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].font_index, 1u);  // the system font, before FallbackRegular
  EXPECT_TRUE(runs[0].right_to_left);
  const auto without = layout_text(fonts_, ReportFont::SoraRegular, "שלום", 10, 0);
  EXPECT_EQ(without[0].font_index, 1u);  // FallbackRegular when none was found
}

TEST_F(EmbeddedFonts, ASpaceBetweenJapaneseWordsStaysInTheJapaneseFont) {
  const std::vector<FontClass> japanese{FC::Japanese};
  const FontSet with_system = FontSet::build(load_pdf_fonts(japanese)).value();
  const auto runs = layout_text(with_system, ReportFont::SoraRegular, "テスト テスト", 10, 0);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].font_index, 1u);
  const auto mixed = layout_text(with_system, ReportFont::SoraRegular, "Abc テスト", 10, 0);
  ASSERT_EQ(mixed.size(), 2u);
  EXPECT_EQ(mixed[0].font_index, 0u);
  EXPECT_EQ(mixed[1].font_index, 1u);
}

TEST(ToUpper, FullCaseMapping) {
  EXPECT_EQ(to_upper("Straße"), "STRASSE");
  EXPECT_EQ(to_upper("Beschreibung"), "BESCHREIBUNG");
  EXPECT_EQ(to_upper("dauer ä"), "DAUER Ä");
}

TEST(FontNames, AreTheVariantNames) {
  EXPECT_EQ(font_name(ReportFont::SyneBold), "SyneBold");
  EXPECT_EQ(font_name(ReportFont::FallbackBold), "FallbackBold");
}

}  // namespace
}  // namespace tavo_reports::text
