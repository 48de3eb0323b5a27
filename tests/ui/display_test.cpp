#include <gtest/gtest.h>

#include <cmath>

#include "ui/DecayCurve.h"

using ozariui::DecayCurve;
using ozariui::DecayEnvelope;

namespace {

DecayEnvelope Envelope(double decay, double preDelayMs, double sizePct, bool hold = false,
                       double dualPct = 0.0, double ratio = 3.0) {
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
  for (const Case& c : {Case{1.8, 20, 50, 0, 3, 1.8}, Case{0.2, 0, 0, 0, 3, 0.2},
                        Case{30, 250, 100, 0, 3, 30}, Case{2, 10, 50, 100, 4, 8}}) {
    const DecayEnvelope e = Envelope(c.decay, c.preDelayMs, c.sizePct, false, c.dualPct, c.ratio);
    const double end = e.preDelay + e.BuildUp();
    EXPECT_DOUBLE_EQ(e(end), 1.0);
    EXPECT_NEAR(e(end + c.slope), 0.001, 1e-12) << c.decay;
    EXPECT_EQ(e(e.preDelay), 0.0);
    EXPECT_EQ(e(-1.0), 0.0);
  }
}

TEST(DecayEnvelope, dual_horizon_mixes_the_two_slopes_by_its_share) {
  const DecayEnvelope e = Envelope(2.0, 0, 50, false, 25, 4);
  const double t = e.BuildUp() + 2.0;
  EXPECT_NEAR(e(t), 0.75 * 0.001 + 0.25 * std::pow(0.001, 0.25), 1e-12);
}

TEST(DecayCurve, held_tail_rises_over_the_build_up_and_stays_at_the_hold_level) {
  const DecayCurve c = Curve(Envelope(1.8, 20, 50, true), 10.0);
  EXPECT_FALSE(c.tailVisible);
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
    EXPECT_DOUBLE_EQ(c.points[1].x, 0.125);
    EXPECT_EQ(c.points[1].y, 0.0);
    const double full = c.points[13].x - 0.125;
    EXPECT_DOUBLE_EQ(c.points[13].y, 1.0);
    EXPECT_GE(full, 0.002 - 1e-12) << size;
    EXPECT_LE(full, 0.016 + 1e-12) << size;
    for (int j = 0; j < DecayCurve::kNumSegments; ++j) {
      const auto s = c.Segment(j);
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
  EXPECT_EQ(c.tangents[0], 0.0);
  EXPECT_EQ(c.tangents[1], 0.0);   // the corner where the build-up starts
  EXPECT_EQ(c.tangents[13], 0.0);  // the peak
  for (int k = 2; k < 13; ++k) EXPECT_GT(c.tangents[k], 0.0) << k;
  for (int k = 14; k < DecayCurve::kNumPoints; ++k) EXPECT_LT(c.tangents[k], 0.0) << k;
  // The last tangent is the slope of the last interval.
  const auto& p = c.points;
  const int n = DecayCurve::kNumPoints - 1;
  EXPECT_DOUBLE_EQ(c.tangents[n], (p[n].y - p[n - 1].y) / (p[n].x - p[n - 1].x));
}

TEST(DecayCurve, window_shorter_than_half_a_second_is_widened) {
  const DecayCurve c = Curve(Envelope(1.8, 20, 50), 0.1);
  EXPECT_EQ(c.window, DecayCurve::kMinWindow);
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
