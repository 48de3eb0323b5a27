/*
 * Runs ArcToCubics over arcs of different sweep and checks the cubics it emits against the ideal
 * circle. Arc collects the pieces as Cubic values, each with its own start point, so a test can
 * evaluate one piece without its neighbours. AngleOf turns sampled points back into degrees, to be
 * compared with the angle expected at that parameter.
 */
#include "framework/graphics/d2d/D2DArc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

struct Cubic {
  double x0, y0, ax, ay, bx, by, x, y;
};

std::vector<Cubic> Arc(double cx, double cy, double r, double a1, double a2, double& sx,
                       double& sy) {
  std::vector<Cubic> out;
  double px = 0, py = 0;
  d2darc::ArcToCubics(
      cx, cy, r, a1, a2, [&](double x, double y) { sx = px = x, sy = py = y; },
      [&](double ax, double ay, double bx, double by, double x, double y) {
        out.push_back({px, py, ax, ay, bx, by, x, y});
        // Moves the pen only after the piece is stored, since px and py are that piece's start.
        px = x, py = y;
      });
  return out;
}

// Angle of a point around the centre: 0 at 12 o'clock, clockwise, in degrees.
double AngleOf(double cx, double cy, double x, double y) {
  return std::atan2(x - cx, cy - y) * 180.0 / 3.14159265358979323846;
}

struct ArcCase {
  double a1, a2;
  int pieces;
};

TEST(ArcToCubics, pieces_stay_on_the_circle_and_run_the_right_way) {
  const ArcCase cases[] = {{0, 90, 1},   {0, 90.5, 2},  {-45, 45, 1}, {0, 360, 4},
                           {90, 0, 1},   {30, -300, 4}, {0, 720, 8},  {10, 10, 1}};
  const double cx = 50, cy = 40, r = 30;
  for (const ArcCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.a1 << " to " << c.a2);
    double sx = 0, sy = 0;
    const auto pieces = Arc(cx, cy, r, c.a1, c.a2, sx, sy);
    ASSERT_EQ(static_cast<int>(pieces.size()), c.pieces);
    EXPECT_NEAR(AngleOf(cx, cy, sx, sy), std::remainder(c.a1, 360.0), 1e-9);
    // Signed degrees per piece: 30 to -300 in 4 pieces gives -82.5, so the checks below work in
    // both directions.
    const double sweep = (c.a2 - c.a1) / c.pieces;
    for (size_t i = 0; i < pieces.size(); ++i) {
      const Cubic& p = pieces[i];
      // Sample the curve: radius within 0.03 % and angle moving monotonically with the sweep.
      double last = c.a1 + sweep * static_cast<double>(i);
      for (int k = 1; k <= 16; ++k) {
        const double t = k / 16.0, u = 1 - t;
        const double x = u * u * u * p.x0 + 3 * u * u * t * p.ax + 3 * u * t * t * p.bx + t * t * t * p.x;
        const double y = u * u * u * p.y0 + 3 * u * u * t * p.ay + 3 * u * t * t * p.by + t * t * t * p.y;
        EXPECT_NEAR(std::hypot(x - cx, y - cy), r, 3e-4 * r);
        const double expected = c.a1 + sweep * (static_cast<double>(i) + t);
        double a = AngleOf(cx, cy, x, y);
        // atan2 wraps at 180 degrees, so the missing whole turns are added back: a measured -90
        // where 270 is expected becomes 270.
        a += 360.0 * std::round((expected - a) / 360.0);
        EXPECT_NEAR(a, expected, 0.6);  // t is not linear in angle
        if (sweep != 0) {
          EXPECT_GT((a - last) * sweep, -1e-9);
        }
        last = a;
      }
    }
    EXPECT_NEAR(AngleOf(cx, cy, pieces.back().x, pieces.back().y),
                std::remainder(c.a2, 360.0) == -180 ? 180 : std::remainder(c.a2, 360.0), 1e-6);
  }
}

TEST(ArcToCubics, zero_radius_is_the_centre) {
  double sx = -1, sy = -1;
  // The start callback still runs and replaces the -1 values, though no cubic follows.
  EXPECT_TRUE(Arc(5, 6, 0, 0, 90, sx, sy).empty());
  EXPECT_EQ(sx, 5);
  EXPECT_EQ(sy, 6);
}

}  // namespace
