#include "tavo_app/context/window_icon.hpp"

#include <gtest/gtest.h>

#include "tavo_app/context/app_context.hpp"

namespace tavo_app::context {
namespace {

// The pixel at (x, y) as 0xRRGGBBAA.
std::uint32_t pixel(const tavo_shell::RgbaImage& image, int x, int y) {
  const auto* p = &image.pixels[(static_cast<std::size_t>(y) * image.width + x) * 4];
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

TEST(WindowIcon, TheContextCarriesTheApplicationIconAtTheSystemIconSize) {
  auto context = generate_context(nullptr);
  ASSERT_TRUE(context) << context.error();
  ASSERT_TRUE(context->default_window_icon);
  const auto& icon = *context->default_window_icon;
  EXPECT_EQ(icon.width, kSystemIconSize);
  EXPECT_EQ(icon.height, kSystemIconSize);
  ASSERT_EQ(icon.pixels.size(), static_cast<std::size_t>(kSystemIconSize * kSystemIconSize * 4));
  // Transparent corners outside the rounded square, the night surface inside it.
  EXPECT_EQ(pixel(icon, 0, 0) & 0xff, 0u);
  EXPECT_EQ(pixel(icon, kSystemIconSize / 2, 4), 0x0f1330ffu);
}

TEST(WindowIcon, AnyEncodedSizeIsScaledToTheAskedOne) {
  auto icon = load_icon(application_icon_resource(), 16);
  ASSERT_TRUE(icon) << icon.error();
  EXPECT_EQ(icon->width, 16);
  EXPECT_EQ(icon->height, 16);
  EXPECT_EQ(icon->pixels.size(), 16u * 16u * 4u);
}

TEST(WindowIcon, ADimensionBelowOneCountsAs32) {
  const struct {
    int reported;
    int used;
  } cases[] = {{0, 32}, {-4, 32}, {1, 1}, {48, 48}};
  for (const auto& c : cases) EXPECT_EQ(icon_dimension(c.reported), c.used) << c.reported;
  auto icon = load_icon(application_icon_resource(), 0);
  ASSERT_TRUE(icon) << icon.error();
  EXPECT_EQ(icon->width, 32);
}

TEST(WindowIcon, BytesThatAreNoImageFailWithAText) {
  const std::string_view png = application_icon_resource();
  // A PNG signature whose header chunk is garbage.
  const std::string cases[] = {"", "not an image", std::string(png.substr(0, 8)) + std::string(64, '\x7f')};
  for (const auto& bytes : cases) {
    auto icon = load_icon(bytes, 48);
    ASSERT_FALSE(icon) << bytes.size();
    EXPECT_FALSE(icon.error().empty());
  }
}

}  // namespace
}  // namespace tavo_app::context
