/*
 * Draws the editor with Cairo into image surfaces in memory. A stack of targets holds one context
 * each: the bottom one belongs to the backing image, and PushDrawTarget and PopDrawTarget add and
 * remove those of layer bitmaps. A frame runs between BeginClippedDraw and EndClippedDraw, which
 * work on the bottom target, while paths, fills and images go to the context Cr() hands out. Fills
 * and strokes get colour, opacity and operator from SetSource; bitmaps pass through PaintSurface,
 * shrunken pictures from halved copies. Code that writes pixels directly brackets its work with
 * OpenPixelTarget and PixelTargetWritten.
 */
#include "framework/graphics/cairo/IGraphicsCairo.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;

// Degrees with 0 at 12 o'clock, clockwise, to Cairo's radians (0 at 3 o'clock; y down).
double ToCairoAngle(float degrees) { return (degrees - 90.0) * kPi / 180.0; }

// Only the method is chosen here. The blend's weight goes into the colours' alpha in SetSource and
// into the paint alpha in PaintSurface.
cairo_operator_t ToOperator(const IBlend* blend) {
  if (!blend) return CAIRO_OPERATOR_OVER;
  switch (blend->mMethod) {
    case EBlend::SrcAtop: return CAIRO_OPERATOR_ATOP;
    case EBlend::DstOut: return CAIRO_OPERATOR_DEST_OUT;
    case EBlend::SrcOver: break;
  }
  return CAIRO_OPERATOR_OVER;
}

cairo_extend_t ToExtend(EPatternExtend e) {
  switch (e) {
    case EPatternExtend::None: return CAIRO_EXTEND_NONE;
    case EPatternExtend::Repeat: return CAIRO_EXTEND_REPEAT;
    case EPatternExtend::Reflect: return CAIRO_EXTEND_REFLECT;
    case EPatternExtend::Pad: break;
  }
  return CAIRO_EXTEND_PAD;
}

// Unused arguments default to 0, which is finite, so one to four values can be tested in a call.
bool Finite(double a, double b = 0.0, double c = 0.0, double d = 0.0) {
  return std::isfinite(a) && std::isfinite(b) && std::isfinite(c) && std::isfinite(d);
}

double Channel(int c) { return std::clamp(c, 0, 255) / 255.0; }

// Keeps the current path across calls that would consume it.
class SavedPath {
 public:
  // The copy is in user coordinates and is appended under whatever matrix is in force at
  // destruction. The matrix must therefore be the same at both ends, so a user of this class that
  // changes it must restore it before the scope closes.
  explicit SavedPath(cairo_t* cr) : mCr(cr), mPath(cairo_copy_path(cr)) {}
  // Clearing first drops what the calls in between left behind, which the append would otherwise
  // extend. If the copy failed the context ends with no path, but the path object still has to be
  // destroyed.
  ~SavedPath() {
    cairo_new_path(mCr);
    if (mPath->status == CAIRO_STATUS_SUCCESS) cairo_append_path(mCr, mPath);
    cairo_path_destroy(mPath);
  }
  SavedPath(const SavedPath&) = delete;
  SavedPath& operator=(const SavedPath&) = delete;

 private:
  cairo_t* mCr;
  cairo_path_t* mPath;
};

}  // namespace

// Takes over the caller's reference to the surface, which the destructor releases. The size comes
// from the surface itself, so it is in pixels, not layout units.
CairoBitmap::CairoBitmap(cairo_surface_t* surface, float scale, bool fixedPixels)
    : APIBitmap(cairo_image_surface_get_width(surface), cairo_image_surface_get_height(surface),
                scale),
      mSurface(surface),
      mFixedPixels(fixedPixels) {}

CairoBitmap::~CairoBitmap() {
  for (cairo_surface_t* h : mHalved) cairo_surface_destroy(h);
  cairo_surface_destroy(mSurface);
}

namespace {

// Cairo's good filter averages over the whole shrink: a five-fold shrink reads some 36
// source pixels for each pixel drawn, the bulk of an editor rebuild. Halved copies made once
// take factors of two off first. Each halving adds a blur of two source pixels to the
// filter's own, which is slight while the filter still spans more than about three of them:
// a first halving while the rest stays at least kFirstMipShrink, each further one while it
// stays at least kMipShrink. The picture moves by a level or so, a few more on hard edges.
constexpr double kFirstMipShrink = 1.6;
constexpr double kMipShrink = 1.9;

// Each pixel the rounded mean of a 2 x 2 block (premultiplied, so the mean stays valid).
cairo_surface_t* Halve(cairo_surface_t* src) {
  // Pending drawing has to reach memory before the pixels are read directly.
  cairo_surface_flush(src);
  // An odd last column or row is dropped: a width of 5 gives 2, made from columns 0 to 3. A side
  // of one pixel gives 0, so no copy is made.
  const int w = cairo_image_surface_get_width(src) / 2;
  const int h = cairo_image_surface_get_height(src) / 2;
  if (w < 1 || h < 1) return nullptr;
  cairo_surface_t* dst = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  if (cairo_surface_status(dst) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(dst);
    return nullptr;
  }
  const unsigned char* s = cairo_image_surface_get_data(src);
  const int ss = cairo_image_surface_get_stride(src);
  unsigned char* d = cairo_image_surface_get_data(dst);
  const int ds = cairo_image_surface_get_stride(dst);
  for (int y = 0; y < h; ++y) {
    const unsigned char* a = s + static_cast<long>(2 * y) * ss;
    const unsigned char* b = a + ss;
    unsigned char* o = d + static_cast<long>(y) * ds;
    // Runs over bytes, not pixels: (x / 4) * 8 is the left pixel of the block and x % 4 the
    // channel. For x = 6, i is 10, so bytes 10 and 14 of both rows are averaged, the third channel
    // of source pixels 2 and 3. Adding 2 before the division rounds to nearest.
    for (int x = 0; x < w * 4; ++x) {
      const int i = (x / 4) * 8 + x % 4;
      o[x] = static_cast<unsigned char>((a[i] + a[i + 4] + b[i] + b[i + 4] + 2) / 4);
    }
  }
  // Tells Cairo that the pixels were written behind its back, so it does not use stale cached
  // content.
  cairo_surface_mark_dirty(dst);
  return dst;
}

}  // namespace

// Picks the surface to draw from when the picture is reduced by this factor. The result stays
// owned by the bitmap and may be smaller than W() x H(), so the caller must scale from the
// surface's own size, as PaintSurface does.
cairo_surface_t* CairoBitmap::SurfaceFor(double shrink) {
  cairo_surface_t* s = mSurface;
  // A layer's pixels change after it is drawn; only a loaded picture may keep copies.
  if (!mFixedPixels) return s;
  // A shrink of 5 takes one halving (2.5 is at least 1.6) and stops, since 1.25 is below 1.9; the
  // filter does the remaining 2.5. A shrink of 8 takes two and leaves 2, and a shrink of 3 takes
  // none, since 1.5 is below 1.6.
  for (size_t level = 0; shrink / 2.0 >= (level == 0 ? kFirstMipShrink : kMipShrink);
       ++level, shrink /= 2.0) {
    // Copies are made on first need, each from the level before it, so level is at most the number
    // already kept. When a halving fails, the loop ends with the smallest copy that exists.
    if (level == mHalved.size()) {
      cairo_surface_t* h = Halve(s);
      if (!h) break;
      mHalved.push_back(h);
    }
    s = mHalved[level];
  }
  return s;
}

IGraphicsCairo::IGraphicsCairo(IPluginBase& plugin, int w, int h, int fps, float scale)
    : IGraphics(plugin, w, h, fps, scale) {
  // Text can be measured on this tiny surface at any time, whatever the draw targets hold. The
  // context keeps its own reference, so the local one is dropped at once.
  cairo_surface_t* one = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
  mMeasure = cairo_create(one);
  cairo_surface_destroy(one);
  mFontOptions = cairo_font_options_create();
  // Unhinted metrics: a string measures the same at every draw scale, so the layout holds.
  cairo_font_options_set_hint_metrics(mFontOptions, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(mFontOptions, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_antialias(mFontOptions, CAIRO_ANTIALIAS_GRAY);
  // A backing image from the start, so drawing before the first frame has a target.
  EnsureBacking();
}

IGraphicsCairo::~IGraphicsCairo() {
  // Controls may hold layers; they go with the controls, before the targets.
  RemoveAllControls();
  // Covers layer contexts that were pushed and not popped as well as the backing one.
  for (Target& t : mTargets) cairo_destroy(t.cr);
  mTargets.clear();
  if (mBacking) cairo_surface_destroy(mBacking);
  cairo_destroy(mMeasure);
  for (auto& f : mFonts) cairo_font_face_destroy(f.second);
  cairo_font_options_destroy(mFontOptions);
}

// ---- backing image ---------------------------------------------------------------------

void IGraphicsCairo::OnBackingResized(int wPx, int hPx) {
  // Only the backing context is replaced; open layers keep drawing into their own.
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, wPx, hPx);
  cairo_t* cr = cairo_create(surface);
  const double ps = GetPixelScale();
  // Drawing code works in layout units: at a pixel scale of 2, x = 10 lands on pixel 20.
  cairo_scale(cr, ps, ps);
  // The stack is empty only before the first backing exists. Later the front entry is replaced in
  // place, so layers above it keep their positions, and its save depth starts again at 0 because a
  // new context has no saved states.
  if (mTargets.empty()) {
    mTargets.push_back({cr, 0});
  } else {
    cairo_destroy(mTargets.front().cr);
    mTargets.front() = {cr, 0};
  }
  if (mBacking) cairo_surface_destroy(mBacking);
  mBacking = surface;
}

void IGraphicsCairo::BeginClippedDraw(const IRECT& r) {
  // A context that failed anyway (out of memory, say) is replaced, so one bad frame does
  // not blank the editor for good.
  if (cairo_status(mTargets.front().cr) != CAIRO_STATUS_SUCCESS) {
    cairo_destroy(mTargets.front().cr);
    mTargets.front() = {cairo_create(mBacking), 0};
  }
  cairo_t* cr = mTargets.front().cr;
  // This save is not counted in saveDepth, so a surplus PathTransformRestore while drawing cannot
  // undo the frame's clip. EndClippedDraw takes it back.
  cairo_save(cr);
  // Starting from identity discards any transform left on the context, so r is always read in
  // plain layout units.
  cairo_identity_matrix(cr);
  const double ps = GetPixelScale();
  cairo_scale(cr, ps, ps);
  cairo_new_path(cr);
  cairo_rectangle(cr, r.L, r.T, r.W(), r.H());
  cairo_clip(cr);
  // Clears to transparent within the clip only, so the rest of the backing keeps its earlier
  // picture.
  cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
  cairo_paint(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
}

void IGraphicsCairo::EndClippedDraw() {
  cairo_t* cr = mTargets.front().cr;
  // Cairo's save and restore do not cover the path, so a leftover one would otherwise survive into
  // the next frame.
  cairo_new_path(cr);
  cairo_restore(cr);
  cairo_surface_flush(mBacking);
}

// Takes pixel coordinates of the backing image, not layout units, and returns a straight colour.
// Anything outside the image reads as transparent.
IColor IGraphicsCairo::GetPixel(int x, int y) const {
  if (!mBacking || x < 0 || y < 0 || x >= cairo_image_surface_get_width(mBacking) ||
      y >= cairo_image_surface_get_height(mBacking))
    return COLOR_TRANSPARENT;
  cairo_surface_flush(mBacking);
  const unsigned char* row =
      cairo_image_surface_get_data(mBacking) + y * cairo_image_surface_get_stride(mBacking);
  const uint32_t p = reinterpret_cast<const uint32_t*>(row)[x];
  const int a = static_cast<int>(p >> 24);
  if (a == 0) return COLOR_TRANSPARENT;
  // Undoes the premultiplication, rounded: a stored 64 at alpha 128 gives (16320 + 64) / 128 =
  // 128. The test for alpha 0 above keeps this from dividing by zero.
  auto un = [a](uint32_t c) { return static_cast<int>((c * 255 + a / 2) / a); };
  return IColor(a, un((p >> 16) & 0xff), un((p >> 8) & 0xff), un(p & 0xff));
}

bool IGraphicsCairo::WritePNG(const char* path) const {
  if (!mBacking || !path) return false;
  cairo_surface_flush(mBacking);
  return cairo_surface_write_to_png(mBacking, path) == CAIRO_STATUS_SUCCESS;
}

// Hands out the backing's own memory, not a copy. The pointer is good only until OnBackingResized
// replaces the surface, and later drawing shows through it.
IPixelImage IGraphicsCairo::GetPixelImage() const {
  if (!mBacking) return {};
  cairo_surface_flush(mBacking);
  return {cairo_image_surface_get_data(mBacking), cairo_image_surface_get_width(mBacking),
          cairo_image_surface_get_height(mBacking), cairo_image_surface_get_stride(mBacking)};
}

// ---- paths -------------------------------------------------------------------------------

void IGraphicsCairo::PathClear() { cairo_new_path(Cr()); }
void IGraphicsCairo::PathClose() { cairo_close_path(Cr()); }
void IGraphicsCairo::PathMoveTo(float x, float y) { cairo_move_to(Cr(), x, y); }
void IGraphicsCairo::PathLineTo(float x, float y) { cairo_line_to(Cr(), x, y); }

// The order of the angles sets the direction: 0 to 90 runs clockwise from 12 to 3 o'clock, 90 to 0
// runs back the same way. cairo_arc alone would add full turns to a smaller end angle and go the
// long way round. The negated test on r also rejects NaN.
void IGraphicsCairo::PathArc(float cx, float cy, float r, float a1, float a2) {
  if (!(r > 0.f) || !Finite(cx, cy, r) || !Finite(a1, a2)) return;
  if (a2 >= a1)
    cairo_arc(Cr(), cx, cy, r, ToCairoAngle(a1), ToCairoAngle(a2));
  else
    cairo_arc_negative(Cr(), cx, cy, r, ToCairoAngle(a1), ToCairoAngle(a2));
}

void IGraphicsCairo::PathCubicBezierTo(float c1x, float c1y, float c2x, float c2y, float x2,
                                       float y2) {
  cairo_curve_to(Cr(), c1x, c1y, c2x, c2y, x2, y2);
}

void IGraphicsCairo::PathTransformSave() {
  cairo_save(Cr());
  // The depth is kept per target, so a restore inside a layer cannot use up a save made on the
  // target below.
  ++mTargets.back().saveDepth;
}

void IGraphicsCairo::PathTransformRestore() {
  // An unmatched restore would put the context into a permanent error state.
  if (mTargets.back().saveDepth <= 0) return;
  cairo_restore(Cr());
  --mTargets.back().saveDepth;
}

// Cairo puts a context into a permanent error state on a transform that is not finite or
// cannot be inverted, so such calls are ignored.
void IGraphicsCairo::PathTransformTranslate(float x, float y) {
  if (Finite(x, y)) cairo_translate(Cr(), x, y);
}
void IGraphicsCairo::PathTransformRotate(float degrees) {
  if (Finite(degrees)) cairo_rotate(Cr(), degrees * kPi / 180.0);
}
void IGraphicsCairo::PathTransformScale(float x, float y) {
  // A zero factor would flatten the plane and make the matrix singular.
  if (Finite(x, y) && x != 0.f && y != 0.f) cairo_scale(Cr(), x, y);
}

// Narrows the clip in force and never widens it; a PathTransformRestore to an earlier save brings
// the wider one back. An inverted rectangle becomes zero-sized, so nothing is painted afterwards.
void IGraphicsCairo::PathClipRegion(const IRECT& r) {
  if (!Finite(r.L, r.T, r.R, r.B)) return;
  cairo_t* cr = Cr();
  SavedPath keep(cr);
  cairo_new_path(cr);
  cairo_rectangle(cr, r.L, r.T, std::max(0.f, r.W()), std::max(0.f, r.H()));
  cairo_clip(cr);
}

// ---- fill and stroke ------------------------------------------------------------------------

void IGraphicsCairo::SetSource(const IPattern& pattern, const IBlend* blend) {
  cairo_t* cr = Cr();
  const double w = BlendWeight(blend);
  // The operator stays set on the context after this call, so PathFill and PathStroke put it back
  // to over when they are done.
  cairo_set_operator(cr, ToOperator(blend));
  if (pattern.mType == EPatternType::Solid) {
    const IColor c = pattern.GetSolidColor();
    cairo_set_source_rgba(cr, Channel(c.R), Channel(c.G), Channel(c.B), Channel(c.A) * w);
    return;
  }
  cairo_pattern_t* p =
      pattern.mType == EPatternType::Linear
          ? cairo_pattern_create_linear(pattern.x1, pattern.y1, pattern.x2, pattern.y2)
          : cairo_pattern_create_radial(pattern.x1, pattern.y1, 0.0, pattern.x1, pattern.y1,
                                        std::max(0.f, pattern.r));
  // mNStops is a public field and can be set without AddStop, so the count is bounded again here.
  for (int i = 0; i < std::min(pattern.mNStops, IPattern::kMaxStops); ++i) {
    const IColorStop& s = pattern.mStops[i];
    cairo_pattern_add_color_stop_rgba(p, std::clamp(s.mOffset, 0.f, 1.f), Channel(s.mColor.R),
                                      Channel(s.mColor.G), Channel(s.mColor.B),
                                      Channel(s.mColor.A) * w);
  }
  cairo_pattern_set_extend(p, ToExtend(pattern.mExtend));
  const IMatrix& t = pattern.mTransform;
  cairo_matrix_t m;
  cairo_matrix_init(&m, t.xx, t.yx, t.xy, t.yy, t.tx, t.ty);
  // A singular matrix would put the pattern into an error state; identity instead.
  cairo_matrix_t inv = m;
  // Cairo's pattern matrix maps user space to pattern space, the same direction as mTransform, so
  // m is set as it is. The inverse serves only as the test.
  if (cairo_matrix_invert(&inv) == CAIRO_STATUS_SUCCESS) cairo_pattern_set_matrix(p, &m);
  cairo_set_source(cr, p);
  cairo_pattern_destroy(p);
}

// Gives the bytes that a Cairo fill of this colour would leave on an empty pixel, in the B, G, R,
// A order of the pixel painter. Opaque white at opacity 0.5 becomes 32768 in 16 bits, and its top
// byte is 128.
void IGraphicsCairo::SolidPixel(const IColor& c, float opacity, uint8_t bgra[4]) const {
  // Cairo premultiplies into 16 bits, rounded; its image fills keep the top 8 of them.
  const double a = Channel(c.A) * std::clamp(static_cast<double>(opacity), 0.0, 1.0);
  auto level = [](double v) { return static_cast<uint8_t>(static_cast<unsigned>(v * 65535.0 + 0.5) >> 8); };
  bgra[0] = level(Channel(c.B) * a);
  bgra[1] = level(Channel(c.G) * a);
  bgra[2] = level(Channel(c.R) * a);
  bgra[3] = level(a);
}

// Opens the current target's memory for direct painting, but only where a plain offset and one
// clip rectangle describe its state fully. On any other state it returns false before touching
// target. After writing, call PixelTargetWritten while the same target is current.
bool IGraphicsCairo::OpenPixelTarget(PixelTarget& target) {
  cairo_t* cr = Cr();
  cairo_surface_t* s = cairo_get_target(cr);
  // Not inside an opacity group, on a plain image whose pixels start at the device origin.
  if (cairo_get_group_target(cr) != s || cairo_surface_get_type(s) != CAIRO_SURFACE_TYPE_IMAGE ||
      cairo_image_surface_get_format(s) != CAIRO_FORMAT_ARGB32 || cairo_status(cr) != CAIRO_STATUS_SUCCESS)
    return false;
  double offX = 0.0, offY = 0.0;
  cairo_surface_get_device_offset(s, &offX, &offY);
  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  const double ps = GetPixelScale();
  // Origins within a thousandth of a pixel count as whole. With a pixel scale of 2, a layer
  // starting at x = 10.25 has its origin at -20.5 and is refused, because its edges would fall
  // between pixels.
  auto whole = [](double v) { return std::fabs(v - std::round(v)) < 1e-3; };
  if (offX != 0.0 || offY != 0.0 || m.xy != 0.0 || m.yx != 0.0 || std::fabs(m.xx - ps) > 1e-6 ||
      std::fabs(m.yy - ps) > 1e-6 || !whole(m.x0) || !whole(m.y0))
    return false;
  // The clip as one rectangle (in user units), or nothing to paint.
  cairo_rectangle_list_t* list = cairo_copy_clip_rectangle_list(cr);
  // Cairo reports an error status when the clip is not made of rectangles. An empty list means
  // everything is clipped away: that is accepted, and the clip stays all zeros.
  const bool single = list->status == CAIRO_STATUS_SUCCESS && list->num_rectangles <= 1;
  double clip[4] = {0.0, 0.0, 0.0, 0.0};
  if (single && list->num_rectangles == 1) {
    const cairo_rectangle_t& r = list->rectangles[0];
    clip[0] = r.x;
    clip[1] = r.y;
    clip[2] = r.x + r.width;
    clip[3] = r.y + r.height;
    // The list is in user units, while the target's clip is in pixels of the image.
    cairo_user_to_device(cr, &clip[0], &clip[1]);
    cairo_user_to_device(cr, &clip[2], &clip[3]);
  }
  cairo_rectangle_list_destroy(list);
  if (!single) return false;
  // Drawing Cairo still holds back must land before the caller writes, or it could cover the new
  // pixels later.
  cairo_surface_flush(s);
  target.data = cairo_image_surface_get_data(s);
  target.width = cairo_image_surface_get_width(s);
  target.height = cairo_image_surface_get_height(s);
  target.stride = cairo_image_surface_get_stride(s);
  target.originX = static_cast<float>(std::round(m.x0));
  target.originY = static_cast<float>(std::round(m.y0));
  for (int k = 0; k < 4; ++k) target.clip[k] = static_cast<float>(clip[k]);
  return target.data != nullptr;
}

void IGraphicsCairo::PixelTargetWritten() { cairo_surface_mark_dirty(cairo_get_target(Cr())); }

void IGraphicsCairo::PathFill(const IPattern& pattern, const IFillOptions& options,
                              const IBlend* blend) {
  cairo_t* cr = Cr();
  SetSource(pattern, blend);
  cairo_set_fill_rule(cr, options.mFillRule == EFillRule::EvenOdd ? CAIRO_FILL_RULE_EVEN_ODD
                                                                  : CAIRO_FILL_RULE_WINDING);
  if (options.mPreserve)
    cairo_fill_preserve(cr);
  else
    cairo_fill(cr);
  // Back to the default, so a DstOut fill does not make whatever is drawn next erase too.
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
}

void IGraphicsCairo::PathStroke(const IPattern& pattern, float thickness,
                                const IStrokeOptions& options, const IBlend* blend) {
  cairo_t* cr = Cr();
  SetSource(pattern, blend);
  // With 0 as the first argument std::max also turns a NaN thickness into 0.
  cairo_set_line_width(cr, std::max(0.f, thickness));
  switch (options.mCapOption) {
    case ELineCap::Butt: cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT); break;
    case ELineCap::Round: cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND); break;
    case ELineCap::Square: cairo_set_line_cap(cr, CAIRO_LINE_CAP_SQUARE); break;
  }
  switch (options.mJoinOption) {
    case ELineJoin::Miter: cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER); break;
    case ELineJoin::Round: cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND); break;
    case ELineJoin::Bevel: cairo_set_line_join(cr, CAIRO_LINE_JOIN_BEVEL); break;
  }
  // The limit is the ratio of miter length to line width, which is never below 1.
  cairo_set_miter_limit(cr, std::max(1.f, options.mMiterLimit));
  if (options.mPreserve)
    cairo_stroke_preserve(cr);
  else
    cairo_stroke(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
}

// ---- groups and layers ------------------------------------------------------------------------

void IGraphicsCairo::BeginGroup() { cairo_push_group(Cr()); }

void IGraphicsCairo::EndGroup(float opacity) {
  cairo_t* cr = Cr();
  SavedPath keep(cr);
  cairo_pop_group_to_source(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  cairo_paint_with_alpha(cr, std::clamp(opacity, 0.f, 1.f));
}

std::unique_ptr<APIBitmap> IGraphicsCairo::CreateAPIBitmap(int wPx, int hPx, float scale) {
  cairo_surface_t* s =
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(1, wPx), std::max(1, hPx));
  return std::make_unique<CairoBitmap>(s, scale);
}

// Until PopDrawTarget, drawing goes into the bitmap with unchanged layout coordinates: r's top
// left corner maps to pixel (0, 0), so for r.L = 100 and scale 2, x = 110 lands on pixel 20. The
// cast is unchecked; the bitmap must come from this class.
void IGraphicsCairo::PushDrawTarget(APIBitmap& bitmap, const IRECT& r) {
  auto& b = static_cast<CairoBitmap&>(bitmap);
  cairo_t* cr = cairo_create(b.Surface());
  cairo_scale(cr, b.GetScale(), b.GetScale());
  cairo_translate(cr, -r.L, -r.T);
  mTargets.push_back({cr, 0});
}

void IGraphicsCairo::PopDrawTarget() {
  // The bottom target belongs to the backing image and has to stay, since frames use
  // mTargets.front() without a check.
  if (mTargets.size() <= 1) return;
  cairo_t* cr = mTargets.back().cr;
  cairo_surface_flush(cairo_get_target(cr));
  cairo_destroy(cr);
  mTargets.pop_back();
}

void IGraphicsCairo::DrawAPIBitmap(APIBitmap& bitmap, const IRECT& r, const IBlend* blend) {
  auto& b = static_cast<CairoBitmap&>(bitmap);
  double w = r.W(), h = r.H();
  // The size on the device decides, with every transform included: a picture 400 pixels wide drawn
  // 40 units wide at a pixel scale of 2 covers 80 pixels, a shrink of 5.
  cairo_user_to_device_distance(Cr(), &w, &h);
  // The smaller ratio of the two axes, so the less reduced one does not lose detail to a halved
  // copy.
  const double shrink = std::min(b.W() / std::fabs(w), b.H() / std::fabs(h));
  // A zero size makes the ratio infinite or NaN; an infinite one would have SurfaceFor build every
  // possible halving for nothing.
  PaintSurface(std::isfinite(shrink) ? b.SurfaceFor(shrink) : b.Surface(), r, blend);
}

void IGraphicsCairo::DrawPixelImage(const IPixelImage& image, const IRECT& r) {
  if (!image.data || image.width <= 0 || image.height <= 0 ||
      image.stride != cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, image.width))
    return;
  // Cairo only reads the pixels, and only during the paint.
  cairo_surface_t* s = cairo_image_surface_create_for_data(
      const_cast<unsigned char*>(image.data), CAIRO_FORMAT_ARGB32, image.width, image.height,
      image.stride);
  PaintSurface(s, r, nullptr);
  // Ends Cairo's use of the borrowed memory even if something still held a reference to the
  // surface.
  cairo_surface_finish(s);
  cairo_surface_destroy(s);
}

void IGraphicsCairo::PaintSurface(cairo_surface_t* surface, const IRECT& r, const IBlend* blend) {
  const int w = cairo_image_surface_get_width(surface);
  const int h = cairo_image_surface_get_height(surface);
  if (r.Empty() || w <= 0 || h <= 0 || !Finite(r.L, r.T, r.R, r.B)) return;
  cairo_t* cr = Cr();
  // Declared before the save, so the path comes back after the restore below, under the matrix it
  // was copied with.
  SavedPath keep(cr);
  cairo_save(cr);
  cairo_new_path(cr);
  cairo_rectangle(cr, r.L, r.T, r.W(), r.H());
  cairo_clip(cr);
  cairo_translate(cr, r.L, r.T);
  // Uses the surface's own size, so a halved copy fills the same rectangle: for 100 units, 400
  // pixels scale by 0.25 and a 200 pixel copy by 0.5.
  cairo_scale(cr, r.W() / w, r.H() / h);
  cairo_set_source_surface(cr, surface, 0, 0);
  cairo_pattern_t* p = cairo_get_source(cr);
  // At the borders the filter reads repeated edge pixels instead of transparent ones, so the edges
  // do not fade. The clip above keeps that padding from spreading beyond r.
  cairo_pattern_set_extend(p, CAIRO_EXTEND_PAD);
  cairo_pattern_set_filter(p, CAIRO_FILTER_GOOD);
  cairo_set_operator(cr, ToOperator(blend));
  cairo_paint_with_alpha(cr, BlendWeight(blend));
  // Also takes back the clip, source and operator, so no reset to over is needed here.
  cairo_restore(cr);
}

// ---- factories --------------------------------------------------------------------------------

std::unique_ptr<IGraphics> MakeGraphics(IPluginBase& plugin, int w, int h, int fps,
                                        float scale) {
  return std::make_unique<IGraphicsCairo>(plugin, w, h, fps, scale);
}

std::unique_ptr<IGraphics> MakeOffscreenGraphics(IPluginBase& plugin, int w, int h,
                                                 float scale) {
  // The constructor has already made the backing image, so drawing can start without a first
  // frame.
  return std::make_unique<IGraphicsCairo>(plugin, w, h, 60, scale);
}
