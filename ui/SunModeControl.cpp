/*
 * Turns presses and drags on a round dial into one of three modes and paints the dial from cached
 * layers. Mouse events pass through the SunDial hit tests to SelectMode, which writes the
 * parameter; Draw reads the mode back from the value and keeps no copy that could disagree with
 * it. Draw stacks a base layer and, in Cloudy, a cloud layer on top. IsDirty and Draw share the
 * drift's last frame time: the first asks for a frame when one is due, the second advances the
 * drift and restarts the wait.
 */
#include "ui/SunModeControl.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include "ui/CachedLayer.h"
#include "ui/ModeValue.h"
#include "ui/Theme.h"

namespace ozariui {

using namespace Theme;

namespace SunDial {

namespace {

// A rim label's hit zone as a centre and half extents. CLOUDY covers x 63 to 99 and y 205 to 281,
// upright because its text runs along the side of the rim.
struct Label {
  const char* text;
  float cx, cy, halfW, halfH;
};
// Indexed by mode, since LabelAt returns the index as the mode to select; the order must follow
// kCloudy, kFullSun, kEclipse.
constexpr Label kLabels[kNumModes] = {
    {"CLOUDY", 81.f, 243.f, 18.f, 38.f},
    {"FULL SUN", 210.f, 114.f, 44.f, 14.f},
    {"ECLIPSE", 339.f, 243.f, 18.f, 38.f},
};
constexpr float kBoundaryDegrees = 45.f;

float DistanceSquared(float x, float y) {
  const float dx = x - kCentreX, dy = y - kCentreY;
  return dx * dx + dy * dy;
}

}  // namespace

int ModeFromValue(double normalized) { return ModeFromNormalized(normalized); }

int LabelAt(float x, float y) {
  for (int m = 0; m < kNumModes; ++m) {
    const Label& l = kLabels[m];
    if (IRECT(l.cx - l.halfW, l.cy - l.halfH, l.cx + l.halfW, l.cy + l.halfH).Contains(x, y))
      return m;
  }
  return -1;
}

// Compares squares, 400 to 22500, to avoid a root; both edges count as inside.
bool InRing(float x, float y) {
  const float d = DistanceSquared(x, y);
  return d >= kRingInner * kRingInner && d <= kRingOuter * kRingOuter;
}

// Splits the upper half into three sectors and returns -1 also when the sector is the current
// mode, so a caller can hand the result straight to SelectMode.
int ModeForAngle(float x, float y, int m, bool dragging) {
  const float dx = x - kCentreX, dy = y - kCentreY;
  // Only the upper half of the dial selects.
  if (DistanceSquared(x, y) < kRingInner * kRingInner || dy >= -0.5f) return -1;
  // Degrees clockwise from straight up: y grows downward, hence -dy. Left is -90, right is 90.
  const float a = static_cast<float>(std::atan2(dx, -dy) * 180.0 / 3.14159265358979323846);
  // Exactly 45 degrees either way still belongs to Full Sun.
  const int t = a < -kBoundaryDegrees ? kCloudy : a > kBoundaryDegrees ? kEclipse : kFullSun;
  if (t == m) return -1;
  if (dragging) {
    // The boundary between m and its neighbour toward t must be passed by the hysteresis.
    const float b = t > m ? (m == kCloudy ? -kBoundaryDegrees : kBoundaryDegrees)
                          : (m == kEclipse ? kBoundaryDegrees : -kBoundaryDegrees);
    // From Full Sun a drag to 47 degrees changes nothing and one to 49 gives Eclipse; the way back
    // needs 41. This stops flicker at a boundary. A jump from Cloudy to 60 degrees is measured
    // from -45, so it passes at once.
    if (std::fabs(a - b) < kHysteresisDegrees) return -1;
  }
  return t;
}

}  // namespace SunDial

// Must run on still frames too, so that the time stamp stays recent and little of a pause is
// counted when movement resumes. The first frame only sets the stamp, having nothing to measure
// from.
void CloudDrift::OnFrame(int64_t nowNs, bool moving) {
  if (moving && started) {
    const double elapsed = static_cast<double>(nowNs - lastFrameNs) * 1e-9;
    // A two-second stall adds just 0.1 s.
    phase += std::clamp(elapsed, 0.0, kMaxStep);
  }
  lastFrameNs = nowNs;
  started = true;
}

namespace {

using namespace SunDial;

constexpr float kCx = kCentreX, kCy = kCentreY;
constexpr IRECT kArtworkRect{99.f, 132.f, 321.f, 354.f};
// One unit wider on each side than the artwork's rectangle; both hold the whole window, which
// spans x 100 to 320 and y 133 to 353.
constexpr IRECT kCloudRect{98.f, 131.f, 322.f, 355.f};
constexpr float kPictureRadius = 110.f;
constexpr IColor kCloudTint{38, 25, 34, 38};
// A layer covers its rectangle rounded out to whole pixels; erasing over this much more
// reaches those border pixels at every draw scale.
constexpr float kPixelSlack = 2.f;
constexpr float kLabelRadius = 129.f;
constexpr float kLabelSize = 15.2f, kLabelSpacing = 1.2f;
constexpr float kArcSpaceWidth = 5.168f;
constexpr int kArcTextMaxGlyphs = 16;
constexpr float kIndicatorAngle[kNumModes] = {-90.f, 0.f, 90.f};
constexpr const char* kLabelTexts[kNumModes] = {"CLOUDY", "FULL SUN", "ECLIPSE"};

// The 32-bit generator's steps used for the seeded scatter (unsigned, wrapping).
constexpr uint32_t Lcg(uint32_t s, uint32_t a, uint32_t c) { return s * a + c; }

struct Scatter {
  uint32_t seed;
  int count;
  float radius, minDot, maxDot;
  IColor p, q;
};

// Takes distance, angle and size from one state through three different multipliers, then steps
// the state once per dot. The same seed gives the same dots, so the moon's surface does not change
// when its layer is rebuilt.
void ScatterDots(IGraphics& g, const Scatter& sc, float cx, float cy) {
  uint32_t s = sc.seed;
  for (int i = 0; i < sc.count; ++i) {
    const uint32_t f = (Lcg(s, 1664525u, 1013904223u) >> 8) & 0xFFFu;
    const uint32_t gA = (Lcg(s, 389569705u, 1196435762u) >> 8) & 0xFFFu;
    const uint32_t h = (Lcg(s, 158984081u, 2868466484u) >> 8) & 0xFFFu;
    // The root spreads dots evenly over the area; without it they would crowd the centre. A
    // fraction of 0.25 lands at half the radius.
    const float distance = std::sqrt(f / 4095.f) * sc.radius;
    const float angle = gA / 4095.f * 6.2831855f;
    const float dot = sc.minDot + h / 4095.f * (sc.maxDot - sc.minDot);
    const uint32_t next = Lcg(s, 2940799637u, 3519870697u);
    g.FillCircle((next & 0x100u) ? sc.p : sc.q, cx + std::cos(angle) * distance,
                 cy + std::sin(angle) * distance, dot);
    s = next;
  }
}

// DstOut removes what lies beneath in proportion to the source's alpha; the source's colour does
// not matter.
constexpr IBlend kEraseBlend{EBlend::DstOut, 1.f};

// Fills everything in r outside the circle with white: erasing what is under it with the
// default blend, or painting an erase mask with none.
void EraseOutsideCircle(IGraphics& g, const IRECT& r, float cx, float cy, float radius,
                        const IBlend* blend = &kEraseBlend) {
  // With the even-odd rule the circle becomes a hole in the rectangle. The rectangle must contain
  // the whole circle, or the part sticking out would be filled instead.
  g.PathClear();
  g.PathRect(r);
  g.PathMoveTo(cx, cy - radius);
  g.PathArc(cx, cy, radius, 0.f, 360.f);
  g.PathClose();
  g.PathFill(kWhite, IFillOptions(EFillRule::EvenOdd), blend);
}

}  // namespace

// A steady clock does not follow changes of the system time, so these cannot disturb the drift.
int64_t SunModeControl::SteadyNowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

SunModeControl::SunModeControl(int modeParamIdx, const bool* motion, const IRECT& bounds)
    : IControl(bounds, modeParamIdx), mMotion(motion) {
  // The second of two quick presses then arrives as an ordinary press and selects a mode.
  SetDblAsSingleClick(true);
}

// ---- events --------------------------------------------------------------------------

void SunModeControl::SelectMode(int mode) {
  // The -1 that ModeForAngle returns for no change ends here, and choosing the current mode sends
  // nothing to the parameter.
  if (mode < 0 || mode >= kNumModes || mode == Mode()) return;
  // Gives 0, 0.5 and 1, which ModeFromValue doubles and rounds back to the same mode.
  SetValue(mode * 0.5);
  SetDirty(true);
}

void SunModeControl::OnMouseOver(float x, float y, const IMouseMod& mod) {
  const int label = LabelAt(x, y);
  // Redraws only when the label changes, not on every mouse move; false marks the control for
  // drawing without sending its value.
  if (label != mHoveredLabel) {
    mHoveredLabel = label;
    SetDirty(false);
  }
  if (IGraphics* g = GetUI())
    g->SetMouseCursor(label >= 0 || InRing(x, y) ? ECursor::Hand : ECursor::Arrow);
  IControl::OnMouseOver(x, y, mod);
}

void SunModeControl::OnMouseOut() {
  mHoveredLabel = -1;
  if (IGraphics* g = GetUI()) g->SetMouseCursor(ECursor::Arrow);
  IControl::OnMouseOut();
}

// Labels are tested first because they lie within the ring's radii. A press on a label starts no
// drag, so sliding off it changes nothing.
void SunModeControl::OnMouseDown(float x, float y, const IMouseMod&) {
  mDragging = false;
  if (const int label = LabelAt(x, y); label >= 0) {
    SelectMode(label);
  } else if (InRing(x, y)) {
    // Set even if the press selects nothing: a drag begun in the lower half can still move up and
    // choose a mode.
    mDragging = true;
    SelectMode(ModeForAngle(x, y, Mode(), false));
  }
}

void SunModeControl::OnMouseDrag(float x, float y, float, float, const IMouseMod&) {
  // The pointer may leave the ring outward and keep selecting; ModeForAngle refuses only the hub
  // and the lower half.
  if (mDragging) SelectMode(ModeForAngle(x, y, Mode(), true));
}

void SunModeControl::OnMouseUp(float, float, const IMouseMod&) { mDragging = false; }

// Keeps the clouds moving without a timer of its own, by reporting dirty once 45 ms have passed
// since the last drawn frame.
bool SunModeControl::IsDirty() {
  if (Moving() && mDrift.FrameDue(mClock())) return true;
  return IControl::IsDirty();
}

// ---- drawing -------------------------------------------------------------------------

IBitmap& SunModeControl::Bitmap(IGraphics& g, IBitmap& slot, bool& loaded, const char* name) {
  // The flag is set whether or not the load succeeds, so a failed bitmap is not tried again on
  // each draw; callers test IsValid() and draw a substitute.
  if (!loaded) {
    slot = g.LoadBitmap(name);
    loaded = true;
  }
  return slot;
}

void SunModeControl::Draw(IGraphics& g) {
  const int mode = Mode();
  if (mode != mLastDrawnMode) {
    mLastDrawnMode = mode;
    mCloudLayer.reset();
  }
  mDrift.OnFrame(mClock(), Moving());

  // The bezel, indicator and labels change only with the mode and the hovered label, so
  // they share one layer with the mode's picture (itself cached per mode): a moving Cloudy
  // frame then only rebuilds the cloud layer. The indicator and labels lie outside the
  // window and the clouds are erased there, so drawing them before the clouds changes
  // nothing.
  if (const int key = mode * 4 + (mHoveredLabel + 1); key != mBaseKey) {
    // The hovered label runs from -1 to 2, so adding 1 fits it into four slots per mode: Eclipse
    // with CLOUDY hovered is 8 + 1 = 9. The initial -1 matches no key.
    mBaseKey = key;
    mBaseLayer.reset();
  }
  DrawCachedLayer(g, *this, mBaseLayer, [&](IGraphics& gr) {
    DrawBezel(gr, mode);
    // Nested so that a hover change, which rebuilds the base, reuses the finished picture instead
    // of scattering the moon's 718 dots again.
    DrawCachedLayer(gr, *this, kArtworkRect, mArtwork[mode],
                    [&](IGraphics& art) { DrawArtwork(art, mode); });
    DrawIndicatorAndLabels(gr, mode);
  });
  if (mode == kCloudy) DrawClouds(g);
}

void SunModeControl::DrawBezel(IGraphics& g, int mode) {
  const bool eclipse = mode == kEclipse;
  // A shadow two units below the dial's centre, so it shows mainly under the lower rim.
  g.FillCircle(kShade70, kCx, 245.f, 148.f);
  g.PathClear();
  g.PathCircle(kCx, kCy, 147.f);
  g.PathFill(MakeVerticalGradient(IRECT(63.f, 96.f, 357.f, 390.f),
                                  {{MixColour(kGraphite, kSlate, 0.35), 0.f}, {kCharcoal, 1.f}}));
  g.DrawCircle(kNight, kCx, kCy, 147.f, nullptr, 1.f);

  const float highlight = eclipse ? 0.3f : 0.22f;
  g.DrawArc(kMoss.WithAlpha(static_cast<int>(highlight * 255.f)), kCx, kCy, 146.f, -70.f, 20.f,
            nullptr, 1.f);
  g.DrawCircle(kBasalt, kCx, kCy, 143.f, nullptr, 1.f);

  g.PathClear();
  g.PathCircle(kCx, kCy, 142.f);
  const IRECT face(68.f, 101.f, 352.f, 385.f);
  if (eclipse)
    g.PathFill(MakeVerticalGradient(
        face, {{MixColour(kCharcoal, kInk, 0.55), 0.f}, {IColor(255, 12, 15, 15), 1.f}}));
  else
    g.PathFill(
        MakeVerticalGradient(face, {{MixColour(kGraphite, kCharcoal, 0.35), 0.f}, {kInk, 1.f}}));
  g.DrawCircle(IColor(eclipse ? 120 : 80, 0, 0, 0), kCx, kCy, 140.5f, nullptr, 2.5f);

  // Multiples of 45 get the longer marks: -90, 0 and 90 are the modes' positions, -45 and 45 the
  // boundaries between them.
  for (int a = -90; a <= 90; a += 5) {
    if (a % 45 == 0)
      g.DrawRadialLine(kMist.WithAlpha(204), kCx, kCy, float(a), 115.f, 122.f, nullptr, 1.3f);
    else
      g.DrawRadialLine(kPewter.WithAlpha(191), kCx, kCy, float(a), 115.f, 119.5f, nullptr, 1.f);
  }

  g.FillCircle(IColor(255, 11, 14, 14), kCx, kCy, 111.f);
  g.DrawCircle(kBasalt.WithAlpha(191), kCx, kCy, 111.5f, nullptr, 0.8f);
  g.DrawCircle(COLOR_BLACK, kCx, kCy, 110.f, nullptr, 2.f);
}

void SunModeControl::DrawArtwork(IGraphics& g, int mode) {
  switch (mode) {
    case kFullSun:
      DrawSunDisc(g, kCx, kCy, kPictureRadius, 0.f);
      break;
    case kCloudy:
      DrawSunDisc(g, kCx, kCy, kPictureRadius, 0.03f);
      break;
    default:
      DrawEclipse(g, kCx, kCy, kPictureRadius);
      break;
  }
}

void SunModeControl::DrawSunDisc(IGraphics& g, float cx, float cy, float r, float veil) {
  const IBitmap& sun = Bitmap(g, mSunBitmap, mSunLoaded, kSunBitmap);
  if (sun.IsValid()) {
    // Slightly larger than the window, 114.95 units against 110, so the bitmap's edge falls in the
    // part erased below.
    const float half = r * 1.045f;
    g.DrawFittedBitmap(sun, IRECT(cx - half, cy - half, cx + half, cy + half));
  } else {
    IPattern disc = IPattern::CreateRadialGradient(cx, cy, r - 0.5f);
    disc.AddStop(IColor(255, 255, 226, 102), 0.f);
    disc.AddStop(IColor(255, 232, 136, 30), 1.f);
    g.FillCircle(disc, cx, cy, r - 0.5f);
  }
  // The square covers the whole picture and the layer's pixel-aligned border.
  const float e = r * 1.045f + kPixelSlack;
  // Erases all that is already in the square, so this picture needs a layer of its own; drawn
  // straight onto the dial it would cut into the bezel.
  EraseOutsideCircle(g, IRECT(cx - e, cy - e, cx + e, cy + e), cx, cy, r - 0.5f);
  if (veil > 0.f)
    g.FillCircle(IColor(static_cast<int>(veil * 255.f), 24, 27, 29), cx, cy, r - 0.5f);
}

void SunModeControl::DrawEclipse(IGraphics& g, float cx, float cy, float r) {
  IPattern corona = IPattern::CreateRadialGradient(cx, cy, r);
  // The glow starts at 102.5 of 110 units and fades to nothing at the edge. The moon, 103 units in
  // radius, covers the rest.
  corona.AddStop(IColor(140, 255, 226, 120), (r - 7.5f) / r);
  corona.AddStop(IColor(0, 244, 206, 72), 1.f);
  g.FillCircle(corona, cx, cy, r);

  // Lit from the upper left. The gradient's radius of about 180 exceeds the farthest rim point,
  // about 151 away, so the rim does not reach the darkest colour.
  IPattern moon = IPattern::CreateRadialGradient(cx - 30.f, cy - 38.f, (r - 7.f) * 1.75f);
  moon.AddStop(IColor(255, 62, 66, 69), 0.f);
  moon.AddStop(IColor(255, 20, 22, 24), 1.f);
  g.FillCircle(moon, cx, cy, r - 7.f);

  // Specks, then craters.
  const IColor speckLight(13, 160, 166, 170), speckDark(24, 0, 0, 0);
  const IColor craterLight(5, 150, 156, 160), craterDark(10, 0, 0, 0);
  ScatterDots(g, {28492756u, 700, r - 12.f, 0.5f, 1.2f, speckLight, speckDark}, cx, cy);
  // Craters reach at most 79 + 22 = 101 units from the centre and so stay on the 103-unit moon.
  ScatterDots(g, {15852243u, 18, r - 31.f, 8.f, 22.f, craterLight, craterDark}, cx, cy);

  g.DrawCircle(IColor(150, 12, 12, 10), cx, cy, r - 9.f, nullptr, 3.f);
  g.DrawCircle(IColor(255, 244, 206, 72), cx, cy, r - 7.f, nullptr, 1.3f);
}

// Over the Cloudy artwork layer, already drawn.
void SunModeControl::DrawClouds(IGraphics& g) {
  const IBitmap& cloud = Bitmap(g, mCloudBitmap, mCloudLoaded, kCloudBitmap);
  // Wrapped before narrowing, because a float loses the small steps between frames once the phase
  // grows large.
  const float p = static_cast<float>(std::fmod(mDrift.phase, 100000.0));
  const float aspect = cloud.IsValid() ? float(cloud.H()) / float(cloud.W()) : 0.39f;

  // Each row's cloud is scaled once into a layer at the current draw scale; a frame only
  // moves those layers, instead of resampling the large bitmap on every frame.
  struct Row {
    // Distance between copies, units per second (negative drifts left), offsets from the dial's
    // centre, and the cloud's width. The period must stay above the width, or copies in a row
    // would overlap.
    float period, speed, xOffset, yOffset, width;
  };
  static constexpr Row kRows[2] = {{330.f, 3.4f, -100.f, -54.f, 255.f},
                                   {380.f, -2.1f, 105.f, 86.f, 293.f}};
  for (int k = 0; k < 2; ++k) {
    if (g.CheckLayer(mCloudSprites[k])) continue;
    const float w = kRows[k].width, h = w * aspect;
    // Built at the origin, so the translation below places a copy by its top left corner.
    g.StartLayer(this, IRECT(0.f, 0.f, w, h));
    if (cloud.IsValid()) {
      g.DrawFittedBitmap(cloud, IRECT(0.f, 0.f, w, h));
    } else {
      for (int j = -2; j <= 2; ++j)
        g.FillCircle(IColor(255, 225, 225, 216), w / 2.f + 30.f * j, h / 2.f + 5.f * std::abs(j),
                     35.f);
    }
    // The tint darkens only the cloud; no two copies overlap, so tinting each row's cloud
    // once here gives the same picture as tinting the whole layer every frame.
    static constexpr IBlend kAtop{EBlend::SrcAtop, 1.f};
    g.FillRect(kCloudTint, IRECT(0.f, 0.f, w, h), &kAtop);
    mCloudSprites[k] = g.EndLayer();
  }

  // The erase outside the window comes from a mask drawn once per scale.
  if (!g.CheckLayer(mWindowMask)) {
    g.StartLayer(this, kCloudRect);
    EraseOutsideCircle(g, kCloudRect.GetPadded(kPixelSlack), kCx, kCy, 109.5f, nullptr);
    mWindowMask = g.EndLayer();
  }

  if (g.ResumeLayer(mCloudLayer)) {
    // A resumed layer still holds the previous frame's clouds, which would otherwise smear along
    // the drift.
    g.FillRect(kWhite, kCloudRect.GetPadded(kPixelSlack), &kEraseBlend);
  } else {
    g.StartLayer(this, kCloudRect);
  }
  for (int k = 0; k < 2; ++k) {
    const Row& row = kRows[k];
    // For the first row at phase 100: 340 wraps to 10, and 10 - 100 + 210 puts the middle copy at
    // x = 120. The wrap moves the row by exactly one period, so it is not seen.
    const float e = std::fmod(p * row.speed, row.period) + row.xOffset + kCx;
    // A slow bob of 1.8 units up and down, about 52 s a cycle, offset between the rows so they do
    // not move together.
    const float y = kCy + row.yOffset + 1.8f * std::sin(k * 1.6f + p * 0.12f);
    const float w = row.width, h = w * aspect;
    for (int i = -2; i <= 2; ++i) {
      const float u = e + i * row.period;
      // Skips copies wholly outside the window. In the example above only the one at 120 is drawn;
      // the next, at 450, begins at 322.5.
      if (u + w / 2.f < 100.f || u - w / 2.f > 320.f) continue;
      g.PathTransformSave();
      g.PathTransformTranslate(u - w / 2.f, y - h / 2.f);
      g.DrawLayer(mCloudSprites[k]);
      g.PathTransformRestore();
    }
  }

  // The erase outside the window.
  g.DrawLayer(mWindowMask, &kEraseBlend);
  // Kept for the next frame to resume; the mask was applied before this, so the layer can go over
  // the bezel without covering it.
  mCloudLayer = g.EndLayer();
  g.DrawLayer(mCloudLayer);
}

void SunModeControl::DrawIndicatorAndLabels(IGraphics& g, int mode) {
  const float angle = kIndicatorAngle[mode];
  // Starts at 112, beyond the window's 110, so the clouds never reach it.
  g.DrawRadialLine(kEmber, kCx, kCy, angle, 112.f, 122.f, nullptr, 2.8f);
  float x, y;
  PointOnCircle(kCx, kCy, 122.f, angle, x, y);
  g.FillCircle(kEmberBright, x, y, 1.8f);

  auto colour = [&](int m) { return m == mode || m == mHoveredLabel ? kIvory : kAsh; };
  DrawTracked(g, kLabelTexts[kFullSun], kCx, 114.5f, kLabelSize, colour(kFullSun), kLabelSpacing,
              kAlignCentre, kFontBold);
  DrawArcText(g, kLabelTexts[kCloudy], -90.f, colour(kCloudy));
  DrawArcText(g, kLabelTexts[kEclipse], 90.f, colour(kEclipse));
}

// Sets text along the rim glyph by glyph: measures all of them first, then walks from half the
// total width before centreAngle, turning each glyph to its own angle.
void SunModeControl::DrawArcText(IGraphics& g, const char* text, float centreAngle,
                                 const IColor& colour) {
  // The zero fill ends each one-character string. Text is taken byte by byte, so it must be plain
  // ASCII; beyond 16 characters it is cut.
  char glyphs[kArcTextMaxGlyphs][2] = {};
  float widths[kArcTextMaxGlyphs] = {};
  const int n = std::min(static_cast<int>(std::strlen(text)), kArcTextMaxGlyphs);
  float total = 0.f;
  for (int i = 0; i < n; ++i) {
    glyphs[i][0] = text[i];
    widths[i] =
        text[i] == ' ' ? kArcSpaceWidth : MeasureTracked(g, glyphs[i], kLabelSize, 0.f, kFontBold);
    total += widths[i];
  }
  // Spacing goes between glyphs only, so n glyphs have n - 1 gaps; counting one more would shift
  // the text off centre.
  total += kLabelSpacing * (n - 1);

  float f = -total / 2.f;
  for (int i = 0; i < n; ++i) {
    const float r = f + 0.5f * widths[i];
    // Arc length over radius, turned into degrees: a glyph 20 units past the middle sits about 8.9
    // degrees further round.
    const float t = r / kLabelRadius * 57.29578f + centreAngle;
    if (glyphs[i][0] != ' ') {
      float x, y;
      PointOnCircle(kCx, kCy, kLabelRadius, t, x, y);
      const IText style(kLabelSize, colour, kFontBold, EAlign::Center, EVAlign::Middle, t);
      g.DrawText(style, glyphs[i], IRECT::MakeMidXYWH(x, y, 20.f, 20.f));
    }
    f += widths[i] + kLabelSpacing;
  }
}

}  // namespace ozariui
