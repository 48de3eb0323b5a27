/*
 * Evaluates the tail's level over time and samples it into a fixed set of points. Compute fills
 * the points first and then the tangents from them; Segment only reads both, so it must follow
 * Compute.
 */
#include "ui/DecayCurve.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ozariui {

namespace {
constexpr double kLn001 = -6.907755278982137;  // ln(0.001): the level after D seconds
}

double DecayEnvelope::operator()(double t) const {
  const double u = t - preDelay;
  if (u <= 0.0) return 0.0;
  const double b = BuildUp();
  if (u < b) return std::sin(u * (std::numbers::pi / 2.0) / b) * (hold ? kHoldLevel : 1.0);
  if (hold) return kHoldLevel;
  // Both slopes start at 1 when the build-up ends, so the level joins without a step. With H =
  // 0.25 and R = 3, after D seconds it is 0.75 * 0.001 + 0.25 * 0.1 = 0.02575.
  const double k = (u - b) * kLn001;
  return std::exp(k / decay) * (1.0 - dualHorizon) +
         std::exp(k / (decay * horizonRatio)) * dualHorizon;
}

void DecayCurve::Compute(const DecayEnvelope& env, double requestedWindow) {
  window = std::max(requestedWindow, kMinWindow);
  tailVisible = !env.hold && env(window) > 0.001;

  const double w = window;
  const double b = env.BuildUp();
  const double e = env.preDelay + b;  // end of the build-up
  auto fraction = [w](double t) { return std::clamp(t / w, 0.0, 1.0); };

  points[0] = {0.0, 0.0};
  points[1] = {fraction(env.preDelay), 0.0};
  for (int i = 1; i <= 12; ++i) {
    const double t = b * i / 12.0 + env.preDelay;
    points[1 + i] = {fraction(t), env(t)};
  }
  // Sets the peak exactly instead of leaving it to rounding.
  points[13] = {fraction(e), env.hold ? DecayEnvelope::kHoldLevel : 1.0};
  // Samples crowd toward the start, where the curve bends most.
  for (int j = 1; j <= 240; ++j) {
    const double f = j / 240.0;
    // Cubing f puts half the samples in the first eighth of the span: j = 120 gives 0.125.
    const double t = (w - e) * f * f * f + e;
    points[13 + j] = {fraction(t), env(t)};
  }

  // Monotone cubic (PCHIP) tangents: a weighted harmonic mean of the neighbouring slopes,
  // zero at extrema and where a side has no width.
  tangents[0] = 0.0;
  for (int k = 1; k < kNumPoints - 1; ++k) {
    const double h0 = points[k].x - points[k - 1].x;
    const double h1 = points[k + 1].x - points[k].x;
    double m = 0.0;
    if (h0 > 0.0 && h1 > 0.0) {
      const double s0 = (points[k].y - points[k - 1].y) / h0;
      const double s1 = (points[k + 1].y - points[k].y) / h1;
      // Equal widths with slopes 1 and 3 give 1.5, below their plain mean of 2.
      if (s0 * s1 > 0.0) m = (3.0 * h0 + 3.0 * h1) / ((2.0 * h0 + h1) / s1 + (2.0 * h1 + h0) / s0);
    }
    tangents[k] = m;
  }
  const int last = kNumPoints - 1;
  const double hl = points[last].x - points[last - 1].x;
  tangents[last] = hl > 0.0 ? (points[last].y - points[last - 1].y) / hl : 0.0;
}

CurveSegment DecayCurve::Segment(int j) const {
  const CurvePoint& a = points[j];
  const CurvePoint& b = points[j + 1];
  const double d = (b.x - a.x) / 3.0;
  const double lo = std::min(a.y, b.y), hi = std::max(a.y, b.y);
  return {a,
          {a.x + d, std::clamp(a.y + tangents[j] * d, lo, hi)},
          {b.x - d, std::clamp(b.y - tangents[j + 1] * d, lo, hi)},
          b};
}

}  // namespace ozariui
