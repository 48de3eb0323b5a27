// Paths, fills, strokes, patterns and blends, probed on the off-screen image.

#include "graphics/GraphicsTestSupport.h"

using namespace gfxtest;

namespace {

// Draws small shapes with Render and then reads single points of the image, with At in layout
// units or GetPixel in backing pixels. Render begins with an empty image, which the loops rely on
// when a later case expects alpha 0 where an earlier one painted. A path is built by PathClear and
// the shape calls and painted by PathFill or PathStroke, while the Fill and Draw calls do it all
// in one. Probes mostly keep away from edges, where antialiasing mixes colours, so solid areas can
// be compared with tolerance 0.
constexpr IColor kRed{255, 255, 0, 0};
constexpr IColor kBlue{255, 0, 0, 255};
constexpr IColor kGreen{255, 0, 255, 0};

class Primitives : public GraphicsFixture {};

TEST_F(Primitives, FillRectCoversExactlyItsPixels) {
  Render([](IGraphics& g) { g.FillRect(kRed, IRECT(10, 10, 20, 30)); });
  // The probes are pixel centres: 10.5 is the first pixel inside, 19.5 and 29.5 are the last, and
  // 9.5, 20.5 and 30.5 are just outside. An edge off by one pixel would show.
  EXPECT_TRUE(ColorNear(At(10.5f, 10.5f), kRed, 0));
  EXPECT_TRUE(ColorNear(At(19.5f, 29.5f), kRed, 0));
  EXPECT_EQ(At(20.5f, 15.f).A, 0);
  EXPECT_EQ(At(15.f, 30.5f).A, 0);
  EXPECT_EQ(At(9.5f, 15.f).A, 0);
}

TEST_F(Primitives, FillRulesDecideWhetherTheInnerSquareIsAHole) {
  struct Case {
    EFillRule rule;
    bool innerFilled;
  } cases[] = {{EFillRule::Winding, true}, {EFillRule::EvenOdd, false}};
  for (const Case& c : cases) {
    Render([&](IGraphics& g) {
      g.PathClear();
      g.PathRect(IRECT(10, 10, 90, 90));  // same direction twice: winding 2 inside
      g.PathRect(IRECT(30, 30, 70, 70));
      // The winding rule fills wherever the count is not zero, so 2 is filled. Even-odd fills odd
      // counts, so 2 is a hole.
      g.PathFill(kBlue, IFillOptions(c.rule));
    });
    EXPECT_TRUE(ColorNear(At(15, 15), kBlue, 0));
    EXPECT_EQ(At(50, 50).A, c.innerFilled ? 255 : 0) << static_cast<int>(c.rule);
  }
}

TEST_F(Primitives, EvenOddRectPlusCircleErasesOutsideTheDisc) {
  // The sun artwork's trick: square plus circle, even-odd, destination-out.
  Render([](IGraphics& g) {
    g.FillRect(kRed, IRECT(0, 0, 100, 100));
    g.PathClear();
    g.PathRect(IRECT(10, 10, 90, 90));
    // The disc lies wholly inside the square and is counted twice there, so even-odd leaves it out
    // of the fill and it is not erased. The rest of the square counts once.
    g.PathCircle(50, 50, 30);
    const IBlend erase(EBlend::DstOut, 1.f);
    g.PathFill(COLOR_WHITE, IFillOptions(EFillRule::EvenOdd), &erase);
  });
  EXPECT_TRUE(ColorNear(At(50, 50), kRed, 0));   // inside the disc kept
  EXPECT_EQ(At(12, 12).A, 0);                    // corner of the square erased
  EXPECT_TRUE(ColorNear(At(5, 5), kRed, 0));     // outside the square untouched
}

TEST_F(Primitives, ArcAnglesStartAtTwelveOClockAndRunClockwise) {
  // A thick quarter arc from a1 to a2 lights the point at the middle angle only.
  struct Case {
    float a1, a2;
    // For angle a this is x = 50 + 30 sin a and y = 50 - 30 cos a, so 90 degrees gives (80, 50).
    float litX, litY;   // on the circle at the middle angle
    float darkX, darkY; // opposite side
  } cases[] = {
      {-45, 45, 50, 20, 50, 80},    // top
      {45, 135, 80, 50, 20, 50},    // right (3 o'clock is 90)
      {135, 225, 50, 80, 50, 20},   // bottom
      {225, 315, 20, 50, 80, 50},   // left
      {45, -45, 50, 20, 50, 80},    // reversed bounds run anticlockwise: the same arc
  };
  for (const Case& c : cases) {
    // The stroke is 6 wide and covers radii 27 to 33, so a probe at radius 30 is fully covered.
    Render([&](IGraphics& g) { g.DrawArc(kGreen, 50, 50, 30, c.a1, c.a2, nullptr, 6.f); });
    EXPECT_TRUE(ColorNear(At(c.litX, c.litY), kGreen, 0)) << c.a1 << ".." << c.a2;
    EXPECT_EQ(At(c.darkX, c.darkY).A, 0) << c.a1 << ".." << c.a2;
  }
}

TEST_F(Primitives, RadialLineFollowsTheAngleConvention) {
  // Runs from 10 to 40 units off the centre, here from (60, 50) to (90, 50).
  Render([](IGraphics& g) { g.DrawRadialLine(kRed, 50, 50, 90.f, 10.f, 40.f, nullptr, 3.f); });
  EXPECT_TRUE(ColorNear(At(75, 50), kRed, 0));  // 90 degrees points right
  EXPECT_EQ(At(55, 50).A, 0);                   // inside the inner radius
  // The line would pass here if 90 degrees pointed up, as it does in mathematics.
  EXPECT_EQ(At(50, 25).A, 0);
}

TEST_F(Primitives, CapsAndJoinsChangeTheStrokeEnds) {
  struct Case {
    ELineCap cap;
    bool beyondEnd;  // a pixel 2 units past the end of the line
  } cases[] = {{ELineCap::Butt, false}, {ELineCap::Round, true}};
  for (const Case& c : cases) {
    Render([&](IGraphics& g) {
      g.PathClear();
      g.PathMoveTo(20, 50);
      g.PathLineTo(80, 50);
      g.PathStroke(kBlue, 8.f, IStrokeOptions(c.cap, ELineJoin::Round));
    });
    // A round cap adds half the width of 8, so the line reaches x 84 and covers 81.5. A butt cap
    // ends at 80.
    EXPECT_EQ(At(81.5f, 50).A > 128, c.beyondEnd) << static_cast<int>(c.cap);
    EXPECT_TRUE(ColorNear(At(50, 50), kBlue, 0));
  }
  // A right-angle corner: the miter join fills the outer corner, the round one does not.
  struct JoinCase {
    ELineJoin join;
    bool corner;
  } joins[] = {{ELineJoin::Miter, true}, {ELineJoin::Round, false}};
  for (const JoinCase& j : joins) {
    Render([&](IGraphics& g) {
      g.PathClear();
      g.PathMoveTo(20, 50);
      g.PathLineTo(50, 50);
      g.PathLineTo(50, 80);
      g.PathStroke(kBlue, 10.f, IStrokeOptions(ELineCap::Butt, j.join));
    });
    // The miter reaches the outer corner at (55, 45). The probe is about 6.4 from the bend at (50,
    // 50), beyond the round join's radius of 5.
    EXPECT_EQ(At(54.5f, 45.5f).A > 128, j.corner) << static_cast<int>(j.join);
  }
}

TEST_F(Primitives, RoundRectCornersAreCut) {
  Render([](IGraphics& g) { g.FillRoundRect(kRed, IRECT(10, 10, 90, 90), 20.f); });
  // The arc of this corner is centred at (30, 30) with radius 20. (11, 11) is 26.9 away and cut
  // off, while (16, 16) is 19.8 away and just inside.
  EXPECT_EQ(At(11, 11).A, 0);
  EXPECT_TRUE(ColorNear(At(50, 11), kRed, 0));
  EXPECT_TRUE(ColorNear(At(11, 50), kRed, 0));
  EXPECT_TRUE(ColorNear(At(16, 16), kRed, 0));  // inside the corner arc (radius 20)
}

TEST_F(Primitives, CircleOutlineAndFill) {
  Render([](IGraphics& g) {
    g.FillCircle(kRed, 50, 50, 20);
    g.DrawCircle(kBlue, 50, 50, 30, nullptr, 2.f);
  });
  EXPECT_TRUE(ColorNear(At(50, 50), kRed, 0));
  // The ring covers radii 29 to 31 and this pixel begins at 29, so its inner edge may be slightly
  // mixed.
  EXPECT_TRUE(ColorNear(At(50, 20), kBlue, 30));
  EXPECT_EQ(At(50, 25).A, 0);
  EXPECT_EQ(At(66, 66).A, 0);  // between fill (r 20) and ring (r 30) on the diagonal
}

TEST_F(Primitives, BezierBendsTowardsItsControlPoints) {
  Render([](IGraphics& g) {
    g.PathClear();
    g.PathMoveTo(10, 80);
    // Half way along the curve y is (80 + 3 x 10 + 3 x 10 + 80) / 8 = 27.5. The control points at
    // y 10 pull the curve without being reached.
    g.PathCubicBezierTo(10, 10, 90, 10, 90, 80);
    g.PathClose();
    g.PathFill(kGreen);
  });
  EXPECT_TRUE(ColorNear(At(50, 40), kGreen, 0));  // under the hump
  EXPECT_EQ(At(50, 20).A, 0);                      // above its peak (y 27.5)
}

TEST_F(Primitives, LinearGradientRunsBetweenItsPoints) {
  Render([](IGraphics& g) {
    IPattern p = IPattern::CreateLinearGradient(0, 0, 200, 0);
    p.AddStop(IColor(255, 0, 0, 0), 0.f);
    p.AddStop(IColor(255, 200, 100, 0), 1.f);
    g.FillRect(p, g.GetBounds());
  });
  EXPECT_TRUE(ColorNear(At(0.5f, 50), IColor(255, 0, 0, 0), 2));
  // Offset 100 / 200 = 0.5, so each channel is half of the last stop.
  EXPECT_TRUE(ColorNear(At(100, 50), IColor(255, 100, 50, 0), 2));
  EXPECT_TRUE(ColorNear(At(199.5f, 50), IColor(255, 200, 100, 0), 2));
}

TEST_F(Primitives, GradientTransformMapsLayoutToPatternSpace) {
  // A horizontal gradient over 0..100, rotated so it runs down the y axis.
  Render([](IGraphics& g) {
    IPattern p = IPattern::CreateLinearGradient(0, 0, 100, 0);
    p.AddStop(IColor(255, 0, 0, 0), 0.f);
    p.AddStop(IColor(255, 0, 0, 250), 1.f);
    p.SetTransform(IMatrix(0, 1, 1, 0, 0, 0));  // pattern x = layout y
    g.FillRect(p, IRECT(0, 0, 100, 100));
  });
  // y 2.5 of 100 gives a blue of about 6. Without the transform x 90 would decide and give about
  // 225.
  EXPECT_LE(At(90, 2).B, 8);                      // top: offset ~0 whatever x is
  EXPECT_TRUE(ColorNear(At(10, 50), IColor(255, 0, 0, 125), 3));
  EXPECT_GE(At(10, 99).B, 240);
}

TEST_F(Primitives, RadialGradientFromCentreToRadius) {
  Render([](IGraphics& g) {
    IPattern p = IPattern::CreateRadialGradient(100, 50, 40);
    p.AddStop(IColor(255, 255, 255, 255), 0.f);
    p.AddStop(IColor(255, 0, 0, 0), 1.f);
    g.FillRect(p, g.GetBounds());
  });
  EXPECT_GE(At(100, 50).R, 250);
  // 20 of 40 units is the middle, about 128. The pixel's centre lies half a unit further out and
  // gives about 124, hence the tolerance of 4.
  EXPECT_TRUE(ColorNear(At(120, 50), IColor(255, 128, 128, 128), 4));
  EXPECT_LE(At(145, 50).R, 2);  // padded beyond the radius
}

TEST_F(Primitives, StopsBeyondSixteenAreIgnored) {
  IPattern p = IPattern::CreateLinearGradient(0, 0, 1, 0);
  int added = 0;
  // The offsets spread evenly from 0 to 1, so all are in range and the count alone can be the
  // reason for a refusal.
  for (int i = 0; i < 20; ++i) added += p.AddStop(kRed, i / 19.f) ? 1 : 0;
  EXPECT_EQ(added, IPattern::kMaxStops);
  EXPECT_EQ(p.NStops(), IPattern::kMaxStops);
}

TEST_F(Primitives, BlendsWithOpacity) {
  struct Case {
    const char* name;
    bool opaqueBelow;  // destination painted red first
    IBlend blend;
    // Read with the colour not multiplied by alpha: red erased by half is alpha 128 with red still
    // 255. Half of blue over red gives 128 and 127.
    IColor expected;
  } cases[] = {
      {"over, half", true, IBlend(EBlend::SrcOver, 0.5f), IColor(255, 128, 0, 127)},
      {"over, full", false, IBlend(EBlend::SrcOver, 1.f), kBlue},
      {"atop keeps destination alpha", false, IBlend(EBlend::SrcAtop, 1.f), COLOR_TRANSPARENT},
      {"atop tints the destination", true, IBlend(EBlend::SrcAtop, 1.f), kBlue},
      {"atop, half", true, IBlend(EBlend::SrcAtop, 0.5f), IColor(255, 128, 0, 127)},
      {"destination-out erases", true, IBlend(EBlend::DstOut, 1.f), COLOR_TRANSPARENT},
      {"destination-out, half", true, IBlend(EBlend::DstOut, 0.5f), IColor(128, 255, 0, 0)},
  };
  for (const Case& c : cases) {
    Render([&](IGraphics& g) {
      if (c.opaqueBelow) g.FillRect(kRed, IRECT(0, 0, 100, 100));
      g.FillRect(kBlue, IRECT(0, 0, 100, 100), &c.blend);
    });
    EXPECT_TRUE(ColorNear(At(50, 50), c.expected, 2)) << c.name;
  }
}

TEST_F(Primitives, SourceAtopKeepsPartialDestinationAlpha) {
  Render([](IGraphics& g) {
    g.FillRect(IColor(100, 255, 0, 0), IRECT(0, 0, 100, 100));
    IBlend atop(EBlend::SrcAtop, 1.f);
    g.FillRect(kBlue, IRECT(0, 0, 100, 100), &atop);
  });
  // Source-atop takes its alpha from what is below, so 100 stays while the colour turns blue.
  // Source-over would give 255 here, a difference that an opaque ground cannot show.
  EXPECT_TRUE(ColorNear(At(50, 50), IColor(100, 0, 0, 255), 2));
}

TEST_F(Primitives, TransformsMoveTheFollowingPaths) {
  Render([](IGraphics& g) {
    g.PathTransformSave();
    g.PathTransformTranslate(100, 0);
    g.FillRect(kRed, IRECT(0, 0, 10, 10));
    g.PathTransformRestore();
    // The same rectangle as the red one. It lands at the origin because the restore took back the
    // shift of 100.
    g.FillRect(kBlue, IRECT(0, 0, 10, 10));
  });
  EXPECT_TRUE(ColorNear(At(105, 5), kRed, 0));
  EXPECT_TRUE(ColorNear(At(5, 5), kBlue, 0));
}

TEST_F(Primitives, UnmatchedRestoreLeavesDrawingWorking) {
  Render([](IGraphics& g) {
    // A cairo context that gets a restore without a save goes into an error state and ignores
    // later drawing. The fill below shows that this does not happen here.
    for (int i = 0; i < 5; ++i) g.PathTransformRestore();
    g.FillRect(kRed, IRECT(0, 0, 10, 10));
  });
  EXPECT_TRUE(ColorNear(At(5, 5), kRed, 0));
}

TEST_F(Primitives, ClipRegionLimitsDrawingUntilRestore) {
  Render([](IGraphics& g) {
    // The clip is part of the saved state, so it must be set after this call for the restore to
    // lift it.
    g.PathTransformSave();
    g.PathClipRegion(IRECT(0, 0, 50, 100));
    g.FillRect(kRed, g.GetBounds());
    g.PathTransformRestore();
    // Lies wholly outside the clip of 0..50, so it shows only if the restore has lifted that clip.
    g.FillRect(kBlue, IRECT(150, 0, 200, 100));
  });
  EXPECT_TRUE(ColorNear(At(25, 50), kRed, 0));
  EXPECT_EQ(At(100, 50).A, 0);
  EXPECT_TRUE(ColorNear(At(175, 50), kBlue, 0));
}

TEST_F(Primitives, DrawingScalesWithTheDrawScale) {
  Make(100, 50, 2.f);
  ASSERT_EQ(g->BackingWidth(), 200);
  ASSERT_EQ(g->BackingHeight(), 100);
  Render([](IGraphics& gr) { gr.FillRect(kRed, IRECT(10, 10, 20, 20)); });
  // Units 10 to 20 become pixels 20 to 39 at scale 2, which makes 19 and 40 the first ones
  // outside.
  EXPECT_TRUE(ColorNear(g->GetPixel(20, 20), kRed, 0));
  EXPECT_TRUE(ColorNear(g->GetPixel(39, 39), kRed, 0));
  EXPECT_EQ(g->GetPixel(40, 40).A, 0);
  EXPECT_EQ(g->GetPixel(19, 19).A, 0);
}

}  // namespace
