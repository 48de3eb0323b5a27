// Text for the Cairo backend: FreeType faces from the embedded font bytes, measured and
// drawn with the style's alignment and rotation.

#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>

#include "framework/graphics/cairo/IGraphicsCairo.h"

namespace {

// One FreeType library for the process. Cairo keeps recently used fonts alive after the
// last editor closes, so the library is never released.
FT_Library FreeType() {
  // The lambda runs once, on first use. A failed init is kept as null, so later font loads fail as
  // well.
  static FT_Library library = [] {
    FT_Library lib = nullptr;
    if (FT_Init_FreeType(&lib) != 0) lib = nullptr;
    return lib;
  }();
  return library;
}

// Cairo identifies user data by the address of its key, not by the contents.
const cairo_user_data_key_t kFaceKey = {};

void DoneFace(void* face) { FT_Done_Face(static_cast<FT_Face>(face)); }

}  // namespace

// FreeType reads the bytes in place, so data must outlive the face, which Cairo may keep even
// after mFonts has dropped it.
bool IGraphicsCairo::LoadAPIFont(const char* fontID, const unsigned char* data, size_t size) {
  FT_Library lib = FreeType();
  if (!lib || !data || size == 0) return false;
  FT_Face face = nullptr;
  if (FT_New_Memory_Face(lib, data, static_cast<FT_Long>(size), 0, &face) != 0) return false;
  cairo_font_face_t* cf = cairo_ft_font_face_create_for_ft_face(face, 0);
  // Ties the FT_Face to the Cairo face: DoneFace runs once the last reference is gone. If that
  // fails, nothing else will release it, hence the FT_Done_Face below.
  if (cairo_font_face_status(cf) != CAIRO_STATUS_SUCCESS ||
      cairo_font_face_set_user_data(cf, &kFaceKey, face, DoneFace) != CAIRO_STATUS_SUCCESS) {
    cairo_font_face_destroy(cf);
    FT_Done_Face(face);
    return false;
  }
  auto it = mFonts.find(fontID);
  // Loading an ID again replaces its face, so the map's reference to the old one is dropped.
  if (it != mFonts.end()) cairo_font_face_destroy(it->second);
  mFonts[fontID] = cf;
  return true;
}

void IGraphicsCairo::SelectFont(cairo_t* cr, const IText& text) const {
  auto it = mFonts.find(ResolveFontID(text.mFont));
  if (it != mFonts.end())
    cairo_set_font_face(cr, it->second);
  else
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  // A size of zero would give a font matrix that cannot be inverted.
  cairo_set_font_size(cr, std::max(0.01f, text.mSize));
  cairo_set_font_options(cr, mFontOptions);
}

// Measures on mMeasure, so the drawing contexts stay untouched. Height comes from the font's
// ascent and descent, not the string, so the baseline does not shift with the letters. Middle in a
// rectangle from 0 to 40 with ascent 12 and descent 4: h is 16, top 12, baseline 24.
void IGraphicsCairo::Place(const IText& text, const char* str, const IRECT& r, double& x,
                           double& baseline, double& w, double& top, double& h) const {
  SelectFont(mMeasure, text);
  cairo_text_extents_t te;
  cairo_text_extents(mMeasure, str, &te);
  cairo_font_extents_t fe;
  cairo_font_extents(mMeasure, &fe);
  w = te.x_advance;
  h = fe.ascent + fe.descent;
  switch (text.mAlign) {
    case EAlign::Near: x = r.L; break;
    case EAlign::Center: x = r.MW() - 0.5 * w; break;
    case EAlign::Far: x = r.R - w; break;
  }
  switch (text.mVAlign) {
    case EVAlign::Top: top = r.T; break;
    case EVAlign::Middle: top = r.MH() - 0.5 * h; break;
    case EVAlign::Bottom: top = r.B - h; break;
  }
  baseline = top + fe.ascent;
}

// bounds goes in as the rectangle to align in and comes out as the text's box, without regard to
// mAngle.
float IGraphicsCairo::DoMeasureText(const IText& text, const char* str, IRECT& bounds) const {
  double x, baseline, w, top, h;
  Place(text, str, bounds, x, baseline, w, top, h);
  bounds = IRECT(static_cast<float>(x), static_cast<float>(top), static_cast<float>(x + w),
                 static_cast<float>(top + h));
  return static_cast<float>(w);
}

void IGraphicsCairo::DoDrawText(const IText& text, const char* str, const IRECT& bounds,
                                const IBlend* blend) {
  double x, baseline, w, top, h;
  Place(text, str, bounds, x, baseline, w, top, h);
  cairo_t* cr = Cr();
  // cairo_save does not cover the path, so it is copied here and appended after the restore, under
  // the same transform.
  cairo_path_t* path = cairo_copy_path(cr);
  cairo_save(cr);
  if (text.mAngle != 0.f) {
    const double cx = bounds.MW(), cy = bounds.MH();
    cairo_translate(cr, cx, cy);
    cairo_rotate(cr, text.mAngle * 3.14159265358979323846 / 180.0);
    cairo_translate(cr, -cx, -cy);
  }
  SelectFont(cr, text);
  SetSource(IPattern(text.mFGColor), blend);
  cairo_new_path(cr);
  cairo_move_to(cr, x, baseline);
  cairo_show_text(cr, str);
  cairo_restore(cr);
  cairo_new_path(cr);
  if (path->status == CAIRO_STATUS_SUCCESS) cairo_append_path(cr, path);
  cairo_path_destroy(path);
}
