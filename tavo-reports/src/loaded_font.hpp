#pragma once
// The inside of a LoadedFont, for the text layout and the PDF writer of this library only.

#include <ft2build.h>
#include FT_FREETYPE_H
#include <cairo.h>
#include <hb.h>

#include <memory>
#include <string>
#include <vector>

#include "tavo_reports/text.hpp"

namespace tavo_reports::text {

class LoadedFont {
 public:
  ~LoadedFont();
  LoadedFont(const LoadedFont&) = delete;
  LoadedFont& operator=(const LoadedFont&) = delete;

  static std::shared_ptr<LoadedFont> create(std::shared_ptr<const std::string> bytes, std::uint32_t face_index);

  FT_Face face() const { return face_; }
  hb_font_t* shaper() const { return shaper_; }
  cairo_font_face_t* writer_font() const { return writer_font_; }
  float units_per_em() const { return units_per_em_; }
  float descent_ratio() const { return descent_ratio_; }
  // The Unicode character maps, in the font's order: platform 0; platform 3 with encoding 1,
  // or with encoding 10 in format 12 or 13.
  const std::vector<FT_CharMap>& unicode_maps() const { return unicode_maps_; }

 private:
  LoadedFont() = default;
  FT_Face face_ = nullptr;  // owned by the writer font's holder, which outlives every use
  hb_font_t* shaper_ = nullptr;
  cairo_font_face_t* writer_font_ = nullptr;
  float units_per_em_ = 0;
  float descent_ratio_ = 0;
  std::vector<FT_CharMap> unicode_maps_;
};

}  // namespace tavo_reports::text
