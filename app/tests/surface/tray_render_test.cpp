#include "tavo_app/tray/render.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace tavo_app::surface::tray::render {
namespace {

struct Pixel {
  int r, g, b, a;
  friend bool operator==(const Pixel&, const Pixel&) = default;
};

std::ostream& operator<<(std::ostream& out, const Pixel& p) {
  return out << "(" << p.r << "," << p.g << "," << p.b << "," << p.a << ")";
}

Pixel at(const Image& image, int x, int y) {
  const std::uint8_t* p = &image.rgba[(static_cast<std::size_t>(y) * image.width + x) * 4];
  return {p[0], p[1], p[2], p[3]};
}

// The colours of the opaque-enough pixels: every one is the glyph's colour.
void expect_one_colour(const Image& image, int shade) {
  int counted = 0;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const Pixel p = at(image, x, y);
      if (p.a < 128) continue;
      ++counted;
      EXPECT_NEAR(p.r, shade, 8) << x << "," << y;
      EXPECT_NEAR(p.b, shade, 8) << x << "," << y;
    }
  }
  EXPECT_GT(counted, image.width);  // the ring is there
}

Image blank(int side) { return Image{side, side, std::vector<std::uint8_t>(static_cast<std::size_t>(side) * side * 4, 0)}; }

double luminance(std::uint32_t c) {
  const auto lin = [](double v) { v /= 255; return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
  return 0.2126 * lin(c & 0xFF) + 0.7152 * lin((c >> 8) & 0xFF) + 0.0722 * lin((c >> 16) & 0xFF);
}

TEST(TrayRender, GlyphsComeAtTheAskedSideInThePanelsColour) {
  for (const std::uint32_t side : {16u, 20u, 24u, 28u, 32u, 48u, 64u, 11u, 6u}) {
    for (const bool running : {false, true}) {
      const Image dark = load_glyph(running, false, side);
      const Image light = load_glyph(running, true, side);
      ASSERT_EQ(dark.width, static_cast<int>(side));
      ASSERT_EQ(dark.height, static_cast<int>(side));
      ASSERT_EQ(dark.rgba.size(), side * side * 4u);
      if (side < 16) continue;  // too small to tell the ring from its edge
      expect_one_colour(dark, 255);
      expect_one_colour(light, 0);
    }
  }
}

TEST(TrayRender, TheRunningGlyphFillsTheSmallCircleTheIdleOneOnlyOutlinesIt) {
  // The small circle's centre at 64 pixels: on the opening's edge, up and to the right.
  const int x = static_cast<int>(32 + 18 * std::cos(-M_PI / 4));
  const int y = static_cast<int>(32 + 18 * std::sin(-M_PI / 4));
  EXPECT_GT(at(load_glyph(true, false, 64), x, y).a, 200);
  EXPECT_LT(at(load_glyph(false, false, 64), x, y).a, 60);
  // The opening is clear.
  EXPECT_EQ(at(load_glyph(true, false, 64), 32, 32).a, 0);
}

TEST(TrayRender, ResamplingShrinksTheNextLargerBitmap) {
  // 28 comes from the 32-pixel bitmap: its ring is where the 32 one has it, scaled.
  const Image from32 = load_glyph(true, false, 32);
  const Image made = load_glyph(true, false, 28);
  EXPECT_GT(at(made, 14, 2).a, 128);   // top of the ring
  EXPECT_EQ(at(made, 14, 14).a, 0);    // the opening
  EXPECT_LT(at(made, 0, 0).a, 16);     // the corner stays clear
  EXPECT_GT(at(from32, 16, 2).a, 128);
}

TEST(TrayRender, IdleAndRunningLooksAreTheirGlyphs) {
  for (const bool light : {false, true}) {
    EXPECT_EQ(render_tray_image({{}, light, TrayIconKind::Idle}, 24).rgba, load_glyph(false, light, 24).rgba);
    EXPECT_EQ(render_tray_image({{}, light, TrayIconKind::Running}, 24).rgba, load_glyph(true, light, 24).rgba);
  }
  EXPECT_EQ(render_tray_image({{}, false, TrayIconKind::Idle}, 4).width, 8);
}

TEST(TrayRender, MultiDrawsTheSmallerGlyphAndOneDotPerTimerUpToThree) {
  const std::uint32_t red = 0xFF0000FF;
  const std::uint32_t green = 0xFF00FF00;
  const std::uint32_t blue = 0xFFFF0000;
  // S = 32 with two colours: glyph 22 pixels at row 5, dots of radius 4 at x 27, y 10.75 and 21.25.
  const Image two = render_tray_image({{red, green}, false, TrayIconKind::Multi}, 32);
  EXPECT_EQ(at(two, 27, 10), (Pixel{255, 0, 0, 255}));
  EXPECT_EQ(at(two, 27, 21), (Pixel{0, 255, 0, 255}));
  EXPECT_EQ(at(two, 27, 2).a, 0);
  EXPECT_EQ(at(two, 27, 29).a, 0);
  EXPECT_EQ(at(two, 11, 3).a, 0);   // above the glyph
  EXPECT_GT(at(two, 11, 6).a, 128);  // the glyph's ring at its top
  EXPECT_EQ(at(two, 11, 16).a, 0);   // its opening

  // Three colours: three dots at 5.5, 16 and 26.5; four or more: the third is a plus sign.
  const Image three = render_tray_image({{red, green, blue}, false, TrayIconKind::Multi}, 32);
  EXPECT_EQ(at(three, 27, 5), (Pixel{255, 0, 0, 255}));
  EXPECT_EQ(at(three, 27, 16), (Pixel{0, 255, 0, 255}));
  EXPECT_EQ(at(three, 27, 26), (Pixel{0, 0, 255, 255}));
  const Image five = render_tray_image({{red, green, blue, red, red}, false, TrayIconKind::Multi}, 32);
  EXPECT_EQ(at(five, 27, 26), (Pixel{0xA6, 0xA8, 0xC4, 255}));  // the plus sign's centre
  EXPECT_EQ(at(five, 24, 24).a, 0);                              // between its arms
  const Image five_light = render_tray_image({{red, green, blue, red, red}, true, TrayIconKind::Multi}, 32);
  EXPECT_EQ(at(five_light, 27, 26), (Pixel{0x60, 0x5E, 0x59, 255}));
}

TEST(TrayRender, AtSixteenTheGlyphIsElevenPixelsAndTheDotsSitAtThirteenAndAHalf) {
  const Image image = render_tray_image({{0xFF0000FF, 0xFF0000FF}, false, TrayIconKind::Multi}, 16);
  ASSERT_EQ(image.width, 16);
  // Dot diameter 4 centred at x 13.5: columns 12 to 14 fully red in the dot's middle row.
  EXPECT_EQ(at(image, 13, 5), (Pixel{255, 0, 0, 255}));
  EXPECT_EQ(at(image, 11, 5).r, 255);  // the dot's left edge, covered in part
  EXPECT_LT(at(image, 11, 5).a, 255);
  EXPECT_EQ(at(image, 5, 1).a, 0);   // the glyph starts at row 2
  EXPECT_GT(at(image, 5, 2).a, 60);
}

TEST(TrayRender, DotsKeepTheirAlpha) {
  const Image half = render_tray_image({{0x800000FF, 0x000000FF}, false, TrayIconKind::Multi}, 32);
  EXPECT_EQ(at(half, 27, 10).a, 128);
  EXPECT_EQ(at(half, 27, 21).a, 0);  // alpha 0 draws nothing
}

TEST(TrayRender, ContrastColours) {
  struct Case {
    std::uint32_t colour;
    bool light;
    std::uint32_t drawn;
  };
  const std::vector<Case> cases = {
      {0xFF49B9E9, false, 0xFF49B9E9}, {0xFFFFFFFF, false, 0xFFFFFFFF}, {0xFF49B9E9, true, 0xFF1A76A3},
      {0x8049B9E9, true, 0x801A76A3},  {0xFFC9B64F, true, 0xFFA38E1F}, {0xFFEF8D5B, true, 0xFFD86F3A},
      {0xFF9A78E8, true, 0xFF6F48C4},  {0xFFDC7BA7, true, 0xFFC45083}, {0xFF000000, true, 0xFF000000},
  };
  for (const auto& c : cases) EXPECT_EQ(contrast_color(c.colour, c.light), c.drawn) << std::hex << c.colour;

  // White is darkened step by step until it reaches 3:1 against #EEEEEE, and no further.
  const std::uint32_t white = contrast_color(0xFFFFFFFF, true);
  const double reference = 0.8549926081242338;
  const auto ratio = [reference](std::uint32_t c) { return (reference + 0.05) / (luminance(c) + 0.05); };
  EXPECT_GE(ratio(white), 3.0);
  const int grey = static_cast<int>(white & 0xFF);
  EXPECT_EQ(white, 0xFF000000u | grey | (grey << 8) | (grey << 16));
  const int lighter = static_cast<int>(std::round(255.0 * (std::round(grey * 50.0 / 255.0) + 1) / 50.0));
  EXPECT_LT(ratio(0xFF000000u | lighter | (lighter << 8) | (lighter << 16)), 3.0);
}

TEST(TrayRender, RectanglesCoverTheirPixelsInPart) {
  Image image = blank(4);
  fill_rect(image, 0.5, 0.5, 2, 1, 0x00FF0000);  // the colour's own alpha is not used
  EXPECT_EQ(at(image, 0, 0), (Pixel{0, 0, 255, 64}));   // a quarter
  EXPECT_EQ(at(image, 1, 0), (Pixel{0, 0, 255, 128}));  // a half
  EXPECT_EQ(at(image, 2, 1), (Pixel{0, 0, 255, 64}));
  EXPECT_EQ(at(image, 3, 0).a, 0);
  fill_rect(image, -2, -2, 100, 100, 0xFF00FF00);  // outside parts are skipped
  EXPECT_EQ(at(image, 3, 3), (Pixel{0, 255, 0, 255}));
}

TEST(TrayTheme, TheVariableDecidesWhenSet) {
  struct Case {
    const char* value;
    bool light;
  };
  const std::vector<Case> cases = {{"light", true}, {"LIGHT", true}, {"LiGhT", true}, {"dark", false},
                                   {"", false},     {" light", false}, {"bright", false}};
  for (const auto& c : cases) {
    ::setenv("TAVO_TRAY_THEME", c.value, 1);
    EXPECT_EQ(tray_theme_is_light(), c.light) << '"' << c.value << '"';
  }
  ::setenv("TAVO_TRAY_THEME", "\xff", 1);  // not well-formed: the desktop decides
  const bool ill_formed = tray_theme_is_light();
  ::unsetenv("TAVO_TRAY_THEME");
  EXPECT_EQ(ill_formed, tray_theme_is_light());
}

}  // namespace
}  // namespace tavo_app::surface::tray::render
