// Draws the tray icon's glyphs as the PNG files the program embeds (app/resources/tray/):
// idle and running, white for a dark panel and black for a light one, at 16, 20, 24, 32 and
// 64 pixels. Each is a thick ring around a round opening with a small circle at the upper
// right of the opening, set into the ring's inner edge behind a thin transparent gap: an
// outline in the idle glyph, filled in the running one.
//
//   tavo_draw_tray_glyphs <folder>

#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace {

void draw(cairo_t* cr, double side, bool running, double shade) {
  const double unit = side / 64.0;
  const double centre = side / 2.0;
  const double outer = 28.0 * unit;
  const double inner = 18.0 * unit;
  const double dot = 6.5 * unit;
  const double gap = 2.0 * unit;
  // The small circle sits on the ring's inner edge, up and to the right.
  const double angle = -M_PI / 4.0;
  const double dx = centre + inner * std::cos(angle);
  const double dy = centre + inner * std::sin(angle);

  cairo_set_source_rgba(cr, shade, shade, shade, 1.0);
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
  cairo_arc(cr, centre, centre, outer, 0, 2 * M_PI);
  cairo_new_sub_path(cr);
  cairo_arc(cr, centre, centre, inner, 0, 2 * M_PI);
  cairo_fill(cr);

  // The gap around the small circle.
  cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
  cairo_arc(cr, dx, dy, dot + gap, 0, 2 * M_PI);
  cairo_fill(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);

  cairo_set_source_rgba(cr, shade, shade, shade, 1.0);
  if (running) {
    cairo_arc(cr, dx, dy, dot, 0, 2 * M_PI);
    cairo_fill(cr);
  } else {
    const double line = std::max(1.0, 2.0 * unit);
    cairo_set_line_width(cr, line);
    cairo_arc(cr, dx, dy, dot - line / 2.0, 0, 2 * M_PI);
    cairo_stroke(cr);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  for (const bool running : {false, true}) {
    for (const bool light : {false, true}) {
      for (const int side : {16, 20, 24, 32, 64}) {
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, side, side);
        cairo_t* cr = cairo_create(surface);
        draw(cr, side, running, light ? 0.0 : 1.0);
        cairo_destroy(cr);
        const std::string path = folder + "/" + (running ? "running" : "idle") + "-" + (light ? "light" : "dark") +
                                 "-" + std::to_string(side) + ".png";
        const cairo_status_t written = cairo_surface_write_to_png(surface, path.c_str());
        cairo_surface_destroy(surface);
        if (written != CAIRO_STATUS_SUCCESS) {
          std::fprintf(stderr, "%s: %s\n", path.c_str(), cairo_status_to_string(written));
          return 1;
        }
      }
    }
  }
  return 0;
}
