#include "loaded_font.hpp"

#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H
#include FT_TRUETYPE_IDS_H
#include <cairo-ft.h>

#include <cmath>

namespace tavo_reports::text {
namespace {

// What the PDF writer's font face keeps alive: the FreeType library and face and the bytes
// under them. Cairo may hold the face in its caches after the render, so these go only when
// cairo lets the face go.
struct FaceHolder {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  std::shared_ptr<const std::string> bytes;
  ~FaceHolder() {
    if (face) FT_Done_Face(face);
    if (library) FT_Done_FreeType(library);
  }
};

const cairo_user_data_key_t kHolderKey{};

void release_holder(void* holder) { delete static_cast<FaceHolder*>(holder); }

// The descender OpenType layout uses: the typographic one when the OS/2 table asks for it,
// else hhea's, else the typographic one, else the Windows descent.
float descender(FT_Face face) {
  const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  const auto* hhea = static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA));
  FT_ULong os2_length = 0;
  const bool long_os2 = FT_Load_Sfnt_Table(face, TTAG_OS2, 0, nullptr, &os2_length) == 0 && os2_length >= 64;
  if (os2 && os2->version != 0xFFFF && os2->version >= 4 && long_os2 && (os2->fsSelection & (1u << 7)) != 0) {
    return static_cast<float>(os2->sTypoDescender);
  }
  if (hhea && hhea->Descender != 0) return static_cast<float>(hhea->Descender);
  if (os2 && os2->version != 0xFFFF) {
    if (os2->sTypoDescender != 0) return static_cast<float>(os2->sTypoDescender);
    return -static_cast<float>(os2->usWinDescent);
  }
  return static_cast<float>(face->descender);
}

}  // namespace

std::shared_ptr<LoadedFont> LoadedFont::create(std::shared_ptr<const std::string> bytes, std::uint32_t face_index) {
  if (!bytes || bytes->empty()) return nullptr;
  auto holder = std::make_unique<FaceHolder>();
  holder->bytes = bytes;
  if (FT_Init_FreeType(&holder->library) != 0) return nullptr;
  if (FT_New_Memory_Face(holder->library, reinterpret_cast<const FT_Byte*>(bytes->data()),
                         static_cast<FT_Long>(bytes->size()), static_cast<FT_Long>(face_index), &holder->face) != 0) {
    holder->face = nullptr;
    return nullptr;
  }
  FT_Face face = holder->face;
  if (!FT_IS_SFNT(face) || face->units_per_EM == 0) return nullptr;

  std::shared_ptr<LoadedFont> font(new LoadedFont());
  font->face_ = face;
  font->units_per_em_ = static_cast<float>(face->units_per_EM);
  font->descent_ratio_ = std::fabs(descender(face)) / font->units_per_em_;
  for (int i = 0; i < face->num_charmaps; ++i) {
    FT_CharMap map = face->charmaps[i];
    const bool unicode_map =
        map->platform_id == TT_PLATFORM_APPLE_UNICODE ||
        (map->platform_id == TT_PLATFORM_MICROSOFT && map->encoding_id == TT_MS_ID_UNICODE_CS) ||
        (map->platform_id == TT_PLATFORM_MICROSOFT && map->encoding_id == TT_MS_ID_UCS_4 &&
         (FT_Get_CMap_Format(map) == 12 || FT_Get_CMap_Format(map) == 13));
    if (unicode_map) font->unicode_maps_.push_back(map);
  }

  hb_blob_t* blob = hb_blob_create(bytes->data(), static_cast<unsigned>(bytes->size()), HB_MEMORY_MODE_READONLY,
                                   nullptr, nullptr);
  hb_face_t* shaping_face = hb_face_create(blob, face_index);
  hb_blob_destroy(blob);
  font->shaper_ = hb_font_create(shaping_face);
  hb_face_destroy(shaping_face);
  // Positions in font units; the layout divides by units per em.
  hb_font_set_scale(font->shaper_, face->units_per_EM, face->units_per_EM);

  font->writer_font_ = cairo_ft_font_face_create_for_ft_face(face, 0);
  if (cairo_font_face_status(font->writer_font_) != CAIRO_STATUS_SUCCESS) return nullptr;
  if (cairo_font_face_set_user_data(font->writer_font_, &kHolderKey, holder.get(), release_holder) !=
      CAIRO_STATUS_SUCCESS) {
    return nullptr;
  }
  holder.release();  // now cairo's
  return font;
}

LoadedFont::~LoadedFont() {
  if (shaper_) hb_font_destroy(shaper_);
  if (writer_font_) cairo_font_face_destroy(writer_font_);
}

}  // namespace tavo_reports::text
