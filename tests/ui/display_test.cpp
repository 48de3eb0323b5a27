/*
 * Follows the decay picture from its formula to the drawn pixels. The first tests evaluate the
 * envelope as a function of time, then the curve sampled from it over a window, with its tangents
 * and segments, all without an editor. The later ones check how parameter values become envelope
 * inputs and texts, and then attach the display to an off-screen editor. There a test sets
 * parameters or clicks the time box, draws a frame, and reads both the display's own state and the
 * pixels. State read from the display after a change is that of the last drawn frame, so drawing
 * comes first.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "ui/DecayCurve.h"
#include "ui/OzariDisplay.h"
#include "ui/editor_fixture.h"

using ozariui::DecayCurve;
using ozariui::DecayEnvelope;
using ozariui::OzariDisplay;
using uitest::Luma;

namespace {

DecayEnvelope Envelope(double decay, double preDelayMs, double sizePct, bool hold = false,
                       double dualPct = 0.0, double ratio = 3.0) {
  // Arguments use the units of the knobs and are converted here: 20 ms becomes 0.02 s and 50 %
  // becomes 0.5. The decay is already in seconds.
  DecayEnvelope e;
  e.decay = decay;
  e.preDelay = preDelayMs / 1000.0;
  e.size = sizePct * 0.01;
  e.hold = hold;
  e.dualHorizon = dualPct * 0.01;
  e.horizonRatio = ratio;
  return e;
}

DecayCurve Curve(const DecayEnvelope& e, double window) {
  DecayCurve c;
  c.Compute(e, window);
  return c;
}

}  // namespace

TEST(DecayEnvelope, falls_by_sixty_decibels_over_the_decay_time_after_the_build_up) {
  struct Case {
    double decay, preDelayMs, sizePct, dualPct, ratio, slope;  // slope: the decay that rules
  };
  // In the last case the second slope has the whole share, so the tail falls over 2 s * 4 = 8 s
  // instead of 2 s.
  for (const Case& c : {Case{1.8, 20, 50, 0, 3, 1.8}, Case{0.2, 0, 0, 0, 3, 0.2},
                        Case{30, 250, 100, 0, 3, 30}, Case{2, 10, 50, 100, 4, 8}}) {
    const DecayEnvelope e = Envelope(c.decay, c.preDelayMs, c.sizePct, false, c.dualPct, c.ratio);
    const double end = e.preDelay + e.BuildUp();
    EXPECT_DOUBLE_EQ(e(end), 1.0);
    // Sixty decibels down is a factor of 0.001 in level. The decay time counts from the end of the
    // build-up, not from the end of the pre-delay.
    EXPECT_NEAR(e(end + c.slope), 0.001, 1e-12) << c.decay;
    EXPECT_EQ(e(e.preDelay), 0.0);
    EXPECT_EQ(e(-1.0), 0.0);
  }
}

TEST(DecayEnvelope, dual_horizon_mixes_the_two_slopes_by_its_share) {
  const DecayEnvelope e = Envelope(2.0, 0, 50, false, 25, 4);
  const double t = e.BuildUp() + 2.0;
  // After 2 s the main slope has reached 0.001. The second one takes 2 * 4 = 8 s, so it is a
  // quarter of the way, at 0.001^0.25 or about 0.178. With shares of 0.75 and 0.25 the level is
  // about 0.045.
  EXPECT_NEAR(e(t), 0.75 * 0.001 + 0.25 * std::pow(0.001, 0.25), 1e-12);
}

TEST(DecayCurve, held_tail_rises_over_the_build_up_and_stays_at_the_hold_level) {
  const DecayCurve c = Curve(Envelope(1.8, 20, 50, true), 10.0);
  // A held tail does not fall, yet it must not count as running past the window.
  EXPECT_FALSE(c.tailVisible);
  // Point 1 is the end of the pre-delay and point 13 the end of the build-up, so the points
  // between them must climb strictly and stay below the hold level.
  for (int i = 2; i < 13; ++i) {
    EXPECT_GT(c.points[i].y, c.points[i - 1].y) << i;
    EXPECT_LT(c.points[i].y, DecayEnvelope::kHoldLevel);
  }
  for (int i = 13; i < DecayCurve::kNumPoints; ++i)
    EXPECT_DOUBLE_EQ(c.points[i].y, DecayEnvelope::kHoldLevel) << i;
  EXPECT_DOUBLE_EQ(c.points.back().x, 1.0);
}

TEST(DecayCurve, arrow_head_shows_only_while_the_tail_outlasts_the_window) {
  struct Case {
    double decay, window;
    bool visible;
  };
  // The last case is judged at the widened half-second window, not at 0.1 s.
  for (const Case& c : {Case{5, 2, true}, Case{5, 10, false}, Case{30, 10, true},
                        Case{1.8, 2, false}, Case{0.2, 0.1, false}}) {
    EXPECT_EQ(Curve(Envelope(c.decay, 20, 50), c.window).tailVisible, c.visible)
        << c.decay << " s in " << c.window << " s";
  }
}

TEST(DecayCurve, pre_delay_keeps_the_curve_on_the_baseline_then_it_reaches_full_level) {
  // 250 ms of a 2 s window is 12.5 %; full level follows within the build-up time, which
  // Size sets between 0.2 % and 1.6 % of the width.
  for (double size : {0.0, 50.0, 100.0}) {
    const DecayCurve c = Curve(Envelope(1.8, 250, size), 2.0);
    // Point positions are fractions of the window: 0.25 s / 2 s = 0.125.
    EXPECT_DOUBLE_EQ(c.points[1].x, 0.125);
    EXPECT_EQ(c.points[1].y, 0.0);
    const double full = c.points[13].x - 0.125;
    EXPECT_DOUBLE_EQ(c.points[13].y, 1.0);
    // In this 2 s window the limits stand for a build-up of 4 ms to 32 ms. The tiny margin absorbs
    // rounding in the subtraction.
    EXPECT_GE(full, 0.002 - 1e-12) << size;
    EXPECT_LE(full, 0.016 + 1e-12) << size;
    for (int j = 0; j < DecayCurve::kNumSegments; ++j) {
      const auto s = c.Segment(j);
      // The inner control points must lie on the baseline too. With just the end points at zero,
      // the stroke could still bulge before the sound starts.
      if (s.end.x <= 0.125) {
        EXPECT_EQ(s.c1.y, 0.0);
        EXPECT_EQ(s.c2.y, 0.0);
        EXPECT_EQ(s.end.y, 0.0);
      }
    }
  }
}

TEST(DecayCurve, segments_never_overshoot_their_end_levels_and_run_left_to_right) {
  const DecayEnvelope cases[] = {Envelope(1.8, 20, 50), Envelope(0.2, 0, 0),
                                 Envelope(30, 250, 100, false, 100, 8), Envelope(5, 20, 50, true),
                                 Envelope(0.5, 100, 20, false, 60, 1.5)};
  for (const DecayEnvelope& e : cases) {
    for (double window : {2.0, 10.0, 60.0, 240.0}) {
      const DecayCurve c = Curve(e, window);
      for (int j = 0; j < DecayCurve::kNumSegments; ++j) {
        const auto s = c.Segment(j);
        const double lo = std::min(s.start.y, s.end.y), hi = std::max(s.start.y, s.end.y);
        // A cubic Bézier stays within the hull of its four points. With both inner points between
        // the end levels the stroke cannot overshoot, and with x in rising order it cannot turn
        // back.
        for (double y : {s.c1.y, s.c2.y}) {
          EXPECT_GE(y, lo);
          EXPECT_LE(y, hi);
        }
        EXPECT_LE(s.start.x, s.c1.x);
        EXPECT_LE(s.c1.x, s.c2.x);
        EXPECT_LE(s.c2.x, s.end.x);
      }
    }
  }
}

TEST(DecayCurve, tangents_follow_the_monotone_shape) {
  const DecayCurve c = Curve(Envelope(1.8, 20, 50), 10.0);
  // A zero tangent at the start, the corner and the peak lets the curve leave and enter these
  // points level, so it neither dips below the baseline nor rises above full level.
  EXPECT_EQ(c.tangents[0], 0.0);
  EXPECT_EQ(c.tangents[1], 0.0);   // the corner where the build-up starts
  EXPECT_EQ(c.tangents[13], 0.0);  // the peak
  for (int k = 2; k < 13; ++k) EXPECT_GT(c.tangents[k], 0.0) << k;
  for (int k = 14; k < DecayCurve::kNumPoints; ++k) EXPECT_LT(c.tangents[k], 0.0) << k;
  // The last tangent is the slope of the last interval.
  const auto& p = c.points;
  // The last point has no interval to its right, so its tangent comes from the one on its left.
  const int n = DecayCurve::kNumPoints - 1;
  EXPECT_DOUBLE_EQ(c.tangents[n], (p[n].y - p[n - 1].y) / (p[n].x - p[n - 1].x));
}

TEST(DecayCurve, window_shorter_than_half_a_second_is_widened) {
  const DecayCurve c = Curve(Envelope(1.8, 20, 50), 0.1);
  EXPECT_EQ(c.window, DecayCurve::kMinWindow);
  // The position must use the widened window: 0.02 / 0.5 = 0.04, where the requested 0.1 s would
  // have put it at 0.2.
  EXPECT_DOUBLE_EQ(c.points[1].x, 0.02 / 0.5);
}

TEST(DecayCurve, pre_delay_beyond_the_window_is_clamped_to_its_right_edge) {
  const DecayCurve c = Curve(Envelope(1.8, 250, 50), 0.2);  // widened to 0.5 s, still inside
  EXPECT_DOUBLE_EQ(c.points[1].x, 0.5);
  for (const auto& p : c.points) {
    EXPECT_GE(p.x, 0.0);
    EXPECT_LE(p.x, 1.0);
  }
}

// ---- the display control ----------------------------------------------------------------

TEST(DecayPreviewInputs, freeze_holds_the_tail_in_eclipse_only) {
  struct Case {
    double mode, freeze;
    bool hold;
  };
  for (const Case& c :
       {Case{2, 1, true}, Case{2, 0, false}, Case{0, 1, false}, Case{1, 1, false}}) {
    // ReadInputs gets its values through a function from parameter index to plain value, so no
    // plug-in is needed. Parameters other than Mode and Freeze answer with their defaults.
    const auto in = OzariDisplay::ReadInputs([&](int idx) {
      if (idx == kMode) return c.mode;
      if (idx == kFreeze) return c.freeze;
      return kParamDefs[idx].defaultValue;
    });
    EXPECT_EQ(in.envelope.hold, c.hold) << c.mode << " " << c.freeze;
    EXPECT_EQ(in.mode, int(c.mode));
  }
}

TEST(DecayPreviewTexts, readout_axis_and_footer_follow_the_hold_state) {
  struct Case {
    double decay, window;
    bool hold;
    const char *readout, *middle, *right, *footer;
    float size;
    bool unit;
  };
  // The readout keeps three digits, so the decimals drop from two to one between 9.99 and 10.0.
  // The middle label is half the window. While held, the decay of 5.0 is not shown: HOLD takes its
  // place in a smaller size, without a unit, and the middle label is empty.
  const Case cases[] = {
      {1.8, 10, false, "1.80", "5", "10 s", "DECAY", 66.f, true},
      {9.99, 2, false, "9.99", "1", "2 s", "DECAY", 66.f, true},
      {10.0, 60, false, "10.0", "30", "60 s", "DECAY", 66.f, true},
      {30.0, 240, false, "30.0", "120", "240 s", "DECAY", 66.f, true},
      {5.0, 10, true, "HOLD", "", "HELD", "CAPTURE HELD", 48.f, false},
  };
  for (const Case& c : cases) {
    const auto t = OzariDisplay::MakeTexts(c.decay, c.hold, c.window);
    EXPECT_STREQ(t.readout, c.readout);
    EXPECT_STREQ(t.middle, c.middle);
    EXPECT_STREQ(t.right, c.right);
    EXPECT_STREQ(t.footer, c.footer);
    EXPECT_EQ(t.readoutSize, c.size);
    EXPECT_EQ(t.showUnit, c.unit);
  }
}

namespace {

struct DisplayFixture : uitest::EditorFixture {
  OzariDisplay* display = nullptr;

  // Leaves the display as the sole control and renews the pointer to it. It has to be called again
  // after Make, as the tests that change the scale do.
  void Attach() {
    g->RemoveAllControls();
    display = new OzariDisplay();
    g->AttachControl(display, 8);
  }
  void SetUp() override {
    // The base class goes first, because Attach needs the graphics.
    EditorFixture::SetUp();
    Attach();
  }
  // The point lies inside the time box. A left click moves to the next window, in the order 2, 10,
  // 60, 240 s and back to 2; index 0 is the 2 s window.
  void ClickTime(const IMouseMod& mod = IMouseMod(true)) { Click(650.f, 113.f, mod); }
  // Shows the window of the given index (clicks from the current one).
  void ShowWindow(int index) {
    while (display->WindowIndex() != index) ClickTime();
  }
  void Redraw() {
    // Marks the display for drawing before the frame, for parameters changed after it was already
    // drawn.
    display->SetDirty(false);
    g->OnFrame();
  }
};

}  // namespace

TEST_F(DisplayFixture, time_box_cycles_the_window_and_returns_after_four_clicks) {
  g->OnFrame();
  EXPECT_EQ(display->ShownWindow(), 10.0);
  for (double expected : {60.0, 240.0, 2.0, 10.0}) {
    ClickTime();
    g->OnFrame();
    EXPECT_EQ(display->ShownWindow(), expected);
  }
  // Right presses and presses beside the box change nothing; the host hears nothing.
  ClickTime(IMouseMod(false, true));
  Click(560.f, 113.f);
  Click(650.f, 160.f);
  g->OnFrame();
  EXPECT_EQ(display->ShownWindow(), 10.0);
  // The window is a matter of the view and not a parameter, so even the clicks that changed it
  // must leave the host's event list empty.
  EXPECT_TRUE(Host().events.empty());
}

TEST_F(DisplayFixture, frozen_eclipse_draws_a_flat_held_level) {
  SetPlain(kMode, 2);
  SetPlain(kFreeze, 1);
  g->OnFrame();
  EXPECT_TRUE(display->LastInputs().envelope.hold);
  EXPECT_FALSE(display->TailVisible());
  // The stroke runs level at 0.38 of the plot's usable height across the window.
  const float held = OzariDisplay::kPlot.B - 0.38f * (OzariDisplay::kPlot.H() - 6.f);
  // Three points far apart must be bright on the line and dark 6 units above it, which a sloping
  // stroke could not satisfy.
  for (float x : {480.f, 600.f, 740.f}) {
    EXPECT_GT(Luma(At(x, held)), 150) << x;
    EXPECT_LT(Luma(At(x, held - 6.f)), 60) << x;
  }
  // Freeze in another Mode holds nothing: the 1.8 s tail has gone by mid-window.
  SetPlain(kMode, 1);
  Redraw();
  EXPECT_FALSE(display->LastInputs().envelope.hold);
  EXPECT_LT(Luma(At(600.f, held)), 60);
}

TEST_F(DisplayFixture, long_tail_gets_the_arrow_head_in_the_short_window_only) {
  // At scale 2 the 2 unit offset of the arrow's arm is 4 pixels, enough to tell the arm from the
  // curve's end.
  Make(2.f);
  Attach();
  SetPlain(kDecay, 5.0);
  SetPlain(kPreDelay, 20.0);
  SetPlain(kSize, 50.0);
  SetPlain(kDualHorizon, 0.0);
  // The lower arm of the head lies 2 units below the curve's end.
  const float armX = OzariDisplay::kPlot.R - 4.f;
  // 0.0664 is the level left at the end of the 2 s window: about 1.96 s of a 5 s decay have passed
  // after the pre-delay and build-up, and 0.001^(1.96 / 5) is near 0.066.
  const float endY = OzariDisplay::kPlot.B - 0.0664f * (OzariDisplay::kPlot.H() - 6.f);
  ShowWindow(0);
  g->OnFrame();
  EXPECT_TRUE(display->TailVisible());
  EXPECT_GT(Luma(At(armX, endY + 2.f)), 110);
  ShowWindow(1);
  g->OnFrame();
  EXPECT_FALSE(display->TailVisible());
  EXPECT_LT(Luma(At(armX, endY + 2.f)), 60);
}

TEST_F(DisplayFixture, pre_delay_leaves_the_start_of_the_plot_empty) {
  SetPlain(kPreDelay, 250.0);
  ShowWindow(0);
  g->OnFrame();
  // 12.5 % of the plot is 42.5 units: nothing above the baseline before, the fill after.
  const IRECT& p = OzariDisplay::kPlot;
  // The three probes stop short of the corner at 42.5 units.
  for (float x : {p.L + 8.f, p.L + 25.f, p.L + 40.f}) {
    const IColor c = At(x, 160.f);
    // Red and green nearly equal mean there is no fill here, since the fill is clearly redder than
    // it is green.
    EXPECT_LT(std::abs(c.R - c.G), 8) << x;
  }
  // Full level comes at most 1.6 % of the width, about 5.4 units, after the corner, so 56 units is
  // well inside the fill.
  const IColor fill = At(p.L + 56.f, 160.f);
  EXPECT_GT(fill.R - fill.G, 20);
}

TEST_F(DisplayFixture, after_a_scale_change_the_display_is_redrawn_at_the_new_scale) {
  // Samples every third pixel in both directions, enough to compare two whole pictures without
  // reading all of them.
  auto picture = [&] {
    std::vector<IColor> v;
    for (int y = 0; y < g->BackingHeight(); y += 3)
      for (int x = 0; x < g->BackingWidth(); x += 3) v.push_back(g->GetPixel(x, y));
    return v;
  };
  Make(2.f);
  Attach();
  g->OnFrame();
  const auto fresh = picture();
  Make(0.75f);
  Attach();
  // This frame at 0.75 is needed so that the display has already been drawn at the old scale when
  // the resize comes.
  g->OnFrame();
  g->Resize(1000, 760, 2.f, false);
  g->OnFrame();
  // The samples must match exactly, so anything still drawn from the 0.75 scale would show up as a
  // difference.
  EXPECT_TRUE(picture() == fresh);
}
