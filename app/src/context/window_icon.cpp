#include "tavo_app/context/window_icon.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <memory>

namespace tavo_app::context {

namespace embedded {
std::string_view application_icon_png();
}

int icon_dimension(int reported) { return reported < 1 ? 32 : reported; }

std::string_view application_icon_resource() { return embedded::application_icon_png(); }

tavo_core::Result<tavo_shell::RgbaImage, std::string> load_icon(std::string_view encoded, int size) {
  const int side = icon_dimension(size);
  std::unique_ptr<GdkPixbufLoader, decltype(&g_object_unref)> loader(gdk_pixbuf_loader_new(), g_object_unref);
  gdk_pixbuf_loader_set_size(loader.get(), side, side);
  GError* error = nullptr;
  const bool written = gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<const guchar*>(encoded.data()),
                                               encoded.size(), &error);
  // Closing also reports a stream that ended early; it must run even after a failed write.
  const bool closed = gdk_pixbuf_loader_close(loader.get(), written ? &error : nullptr);
  if (!written || !closed) {
    std::string text = error ? error->message : "the image does not decode";
    if (error) g_error_free(error);
    return tavo_core::err(std::move(text));
  }
  GdkPixbuf* decoded = gdk_pixbuf_loader_get_pixbuf(loader.get());  // owned by the loader
  if (!decoded) return tavo_core::err(std::string("the image does not decode"));
  std::unique_ptr<GdkPixbuf, decltype(&g_object_unref)> rgba(gdk_pixbuf_add_alpha(decoded, FALSE, 0, 0, 0),
                                                              g_object_unref);
  if (!rgba || gdk_pixbuf_get_bits_per_sample(rgba.get()) != 8) return tavo_core::err(std::string("no 8-bit RGBA form"));

  tavo_shell::RgbaImage image;
  image.width = gdk_pixbuf_get_width(rgba.get());
  image.height = gdk_pixbuf_get_height(rgba.get());
  const int stride = gdk_pixbuf_get_rowstride(rgba.get());
  const guchar* pixels = gdk_pixbuf_read_pixels(rgba.get());
  const auto row = static_cast<std::size_t>(image.width) * 4;
  image.pixels.reserve(row * static_cast<std::size_t>(image.height));
  for (int y = 0; y < image.height; ++y) {
    const guchar* start = pixels + static_cast<std::ptrdiff_t>(y) * stride;
    image.pixels.insert(image.pixels.end(), start, start + row);
  }
  return image;
}

}  // namespace tavo_app::context
