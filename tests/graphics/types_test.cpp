// Value types every control uses: rectangle arithmetic, transforms, angles.

#include <gtest/gtest.h>

#include "framework/graphics/IGraphicsTypes.h"

namespace {

// Pins down the geometry conventions that layout, hit testing and drawing depend on, with small
// numbers that can be checked by hand. Rectangles are given as left, top, right, bottom, with y
// growing downwards, and angles are degrees that run clockwise on screen. The last test covers the
// fixed-size text buffers, which must cut or hold text without losing the terminator.
TEST(Types, RectangleArithmetic) {
  const IRECT a(0, 0, 10, 10), b(5, 5, 20, 8), far(30, 30, 40, 40);
  EXPECT_EQ(a.Intersect(b), IRECT(5, 5, 10, 8));
  EXPECT_TRUE(a.Intersect(far).Empty());
  EXPECT_EQ(a.Union(b), IRECT(0, 0, 20, 10));
  EXPECT_EQ(IRECT().Union(b), b);  // an empty rectangle counts as absent
  EXPECT_EQ(b.Union(IRECT()), b);
  EXPECT_FALSE(a.Intersects(IRECT(10, 0, 20, 10)));  // touching edges do not overlap
  EXPECT_EQ(a.GetPadded(2), IRECT(-2, -2, 12, 12));
  EXPECT_EQ(a.GetHPadded(6).GetVPadded(2), IRECT(-6, -2, 16, 12));
  // Edges move outwards to whole pixels: 0.4 and 0.6 go down to 0, 9.2 and 9.9 go up to 10, so the
  // result covers the original.
  EXPECT_EQ(IRECT(0.4f, 0.6f, 9.2f, 9.9f).GetPixelAligned(), IRECT(0, 0, 10, 10));
  EXPECT_EQ(a.GetScaled(1.5f), IRECT(0, 0, 15, 15));
  // Half of each size goes to either side of the centre: 50 - 20 = 30 and 50 - 8 = 42.
  EXPECT_EQ(IRECT::MakeMidXYWH(50, 50, 40, 16), IRECT(30, 42, 70, 58));
  EXPECT_FLOAT_EQ(b.MW(), 12.5f);
  EXPECT_FLOAT_EQ(b.MH(), 6.5f);
  EXPECT_FLOAT_EQ(IRECT(5, 5, 5, 5).Area(), 0.f);
}

TEST(Types, ContainsIsHalfOpen) {
  // Left and top edges belong to the rectangle, right and bottom do not, so two neighbours sharing
  // an edge never both claim a point.
  const IRECT r(10, 10, 20, 20);
  struct Case {
    float x, y;
    bool inside;
  } cases[] = {{10, 10, true}, {19.99f, 19.99f, true}, {20, 15, false}, {15, 20, false},
               {9.99f, 15, false}};
  for (const Case& c : cases) EXPECT_EQ(r.Contains(c.x, c.y), c.inside) << c.x << "," << c.y;
  // For rectangles equal edges count as inside, unlike for points.
  EXPECT_TRUE(r.Contains(IRECT(10, 10, 20, 20)));
  EXPECT_FALSE(r.Contains(IRECT(10, 10, 21, 20)));
}

TEST(Types, AnglesAreDegreesFromTwelveOClockClockwise) {
  struct Case {
    float degrees, x, y;
  } cases[] = {{0, 0, -1}, {90, 1, 0}, {180, 0, 1}, {270, -1, 0}, {-90, -1, 0}};
  for (const Case& c : cases) {
    float x, y;
    // Zero degrees is straight up, which is y = -1 here, and -90 gives the same point as 270.
    PointOnCircle(0, 0, 1, c.degrees, x, y);
    EXPECT_NEAR(x, c.x, 1e-6f) << c.degrees;
    EXPECT_NEAR(y, c.y, 1e-6f) << c.degrees;
  }
}

TEST(Types, MatrixRotatesClockwiseOnScreenAndInverts) {
  IMatrix m;
  m.Rotate(90);
  double x = 1, y = 0;
  m.TransformPoint(x, y);
  EXPECT_NEAR(x, 0, 1e-12);
  EXPECT_NEAR(y, 1, 1e-12);  // right turns to down: clockwise with y downwards

  IMatrix t;
  // The point (1, 1) becomes (2, 3) and then (12, 8). Translating first would give (22, 18).
  t.Translate(10, 5).Scale(2, 3);  // scale first, then translate
  x = 1, y = 1;
  t.TransformPoint(x, y);
  EXPECT_DOUBLE_EQ(x, 12);
  EXPECT_DOUBLE_EQ(y, 8);
  IMatrix inv = t;
  ASSERT_TRUE(inv.Invert());
  inv.TransformPoint(x, y);
  EXPECT_NEAR(x, 1, 1e-12);
  EXPECT_NEAR(y, 1, 1e-12);

  // The determinant is 1 * 4 - 2 * 2 = 0, so there is no inverse.
  IMatrix singular(1, 2, 2, 4, 0, 0);
  EXPECT_FALSE(singular.Invert());
  EXPECT_DOUBLE_EQ(singular.xx, 1);  // left unchanged
}

TEST(Types, TextStyleKeepsAtMostItsFontNameLength) {
  const std::string longName(100, 'x');
  IText t(12.f, COLOR_BLACK, longName.c_str());
  // One place of the buffer is kept for the terminating zero.
  EXPECT_EQ(std::string(t.mFont).size(), static_cast<size_t>(IText::kMaxFontName - 1));
  t.SetFont(nullptr);
  EXPECT_STREQ(t.mFont, "");
  // The buffer needs four bytes for this: three for the character and one for the terminator.
  const IKeyPress k(kVK_NONE, "\xe2\x82\xac");  // a three-byte character fits
  EXPECT_STREQ(k.utf8, "\xe2\x82\xac");
}

}  // namespace
