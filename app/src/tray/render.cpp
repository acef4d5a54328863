#include "tavo_app/tray/render.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <pixman.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace tavo_app::surface::tray::embedded {
std::string_view glyph_idle_dark_16();
std::string_view glyph_idle_dark_20();
std::string_view glyph_idle_dark_24();
std::string_view glyph_idle_dark_32();
std::string_view glyph_idle_dark_64();
std::string_view glyph_idle_light_16();
std::string_view glyph_idle_light_20();
std::string_view glyph_idle_light_24();
std::string_view glyph_idle_light_32();
std::string_view glyph_idle_light_64();
std::string_view glyph_running_dark_16();
std::string_view glyph_running_dark_20();
std::string_view glyph_running_dark_24();
std::string_view glyph_running_dark_32();
std::string_view glyph_running_dark_64();
std::string_view glyph_running_light_16();
std::string_view glyph_running_light_20();
std::string_view glyph_running_light_24();
std::string_view glyph_running_light_32();
std::string_view glyph_running_light_64();
}  // namespace tavo_app::surface::tray::embedded

namespace tavo_app::surface::tray::render {

namespace {

using GlyphSet = std::array<std::string_view (*)(), 5>;
constexpr std::array<std::uint32_t, 5> kSides = {16, 20, 24, 32, 64};

const GlyphSet& glyph_set(bool running, bool light) {
  namespace e = embedded;
  static const GlyphSet idle_dark = {e::glyph_idle_dark_16, e::glyph_idle_dark_20, e::glyph_idle_dark_24,
                                     e::glyph_idle_dark_32, e::glyph_idle_dark_64};
  static const GlyphSet idle_light = {e::glyph_idle_light_16, e::glyph_idle_light_20, e::glyph_idle_light_24,
                                      e::glyph_idle_light_32, e::glyph_idle_light_64};
  static const GlyphSet running_dark = {e::glyph_running_dark_16, e::glyph_running_dark_20, e::glyph_running_dark_24,
                                        e::glyph_running_dark_32, e::glyph_running_dark_64};
  static const GlyphSet running_light = {e::glyph_running_light_16, e::glyph_running_light_20,
                                         e::glyph_running_light_24, e::glyph_running_light_32,
                                         e::glyph_running_light_64};
  if (running) return light ? running_light : running_dark;
  return light ? idle_light : idle_dark;
}

Image transparent(std::uint32_t size) {
  const int side = static_cast<int>(size);
  return Image{side, side, std::vector<std::uint8_t>(static_cast<std::size_t>(side) * side * 4, 0)};
}

// The PNG as 8-bit RGBA, or nothing when it does not decode.
std::optional<Image> decode_png(std::string_view bytes) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
  if (!loader) return std::nullopt;
  const bool written = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes.data()), bytes.size(), nullptr);
  const bool closed = gdk_pixbuf_loader_close(loader, nullptr);
  GdkPixbuf* pixbuf = written && closed ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
  std::optional<Image> image;
  if (pixbuf && gdk_pixbuf_get_bits_per_sample(pixbuf) == 8 && gdk_pixbuf_get_colorspace(pixbuf) == GDK_COLORSPACE_RGB) {
    GdkPixbuf* rgba = gdk_pixbuf_get_has_alpha(pixbuf) ? g_object_ref(pixbuf) : gdk_pixbuf_add_alpha(pixbuf, FALSE, 0, 0, 0);
    const int width = gdk_pixbuf_get_width(rgba);
    const int height = gdk_pixbuf_get_height(rgba);
    const int stride = gdk_pixbuf_get_rowstride(rgba);
    const guchar* pixels = gdk_pixbuf_read_pixels(rgba);
    Image out{width, height, {}};
    out.rgba.reserve(static_cast<std::size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y) out.rgba.insert(out.rgba.end(), pixels + y * stride, pixels + y * stride + width * 4);
    g_object_unref(rgba);
    image = std::move(out);
  }
  g_object_unref(loader);
  return image;
}

// Resamples with a Lanczos3 filter (pixman's separable convolution, the rasteriser under
// Cairo), in premultiplied form so that transparent pixels lend no colour to their neighbours.
Image resample(const Image& source, std::uint32_t size) {
  const int side = static_cast<int>(size);
  std::vector<std::uint32_t> premultiplied(static_cast<std::size_t>(source.width) * source.height);
  for (std::size_t i = 0; i < premultiplied.size(); ++i) {
    const std::uint8_t* p = &source.rgba[i * 4];
    const std::uint32_t a = p[3];
    const auto pre = [a](std::uint32_t c) { return (c * a + 127) / 255; };
    premultiplied[i] = (a << 24) | (pre(p[0]) << 16) | (pre(p[1]) << 8) | pre(p[2]);
  }
  pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8r8g8b8, source.width, source.height, premultiplied.data(),
                                                 source.width * 4);
  const double scale_x = static_cast<double>(source.width) / side;
  const double scale_y = static_cast<double>(source.height) / side;
  pixman_transform_t transform;
  pixman_transform_init_scale(&transform, pixman_double_to_fixed(scale_x), pixman_double_to_fixed(scale_y));
  pixman_image_set_transform(src, &transform);
  // Shrinking filters at the output's pixel size, enlarging at the source's.
  const auto kernels = [](double scale) {
    return scale > 1 ? std::pair{PIXMAN_KERNEL_IMPULSE, PIXMAN_KERNEL_LANCZOS3}
                     : std::pair{PIXMAN_KERNEL_LANCZOS3, PIXMAN_KERNEL_IMPULSE};
  };
  const auto [reconstruct_x, sample_x] = kernels(scale_x);
  const auto [reconstruct_y, sample_y] = kernels(scale_y);
  int count = 0;
  pixman_fixed_t* params = pixman_filter_create_separable_convolution(
      &count, pixman_double_to_fixed(std::max(scale_x, 1.0)), pixman_double_to_fixed(std::max(scale_y, 1.0)),
      reconstruct_x, reconstruct_y, sample_x, sample_y, 4, 4);
  pixman_image_set_filter(src, PIXMAN_FILTER_SEPARABLE_CONVOLUTION, params, count);
  std::free(params);

  std::vector<std::uint32_t> scaled(static_cast<std::size_t>(side) * side, 0);
  pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, side, side, scaled.data(), side * 4);
  pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst, 0, 0, 0, 0, 0, 0, side, side);
  pixman_image_unref(dst);
  pixman_image_unref(src);

  Image out = transparent(size);
  for (std::size_t i = 0; i < scaled.size(); ++i) {
    const std::uint32_t px = scaled[i];
    const std::uint32_t a = px >> 24;
    if (a == 0) continue;
    const auto un = [a](std::uint32_t c) { return static_cast<std::uint8_t>(std::min<std::uint32_t>(255, (c * 255 + a / 2) / a)); };
    out.rgba[i * 4] = un((px >> 16) & 0xFF);
    out.rgba[i * 4 + 1] = un((px >> 8) & 0xFF);
    out.rgba[i * 4 + 2] = un(px & 0xFF);
    out.rgba[i * 4 + 3] = static_cast<std::uint8_t>(a);
  }
  return out;
}

std::uint8_t channel(std::uint32_t color, int index) { return static_cast<std::uint8_t>((color >> (8 * index)) & 0xFF); }

std::uint8_t to_byte(double value) { return static_cast<std::uint8_t>(std::clamp(std::round(value), 0.0, 255.0)); }

// Blends the colour's red, green and blue into the pixel with the source alpha.
void blend(Image& image, int x, int y, std::uint32_t color, double alpha) {
  if (x < 0 || y < 0 || x >= image.width || y >= image.height) return;
  std::uint8_t* p = &image.rgba[(static_cast<std::size_t>(y) * image.width + x) * 4];
  const double d = p[3] / 255.0;
  const double result = (1 - alpha) * d + alpha;
  if (result <= 0) return;
  for (int c = 0; c < 3; ++c) p[c] = to_byte((p[c] * d * (1 - alpha) + alpha * channel(color, c)) / result);
  p[3] = to_byte(result * 255);
}

double linear(std::uint8_t c) {
  const double v = c / 255.0;
  return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

double luminance(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b);
}

void draw_disc(Image& image, double cx, double cy, double radius, std::uint32_t color) {
  static constexpr std::array<double, 4> kOffsets = {0.125, 0.375, 0.625, 0.875};
  const int x0 = std::max(0, static_cast<int>(std::floor(cx - radius)));
  const int y0 = std::max(0, static_cast<int>(std::floor(cy - radius)));
  const int x1 = static_cast<int>(std::ceil(cx + radius));
  const int y1 = static_cast<int>(std::ceil(cy + radius));
  const double color_alpha = channel(color, 3) / 255.0;
  for (int y = y0; y <= y1; ++y) {
    for (int x = x0; x <= x1; ++x) {
      if (x >= image.width || y >= image.height) continue;
      int inside = 0;
      for (double a : kOffsets) {
        for (double b : kOffsets) {
          const double px = x + a - cx;
          const double py = y + b - cy;
          if (px * px + py * py <= radius * radius) ++inside;
        }
      }
      if (inside > 0) blend(image, x, y, color, std::min(1.0, inside / 16.0) * color_alpha);
    }
  }
}

// Copies the glyph onto the transparent canvas at (0, top); what falls outside is cut off.
void place_glyph(Image& canvas, const Image& glyph, int top) {
  for (int y = 0; y < glyph.height; ++y) {
    const int row = top + y;
    if (row < 0 || row >= canvas.height) continue;
    for (int x = 0; x < glyph.width && x < canvas.width; ++x) {
      const std::uint8_t* g = &glyph.rgba[(static_cast<std::size_t>(y) * glyph.width + x) * 4];
      std::copy(g, g + 4, &canvas.rgba[(static_cast<std::size_t>(row) * canvas.width + x) * 4]);
    }
  }
}

}  // namespace

Image load_glyph(bool running, bool light, std::uint32_t size) {
  const GlyphSet& set = glyph_set(running, light);
  std::size_t index = kSides.size() - 1;
  for (std::size_t i = 0; i < kSides.size(); ++i) {
    if (kSides[i] >= size) {
      index = i;
      break;
    }
  }
  std::optional<Image> decoded = decode_png(set[index]());
  if (!decoded) return transparent(size);
  const int side = static_cast<int>(size);
  if (decoded->width == side && decoded->height == side) return std::move(*decoded);
  return resample(*decoded, size);
}

Image render_tray_image(const TrayIconLook& look, std::uint32_t size) {
  const std::uint32_t s = std::max<std::uint32_t>(size, 8);
  if (look.kind != TrayIconKind::Multi) return load_glyph(look.kind == TrayIconKind::Running, look.light, s);

  Image image = transparent(s);
  const auto glyph_side = std::max<std::uint32_t>(6, static_cast<std::uint32_t>(std::round(11.0 * s / 16.0)));
  place_glyph(image, load_glyph(true, look.light, glyph_side), static_cast<int>((s - glyph_side) / 2));

  const double side = s;
  const double diameter = side / 4;
  const double radius = diameter / 2;
  const double gap = 1.25 * side / 16;
  const double pitch = diameter + gap;
  const std::size_t n = std::min<std::size_t>(look.dot_colors.size(), 3);
  const double height = n == 0 ? 0 : n * diameter + (n - 1) * gap;
  const double top = (side - height) / 2;
  const double cx = side - radius - side / 32;
  for (std::size_t i = 0; i < n; ++i) {
    const double cy = top + i * pitch + radius;
    if (look.dot_colors.size() >= 4 && i == 2) {
      const double length = 0.9 * diameter;
      const double thickness = std::max(0.3 * diameter, 1.0);
      const std::uint32_t plus = look.light ? 0xFF595E60 : 0xFFC4A8A6;
      fill_rect(image, cx - length / 2, cy - thickness / 2, length, thickness, plus);
      fill_rect(image, cx - thickness / 2, cy - length / 2, thickness, length, plus);
      continue;
    }
    draw_disc(image, cx, cy, radius, contrast_color(look.dot_colors[i], look.light));
  }
  return image;
}

std::uint32_t contrast_color(std::uint32_t color, bool light) {
  if (!light) return color;
  const std::uint32_t rgb = color & 0x00FFFFFF;
  const std::uint32_t alpha = color & 0xFF000000;
  // Client colour -> drawn as, both packed with red in the lowest byte.
  static constexpr std::array<std::pair<std::uint32_t, std::uint32_t>, 5> kPalette = {{
      {0xC9B64F, 0xA38E1F},
      {0xEF8D5B, 0xD86F3A},
      {0x9A78E8, 0x6F48C4},
      {0xDC7BA7, 0xC45083},
      {0x49B9E9, 0x1A76A3},
  }};
  for (const auto& [client, drawn] : kPalette) {
    if (rgb == client) return alpha | drawn;
  }
  constexpr double kReference = 0.8549926081242338;  // #EEEEEE
  for (int n = 50; n >= 0; --n) {
    const auto scaled = [n](std::uint8_t c) { return to_byte(c * n / 50.0); };
    const std::uint8_t r = scaled(channel(color, 0));
    const std::uint8_t g = scaled(channel(color, 1));
    const std::uint8_t b = scaled(channel(color, 2));
    const double l = luminance(r, g, b);
    const double ratio = (std::max(l, kReference) + 0.05) / (std::min(l, kReference) + 0.05);
    if (ratio >= 3.0 || n == 0) {
      return alpha | r | (static_cast<std::uint32_t>(g) << 8) | (static_cast<std::uint32_t>(b) << 16);
    }
  }
  return alpha;
}

void fill_rect(Image& image, double x, double y, double width, double height, std::uint32_t color) {
  const int row0 = std::max(0, static_cast<int>(std::floor(y)));
  const int row1 = static_cast<int>(std::ceil(y + height));
  const int col0 = std::max(0, static_cast<int>(std::floor(x)));
  const int col1 = static_cast<int>(std::ceil(x + width));
  for (int j = row0; j < row1; ++j) {
    for (int i = col0; i < col1; ++i) {
      if (i >= image.width || j >= image.height) continue;
      const double cover_x = std::max(0.0, std::min<double>(i + 1, x + width) - std::max<double>(x, i));
      const double cover_y = std::max(0.0, std::min<double>(j + 1, y + height) - std::max<double>(y, j));
      const double coverage = cover_x * cover_y;
      if (coverage > 0) blend(image, i, j, color, std::min(1.0, coverage));
    }
  }
}

}  // namespace tavo_app::surface::tray::render
