/*
 * Draws the decay preview in three passes: a cached background, a cached curve and texts drawn
 * afresh each time. Each draw reads the current parameter values and recomputes the curve only
 * when one that shapes it has changed, which also drops the curve's layer. A click in the TIME box
 * steps to the next preview window and forces that recomputation.
 */
#include "ui/OzariDisplay.h"

#include <algorithm>
#include <cstdio>

#include "framework/plug/IPluginBase.h"
#include "ui/CachedLayer.h"
#include "ui/Theme.h"

namespace ozariui {

using namespace Theme;

namespace {

constexpr float kTopMargin = 6.f;  // the curve never touches the plot's top edge
constexpr const char* kModeNames[3] = {"CLOUDY", "FULL SUN", "ECLIPSE"};
constexpr float kRight = 950.f;  // right end of the mode name, readout unit and footer

float ScreenX(double x) { return OzariDisplay::kPlot.L + float(x) * OzariDisplay::kPlot.W(); }
// Full level lands kTopMargin below the plot's top and level 0 on its bottom edge; the minus sign
// is there because screen y grows downward.
float ScreenY(double y) {
  const IRECT& p = OzariDisplay::kPlot;
  return p.B - float(y) * (p.H() - kTopMargin);
}

// The curve's 253 Bezier segments after the current point.
void PathSegments(IGraphics& g, const DecayCurve& c) {
  for (int j = 0; j < DecayCurve::kNumSegments; ++j) {
    const CurveSegment s = c.Segment(j);
    g.PathCubicBezierTo(ScreenX(s.c1.x), ScreenY(s.c1.y), ScreenX(s.c2.x), ScreenY(s.c2.y),
                        ScreenX(s.end.x), ScreenY(s.end.y));
  }
}

}  // namespace

OzariDisplay::OzariDisplay(const IRECT& bounds) : IControl(bounds) { SetTooltip(kTooltip); }

OzariDisplay::Texts OzariDisplay::MakeTexts(double decay, bool hold, double shownWindow) {
  Texts t;
  if (hold) {
    std::snprintf(t.readout, sizeof t.readout, "HOLD");
    t.readoutSize = 48.f;
    t.showUnit = false;
    std::snprintf(t.right, sizeof t.right, "HELD");
    t.footer = "CAPTURE HELD";
  } else {
    std::snprintf(t.readout, sizeof t.readout, decay < 10.0 ? "%.2f" : "%.1f", decay);
    std::snprintf(t.middle, sizeof t.middle, "%.0f", shownWindow / 2.0);
    std::snprintf(t.right, sizeof t.right, "%.0f s", shownWindow);
    t.footer = "DECAY";
  }
  return t;
}

// Falls back to the parameter table's default when there is no plug-in or it has no such
// parameter, so the control can also draw on its own.
OzariDisplay::Inputs OzariDisplay::CurrentInputs() const {
  const IPluginBase* plugin = GetDelegate();
  return ReadInputs([plugin](int idx) {
    if (plugin)
      if (const IParam* p = plugin->GetParam(idx)) return p->Value();
    return kParamDefs[idx].defaultValue;
  });
}

// Returns true when the curve was recomputed. The mode is not compared because it does not shape
// the curve; DrawTexts takes it from the fresh inputs, so mInputs may hold an older one.
bool OzariDisplay::UpdateCurve(const Inputs& in) {
  const DecayEnvelope& a = in.envelope;
  const DecayEnvelope& b = mInputs.envelope;
  const bool same = a.decay == b.decay && a.size == b.size && in.preDelayMs == mInputs.preDelayMs &&
                    a.hold == b.hold && a.dualHorizon == b.dualHorizon &&
                    a.horizonRatio == b.horizonRatio;
  if (mCurveValid && same) return false;
  mInputs = in;
  mCurveValid = true;
  mCurve.Compute(in.envelope, kPreviewWindows[mWindowIndex]);
  mShownWindow = mCurve.window;
  mTailVisible = mCurve.tailVisible;
  // Without this the cached layer would still count as valid and the old curve would stay on
  // screen.
  mCurveLayer.reset();
  return true;
}

// ---- events --------------------------------------------------------------------------

void OzariDisplay::OnMouseOver(float x, float y, const IMouseMod& mod) {
  if (IGraphics* g = GetUI())
    g->SetMouseCursor(kTimeBox.Contains(x, y) ? ECursor::Hand : ECursor::Arrow);
  IControl::OnMouseOver(x, y, mod);
}

void OzariDisplay::OnMouseOut() {
  if (IGraphics* g = GetUI()) g->SetMouseCursor(ECursor::Arrow);
  IControl::OnMouseOut();
}

void OzariDisplay::OnMouseDown(float x, float y, const IMouseMod& mod) {
  if (!mod.L || !kTimeBox.Contains(x, y)) return;
  // Wraps from the last window back to the first.
  mWindowIndex = (mWindowIndex + 1) % kNumWindows;
  // UpdateCurve does not compare the window index, so the curve has to be marked stale here or the
  // new window would not show.
  mCurveValid = false;
  SetDirty(false);
}

// ---- drawing -------------------------------------------------------------------------

void OzariDisplay::Draw(IGraphics& g) {
  const Inputs in = CurrentInputs();
  // Must come before the drawing steps, which read the curve, the tail flag and the shown window
  // that it sets.
  UpdateCurve(in);
  DrawBackground(g);
  DrawCurveLayer(g);
  DrawTexts(g, in);
}

void OzariDisplay::DrawBackground(IGraphics& g) {
  // The artwork uses constants alone, so no parameter change ever needs to reset this layer.
  DrawCachedLayer(g, *this, mBackground, [](IGraphics& g) {
    g.FillRoundRect(MixColour(kInk, kCharcoal, 0.35), kBounds, 5.f);
    g.FillRoundRect(kInk, IRECT(403.f, 103.f, 957.f, 229.f), 3.f);
    DrawGrain(g, IRECT(404.f, 104.f, 956.f, 228.f), 248095u, 80.f, 2);
    g.DrawRoundRect(IColor(90, 0, 0, 0), IRECT(402.5f, 102.5f, 957.5f, 229.5f), 3.f, nullptr, 1.2f);
    const IColor grid = kBasalt.WithAlpha(76);
    for (int i = 0; i <= 8; ++i) {
      const float x = kPlot.L + kPlot.W() * i / 8.f;
      g.DrawLine(grid, x, kPlot.T, x, kPlot.B);
    }
    for (int i = 0; i <= 4; ++i) {
      const float y = kPlot.T + kPlot.H() * i / 4.f;
      g.DrawLine(grid, kPlot.L, y, kPlot.R, y);
    }
    // Drawn over the lowest grid line to make the time axis stand out from the grid.
    g.DrawLine(kBasalt.WithAlpha(216), kPlot.L, kPlot.B, kPlot.R, kPlot.B);
    g.DrawLine(kBasalt.WithAlpha(165), 777.f, 130.f, 777.f, 229.f);
    g.DrawRoundRect(kBasalt, kBounds, 5.f);
  });
}

void OzariDisplay::DrawCurveLayer(IGraphics& g) {
  DrawCachedLayer(g, *this, kCurveArea, mCurveLayer, [this](IGraphics& g) {
    const auto& pts = mCurve.points;
    g.PathClear();
    // The filled shape starts and ends on the baseline, so closing it runs along the bottom of the
    // plot.
    g.PathMoveTo(ScreenX(pts[0].x), kPlot.B);
    PathSegments(g, mCurve);
    g.PathLineTo(ScreenX(pts.back().x), kPlot.B);
    g.PathClose();
    g.PathFill(
        MakeVerticalGradient(kPlot, {{kEmber.WithAlpha(122), 0.f}, {kEmber.WithAlpha(8), 1.f}}));

    const IStrokeOptions round(ELineCap::Round, ELineJoin::Round);
    // The curve is walked again as an open path, so that the stroke leaves out the right edge and
    // baseline that closed the fill.
    g.PathClear();
    g.PathMoveTo(ScreenX(pts[0].x), ScreenY(pts[0].y));
    PathSegments(g, mCurve);
    g.PathStroke(kIvory, 1.75f, round);

    if (mTailVisible) {
      // The arrowhead reaches 2.5 units above and below y, so keeping y 3 units inside the plot
      // stops a very low tail from pushing it over the edge.
      const float y = std::clamp(ScreenY(pts.back().y), kPlot.T + 3.f, kPlot.B - 3.f);
      g.PathClear();
      g.PathMoveTo(kPlot.R - 5.f, y - 2.5f);
      g.PathLineTo(kPlot.R, y);
      g.PathLineTo(kPlot.R - 5.f, y + 2.5f);
      g.PathStroke(kIvory, 1.2f);
    }
  });
}

void OzariDisplay::DrawTexts(IGraphics& g, const Inputs& in) {
  char text[32];

  DrawTracked(g, "DECAY PREVIEW", 411.f, 113.f, 9.5f, kMist, 1.f, kAlignLeft, kFontRegular);

  // TIME box with its chevron.
  g.DrawRect(kBasalt, kTimeBox, nullptr, 0.8f);
  std::snprintf(text, sizeof text, "TIME %.0f s", kPreviewWindows[mWindowIndex]);
  const float my = kTimeBox.MH();
  DrawTracked(g, text, kTimeBox.MW() - 7.f, my, 9.5f, kIvory, 0.6f, kAlignCentre, kFontRegular);
  g.PathClear();
  g.PathMoveTo(kTimeBox.R - 14.f, my - 2.f);
  g.PathLineTo(kTimeBox.R - 10.f, my + 2.f);
  g.PathLineTo(kTimeBox.R - 6.f, my - 2.f);
  g.PathStroke(kEmberBright, 1.f);

  // The clamp keeps a mode outside 0..2 from indexing past the three names.
  DrawTracked(g, kModeNames[std::clamp(in.mode, 0, 2)], kRight, 113.f, 12.f, kMist, 1.2f,
              kAlignRight, kFontBold);

  // Readout: the figures right-aligned against the unit's column.
  const Texts t = MakeTexts(in.envelope.decay, in.envelope.hold, mShownWindow);
  IRECT unitBounds;
  const float unit = g.MeasureText(IText(16.f, kMist, kFontRegular), "s", unitBounds);
  // Leaves room for the unit, taken as at least 7 wide, plus gaps of 3 and 4: a width of 8 puts
  // the right edge at 950 - 11 - 4 = 935. The room is kept in hold too, where no unit is drawn.
  const IRECT readout(780.f, 124.f, kRight - (std::max(unit, 7.f) + 3.f) - 4.f, 190.f);
  g.DrawText(IText(t.readoutSize, kIvory, kFontBold, EAlign::Far, EVAlign::Middle), t.readout,
             readout);
  if (t.showUnit)
    g.DrawText(IText(16.f, kMist, kFontRegular, EAlign::Far, EVAlign::Bottom), "s",
               IRECT(readout.R, 124.f, kRight, 178.f));

  // Axis labels.
  auto axis = [](EAlign align) { return IText(10.f, kMist, kFontRegular, align, EVAlign::Middle); };
  g.DrawText(axis(EAlign::Near), "0", IRECT(kPlot.L, 216.f, kPlot.L + 45.f, 233.f));
  // An empty middle label is skipped.
  if (t.middle[0])
    g.DrawText(axis(EAlign::Center), t.middle,
               IRECT(kPlot.MW() - 40.f, 216.f, kPlot.MW() + 40.f, 233.f));
  g.DrawText(axis(EAlign::Far), t.right, IRECT(kPlot.R - 95.f, 216.f, kPlot.R, 233.f));

  DrawTracked(g, t.footer, kRight, 219.f, 9.f, kMist, 0.9f, kAlignRight, kFontRegular);
}

}  // namespace ozariui
