#pragma once
// The decay preview's model: the loudness envelope of the tail the knobs describe, and the
// sampled curve with monotone tangents that the display strokes as Bezier segments. Pure
// arithmetic, no drawing.

#include <array>

namespace ozariui {

struct DecayEnvelope {
  double decay = 1.8;         // D, seconds to fall by 60 dB
  double preDelay = 0.0;      // P, seconds of silence first
  double size = 0.5;          // S, 0..1, sets the build-up time
  double dualHorizon = 0.0;   // H, 0..1 share of the second slope
  double horizonRatio = 3.0;  // R, the second slope is R times longer
  bool hold = false;          // a frozen tail stays at kHoldLevel

  static constexpr double kHoldLevel = 0.38;

  // B: how long the level takes to rise to full after the pre-delay.
  double BuildUp() const { return size * 0.028 + 0.004; }
  // Level 0..1 at t seconds after the input.
  double operator()(double t) const;
};

// A point of the curve as a fraction of the window (x) and of full level (y).
struct CurvePoint {
  double x = 0.0, y = 0.0;
};

// One cubic Bezier segment between two neighbouring curve points (unit coordinates).
struct CurveSegment {
  CurvePoint start, c1, c2, end;
};

struct DecayCurve {
  static constexpr int kNumPoints = 254;
  static constexpr int kNumSegments = kNumPoints - 1;
  static constexpr double kMinWindow = 0.5;

  std::array<CurvePoint, kNumPoints> points{};
  std::array<double, kNumPoints> tangents{};  // dy/dx at each point
  double window = 10.0;                       // seconds across the plot
  bool tailVisible = false;                   // still above -60 dB at the right edge

  void Compute(const DecayEnvelope& envelope, double requestedWindow);
  // Segment j (0 .. kNumSegments - 1); the control levels never leave the span of the
  // segment's end levels, so the stroked curve cannot overshoot.
  CurveSegment Segment(int j) const;
};

}  // namespace ozariui
