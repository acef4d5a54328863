#pragma once
// The tray icon's picture: the idle glyph, the running glyph, or with two or more timers a
// smaller running glyph beside a column of dots in the clients' colours. The glyphs come in
// white for a dark panel and black for a light one, and the dots are darkened on a light panel
// so that they stay readable. The same look and size always give the same pixels. Pure apart
// from decoding the embedded glyphs; any thread.

#include <cstdint>

#include "tavo_app/tray/tray.hpp"
#include "tavo_shell/tray.hpp"

namespace tavo_app::surface::tray::render {

// Square, 8-bit RGBA, not premultiplied, rows from the top.
using Image = tavo_shell::tray::Image;

// The picture for the look, size × size pixels (at least 8).
Image render_tray_image(const TrayIconLook& look, std::uint32_t size);

// One glyph at exactly size × size pixels: the embedded bitmap of the first side at least the
// size (16, 20, 24, 32, 64; the 64 one above that), resampled with a Lanczos3 filter when its
// side differs. A bitmap that does not decode gives a transparent glyph.
Image load_glyph(bool running, bool light, std::uint32_t size);

// The colour a dot is drawn in (packed, red in the lowest byte, alpha in the highest): as it
// is on a dark panel; on a light one the palette's darker colour of a client colour, else the
// colour darkened until its contrast with #EEEEEE reaches 3:1. The alpha is kept.
std::uint32_t contrast_color(std::uint32_t color, bool light);

// Blends the colour's red, green and blue into the rectangle, whose edges may fall inside
// pixels (those pixels are covered in part); the colour's own alpha is not used.
void fill_rect(Image& image, double x, double y, double width, double height, std::uint32_t color);

}  // namespace tavo_app::surface::tray::render
