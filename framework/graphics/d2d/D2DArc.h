#pragma once
// Circular arcs as cubic Béziers of at most 90 degrees each: exact to about 0.03 % of the
// radius and drawn identically by every Direct2D (AddArc is not, everywhere).

#include <algorithm>
#include <cmath>

namespace d2darc {

// Angles in degrees, 0 at 12 o'clock, clockwise on screen (y down); a2 < a1 runs the
// other way. Calls start(x, y) once with the arc's first point, then
// cubic(c1x, c1y, c2x, c2y, x, y) per piece. A zero radius gives the centre and no piece;
// anything not finite gives nothing.
template <typename Start, typename Cubic>
void ArcToCubics(double cx, double cy, double r, double a1, double a2, Start&& start,
                 Cubic&& cubic) {
  constexpr double kPi = 3.14159265358979323846;
  if (!std::isfinite(cx) || !std::isfinite(cy) || !std::isfinite(a1) || !std::isfinite(a2) ||
      !std::isfinite(r))
    return;
  if (!(r > 0.0)) {
    start(cx, cy);
    return;
  }
  // Beyond two turns more turns draw nothing new: at most two, keeping the end angle.
  double sweep = a2 - a1;
  if (std::fabs(sweep) > 720.0) sweep = std::copysign(360.0 + std::fmod(std::fabs(sweep), 360.0), sweep);
  const int pieces = std::max(1, static_cast<int>(std::ceil(std::fabs(sweep) / 90.0 - 1e-9)));
  const double step = sweep / pieces * kPi / 180.0;
  // Control-arm length for a piece of angle step.
  const double k = 4.0 / 3.0 * std::tan(step / 4.0) * r;
  auto point = [&](double a, double& x, double& y) {
    x = cx + std::sin(a) * r;
    y = cy - std::cos(a) * r;
  };
  double a = a1 * kPi / 180.0;
  double x0, y0;
  point(a, x0, y0);
  start(x0, y0);
  for (int i = 0; i < pieces; ++i) {
    const double b = a + step;
    double x1, y1;
    point(b, x1, y1);
    // The tangent at angle t (clockwise direction) is (cos t, sin t).
    cubic(x0 + k * std::cos(a), y0 + k * std::sin(a), x1 - k * std::cos(b),
          y1 - k * std::sin(b), x1, y1);
    a = b;
    x0 = x1;
    y0 = y1;
  }
}

}  // namespace d2darc
