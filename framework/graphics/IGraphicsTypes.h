#pragma once
// Value types of the drawing layer: rectangles and colours in layout units, patterns,
// blends, fill and stroke options, text styles, mouse modifiers, cursors and key codes.
// Nothing here knows a renderer.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

// ---------------------------------------------------------------------------------------
// Rectangles: left, top, right, bottom in layout units (floats).
struct IRECT {
  float L = 0.f, T = 0.f, R = 0.f, B = 0.f;

  constexpr IRECT() = default;
  constexpr IRECT(float l, float t, float r, float b) : L(l), T(t), R(r), B(b) {}
  static IRECT MakeXYWH(float x, float y, float w, float h) { return {x, y, x + w, y + h}; }
  // A w x h rectangle centred on (cx, cy).
  static IRECT MakeMidXYWH(float cx, float cy, float w, float h) {
    return {cx - 0.5f * w, cy - 0.5f * h, cx + 0.5f * w, cy + 0.5f * h};
  }

  float W() const { return R - L; }
  float H() const { return B - T; }
  float MW() const { return 0.5f * (L + R); }
  float MH() const { return 0.5f * (T + B); }
  float Area() const { return Empty() ? 0.f : W() * H(); }
  // No area (a zero-size rectangle is still a valid anchor point for text).
  bool Empty() const { return !(R > L && B > T); }

  bool operator==(const IRECT& o) const { return L == o.L && T == o.T && R == o.R && B == o.B; }
  bool operator!=(const IRECT& o) const { return !(*this == o); }

  // Half-open: the left and top edges are inside, the right and bottom ones are not.
  bool Contains(float x, float y) const { return x >= L && x < R && y >= T && y < B; }
  bool Contains(const IRECT& o) const {
    return o.L >= L && o.R <= R && o.T >= T && o.B <= B;
  }
  bool Intersects(const IRECT& o) const {
    return !Empty() && !o.Empty() && o.L < R && o.R > L && o.T < B && o.B > T;
  }
  // The common part, or an empty rectangle.
  IRECT Intersect(const IRECT& o) const {
    if (!Intersects(o)) return IRECT();
    return {std::max(L, o.L), std::max(T, o.T), std::min(R, o.R), std::min(B, o.B)};
  }
  // The smallest rectangle holding both; an empty one counts as absent.
  IRECT Union(const IRECT& o) const {
    if (Empty()) return o;
    if (o.Empty()) return *this;
    return {std::min(L, o.L), std::min(T, o.T), std::max(R, o.R), std::max(B, o.B)};
  }

  // Grown by the amount on every side (negative shrinks).
  IRECT GetPadded(float p) const { return {L - p, T - p, R + p, B + p}; }
  IRECT GetPadded(float l, float t, float r, float b) const { return {L + l, T + t, R + r, B + b}; }
  // Grown by dx left and right, dy up and down.
  IRECT GetHPadded(float dx) const { return {L - dx, T, R + dx, B}; }
  IRECT GetVPadded(float dy) const { return {L, T - dy, R, B + dy}; }
  IRECT GetTranslated(float dx, float dy) const { return {L + dx, T + dy, R + dx, B + dy}; }
  // Every coordinate multiplied (layout units to pixels).
  IRECT GetScaled(float s) const { return {L * s, T * s, R * s, B * s}; }
  // Smallest whole-number rectangle holding this one.
  IRECT GetPixelAligned() const {
    return {std::floor(L), std::floor(T), std::ceil(R), std::ceil(B)};
  }
  // Centred sub-rectangle of the given size.
  IRECT GetCentredInside(float w, float h) const { return MakeMidXYWH(MW(), MH(), w, h); }
};

// A rectangle of whole pixels of the backing image (x, y, width, height).
struct IPixelRect {
  int x = 0, y = 0, w = 0, h = 0;
  bool Empty() const { return w <= 0 || h <= 0; }
  long long Area() const { return Empty() ? 0 : static_cast<long long>(w) * h; }
  bool operator==(const IPixelRect& o) const {
    return x == o.x && y == o.y && w == o.w && h == o.h;
  }
};

// ---------------------------------------------------------------------------------------
// Colours: alpha, red, green, blue, each 0..255 (not premultiplied).
struct IColor {
  int A = 255, R = 0, G = 0, B = 0;

  constexpr IColor() = default;
  constexpr IColor(int a, int r, int g, int b) : A(a), R(r), G(g), B(b) {}
  bool operator==(const IColor& o) const { return A == o.A && R == o.R && G == o.G && B == o.B; }
  bool operator!=(const IColor& o) const { return !(*this == o); }
  IColor WithAlpha(int a) const { return {a, R, G, B}; }
  // Clamps every channel to 0..255.
  void Clamp() {
    A = std::clamp(A, 0, 255);
    R = std::clamp(R, 0, 255);
    G = std::clamp(G, 0, 255);
    B = std::clamp(B, 0, 255);
  }
};

inline constexpr IColor COLOR_TRANSPARENT{0, 0, 0, 0};
inline constexpr IColor COLOR_BLACK{255, 0, 0, 0};
inline constexpr IColor COLOR_WHITE{255, 255, 255, 255};
inline constexpr IColor COLOR_GRAY{255, 128, 128, 128};

// ---------------------------------------------------------------------------------------
// Affine transform: x' = xx*x + xy*y + tx, y' = yx*x + yy*y + ty.
struct IMatrix {
  double xx = 1.0, yx = 0.0, xy = 0.0, yy = 1.0, tx = 0.0, ty = 0.0;

  constexpr IMatrix() = default;
  constexpr IMatrix(double xx_, double yx_, double xy_, double yy_, double tx_, double ty_)
      : xx(xx_), yx(yx_), xy(xy_), yy(yy_), tx(tx_), ty(ty_) {}

  // this, then o: the result maps p to o(this(p)).
  IMatrix Then(const IMatrix& o) const {
    return {xx * o.xx + yx * o.xy,      xx * o.yx + yx * o.yy,      xy * o.xx + yy * o.xy,
            xy * o.yx + yy * o.yy,      tx * o.xx + ty * o.xy + o.tx, tx * o.yx + ty * o.yy + o.ty};
  }
  IMatrix& Translate(double x, double y) { return *this = IMatrix(1, 0, 0, 1, x, y).Then(*this); }
  IMatrix& Scale(double x, double y) { return *this = IMatrix(x, 0, 0, y, 0, 0).Then(*this); }
  // Degrees, clockwise on screen (y grows downwards).
  IMatrix& Rotate(double degrees) {
    const double a = degrees * 3.14159265358979323846 / 180.0;
    const double c = std::cos(a), s = std::sin(a);
    return *this = IMatrix(c, s, -s, c, 0, 0).Then(*this);
  }
  void TransformPoint(double& x, double& y) const {
    const double nx = xx * x + xy * y + tx;
    y = yx * x + yy * y + ty;
    x = nx;
  }
  // False (and the matrix unchanged) when it cannot be inverted.
  bool Invert() {
    const double d = xx * yy - xy * yx;
    if (d == 0.0 || !std::isfinite(d)) return false;
    const IMatrix m(yy / d, -yx / d, -xy / d, xx / d, (xy * ty - yy * tx) / d,
                    (yx * tx - xx * ty) / d);
    *this = m;
    return true;
  }
};

// ---------------------------------------------------------------------------------------
// Patterns: a solid colour or a gradient of up to kMaxStops colour stops.
enum class EPatternType { Solid, Linear, Radial };
enum class EPatternExtend { Pad, None, Repeat, Reflect };

struct IColorStop {
  IColor mColor;
  float mOffset = 0.f;  // 0..1
};

struct IPattern {
  static constexpr int kMaxStops = 16;

  EPatternType mType = EPatternType::Solid;
  EPatternExtend mExtend = EPatternExtend::Pad;
  IColorStop mStops[kMaxStops];
  int mNStops = 0;
  // Gradient geometry in pattern space. Linear: from (x1, y1) at offset 0 to (x2, y2) at
  // offset 1. Radial: centre (x1, y1), offset 0 at the centre and 1 at radius r.
  float x1 = 0.f, y1 = 0.f, x2 = 0.f, y2 = 0.f, r = 0.f;
  // Maps layout (user) coordinates to pattern coordinates; identity by default.
  IMatrix mTransform;

  IPattern() = default;
  // A solid colour converts implicitly, so every fill or stroke accepts an IColor.
  IPattern(const IColor& c) {  // NOLINT(google-explicit-constructor)
    mStops[0] = {c, 0.f};
    mNStops = 1;
  }

  static IPattern CreateLinearGradient(float x1, float y1, float x2, float y2) {
    IPattern p;
    p.mType = EPatternType::Linear;
    p.x1 = x1, p.y1 = y1, p.x2 = x2, p.y2 = y2;
    return p;
  }
  static IPattern CreateRadialGradient(float cx, float cy, float radius) {
    IPattern p;
    p.mType = EPatternType::Radial;
    p.x1 = cx, p.y1 = cy, p.r = radius;
    return p;
  }
  // Stops beyond kMaxStops are ignored; returns whether the stop was added.
  bool AddStop(const IColor& c, float offset) {
    if (mNStops >= kMaxStops) return false;
    mStops[mNStops++] = {c, offset};
    return true;
  }
  int NStops() const { return mNStops; }
  const IColorStop& GetStop(int i) const { return mStops[i]; }
  // The colour of a solid pattern (black when it has no stop).
  IColor GetSolidColor() const { return mNStops > 0 ? mStops[0].mColor : COLOR_BLACK; }
  void SetTransform(const IMatrix& m) { mTransform = m; }
};

// ---------------------------------------------------------------------------------------
// How a fill, stroke, bitmap or layer combines with what is there, with an opacity.
enum class EBlend {
  SrcOver,  // paint over
  SrcAtop,  // paint only where the destination has alpha; destination alpha kept
  DstOut    // erase the destination where the source has alpha
};

struct IBlend {
  EBlend mMethod = EBlend::SrcOver;
  float mWeight = 1.f;  // opacity 0..1

  constexpr IBlend() = default;
  constexpr IBlend(EBlend method, float weight = 1.f) : mMethod(method), mWeight(weight) {}
};

// Opacity of an optional blend (none means 1).
inline float BlendWeight(const IBlend* b) { return b ? std::clamp(b->mWeight, 0.f, 1.f) : 1.f; }

enum class EFillRule { Winding, EvenOdd };

struct IFillOptions {
  EFillRule mFillRule = EFillRule::Winding;
  bool mPreserve = false;  // keep the path after filling (for a following stroke)

  constexpr IFillOptions() = default;
  constexpr explicit IFillOptions(EFillRule rule, bool preserve = false)
      : mFillRule(rule), mPreserve(preserve) {}
};

enum class ELineCap { Butt, Round, Square };
enum class ELineJoin { Miter, Round, Bevel };

// The stroke's width is a separate argument of the stroke calls.
struct IStrokeOptions {
  ELineCap mCapOption = ELineCap::Butt;
  ELineJoin mJoinOption = ELineJoin::Miter;
  float mMiterLimit = 10.f;
  bool mPreserve = false;  // keep the path after stroking

  constexpr IStrokeOptions() = default;
  constexpr IStrokeOptions(ELineCap cap, ELineJoin join) : mCapOption(cap), mJoinOption(join) {}
};

// ---------------------------------------------------------------------------------------
// Text style.
enum class EAlign { Near, Center, Far };
enum class EVAlign { Top, Middle, Bottom };

struct IText {
  static constexpr int kMaxFontName = 64;

  char mFont[kMaxFontName] = {};  // a name given to LoadFont; empty: the first loaded font
  float mSize = 14.f;             // layout units (em size)
  IColor mFGColor = COLOR_BLACK;
  EAlign mAlign = EAlign::Center;
  EVAlign mVAlign = EVAlign::Middle;
  float mAngle = 0.f;  // degrees clockwise about the centre of the drawing rectangle
  // The framework's text box and menu draw their text in mFGColor on mTextEntryBGColor,
  // with outline and caret in mTextEntryFGColor.
  IColor mTextEntryBGColor = COLOR_WHITE;
  IColor mTextEntryFGColor{255, 96, 96, 96};

  IText() = default;
  explicit IText(float size, const IColor& color = COLOR_BLACK, const char* font = nullptr,
                 EAlign align = EAlign::Center, EVAlign valign = EVAlign::Middle,
                 float angle = 0.f)
      : mSize(size), mFGColor(color), mAlign(align), mVAlign(valign), mAngle(angle) {
    SetFont(font);
  }
  void SetFont(const char* font) {
    std::memset(mFont, 0, sizeof mFont);
    if (font) std::strncpy(mFont, font, kMaxFontName - 1);
  }
};

// ---------------------------------------------------------------------------------------
// Mouse buttons and modifier keys held during an event.
struct IMouseMod {
  bool L = false;  // left button
  bool R = false;  // right button
  bool S = false;  // Shift
  bool C = false;  // Ctrl (Command on a Mac)
  bool A = false;  // Alt

  constexpr IMouseMod() = default;
  constexpr IMouseMod(bool l, bool r = false, bool s = false, bool c = false, bool a = false)
      : L(l), R(r), S(s), C(c), A(a) {}
};

enum class ECursor { Arrow, Hand };

// Keys the framework's text box and menu react to; printable input comes as UTF-8 text.
enum EVirtualKey {
  kVK_NONE = 0,
  kVK_BACK,
  kVK_TAB,
  kVK_RETURN,
  kVK_ESCAPE,
  kVK_SPACE,
  kVK_LEFT,
  kVK_UP,
  kVK_RIGHT,
  kVK_DOWN,
  kVK_HOME,
  kVK_END,
  kVK_DELETE,
  kVK_A,  // with Ctrl: select all
};

struct IKeyPress {
  int VK = kVK_NONE;
  char utf8[8] = {};  // the character typed, if any (empty for navigation keys)
  bool S = false, C = false, A = false;

  IKeyPress() = default;
  explicit IKeyPress(int vk, const char* text = nullptr, bool shift = false, bool ctrl = false,
                     bool alt = false)
      : VK(vk), S(shift), C(ctrl), A(alt) {
    if (text) std::strncpy(utf8, text, sizeof utf8 - 1);
  }
};

// ---------------------------------------------------------------------------------------
// Angles: degrees, 0 at 12 o'clock, clockwise. A point at that angle and radius.
inline void PointOnCircle(float cx, float cy, float radius, float degrees, float& x, float& y) {
  const double a = degrees * 3.14159265358979323846 / 180.0;
  x = cx + static_cast<float>(std::sin(a)) * radius;
  y = cy - static_cast<float>(std::cos(a)) * radius;
}

inline constexpr int kNoParameter = -1;
inline constexpr int kNoTag = -1;
