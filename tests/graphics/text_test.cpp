// Text measure and draw: alignment, rotation, fonts and rasterisation at the draw scale.

#include "graphics/GraphicsTestSupport.h"

using namespace gfxtest;

namespace {

class Text : public GraphicsFixture {};

// Bounds of the pixels with any ink, in layout units.
IRECT InkBounds(const IGraphics& g) {
  int x0 = g.BackingWidth(), y0 = g.BackingHeight(), x1 = -1, y1 = -1;
  for (int y = 0; y < g.BackingHeight(); ++y)
    for (int x = 0; x < g.BackingWidth(); ++x)
      if (g.GetPixel(x, y).A > 0) {
        x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
      }
  const float ps = g.GetPixelScale();
  if (x1 < 0) return IRECT();
  return IRECT(x0 / ps, y0 / ps, (x1 + 1) / ps, (y1 + 1) / ps);
}

TEST_F(Text, EmbeddedFontsLoadAndMissingOnesFail) {
  EXPECT_TRUE(g->HasFont("Roboto-Regular"));
  EXPECT_TRUE(g->HasFont("Roboto-Bold"));
  EXPECT_FALSE(g->LoadFont("Nope", "Nope.ttf"));
  EXPECT_FALSE(g->HasFont("Nope"));
}

TEST_F(Text, MeasureGrowsWithSizeAndBoldIsWider) {
  IRECT b;
  const float w14 = g->MeasureText(IText(14.f, COLOR_BLACK, "Roboto-Regular"), "DECAY", b);
  const float w28 = g->MeasureText(IText(28.f, COLOR_BLACK, "Roboto-Regular"), "DECAY", b);
  const float bold = g->MeasureText(IText(14.f, COLOR_BLACK, "Roboto-Bold"), "DECAY", b);
  EXPECT_GT(w14, 20.f);
  EXPECT_NEAR(w28, 2.f * w14, 0.01f);
  EXPECT_GT(bold, w14);
  EXPECT_EQ(g->MeasureText(IText(14.f), "", b), 0.f);
}

TEST_F(Text, MeasureIsTheSameAtEveryDrawScale) {
  IRECT b;
  const IText t(11.f, COLOR_BLACK, "Roboto-Regular");
  const float w1 = g->MeasureText(t, "1.00 kHz", b);
  for (float s : {0.75f, 1.5f, 2.f}) {
    Make(200, 100, s);
    EXPECT_FLOAT_EQ(g->MeasureText(t, "1.00 kHz", b), w1) << s;
  }
}

TEST_F(Text, AlignmentPlacesTheMeasuredBoundsInTheRectangle) {
  struct Case {
    EAlign align;
    EVAlign valign;
  } cases[] = {{EAlign::Near, EVAlign::Top},     {EAlign::Center, EVAlign::Middle},
               {EAlign::Far, EVAlign::Bottom},   {EAlign::Near, EVAlign::Bottom},
               {EAlign::Far, EVAlign::Top}};
  const IRECT r(20, 20, 180, 80);
  for (const Case& c : cases) {
    const IText t(16.f, COLOR_BLACK, "Roboto-Regular", c.align, c.valign);
    IRECT m = r;
    const float w = g->MeasureText(t, "HOLD", m);
    EXPECT_NEAR(m.W(), w, 1e-3f);
    switch (c.align) {
      case EAlign::Near: EXPECT_FLOAT_EQ(m.L, r.L); break;
      case EAlign::Center: EXPECT_NEAR(m.MW(), r.MW(), 1e-3f); break;
      case EAlign::Far: EXPECT_FLOAT_EQ(m.R, r.R); break;
    }
    switch (c.valign) {
      case EVAlign::Top: EXPECT_FLOAT_EQ(m.T, r.T); break;
      case EVAlign::Middle: EXPECT_NEAR(m.MH(), r.MH(), 1e-3f); break;
      case EVAlign::Bottom: EXPECT_FLOAT_EQ(m.B, r.B); break;
    }
    // The ink lies inside the measured box (glyph side bearings keep it a little inside).
    Render([&](IGraphics& gr) { gr.DrawText(t, "HOLD", r); });
    const IRECT ink = InkBounds(*g);
    EXPECT_FALSE(ink.Empty());
    EXPECT_TRUE(m.GetPadded(1.f).Contains(ink)) << static_cast<int>(c.align) << "/"
                                                << static_cast<int>(c.valign);
  }
}

TEST_F(Text, ZeroSizeRectangleIsAnAnchorPoint) {
  // Near/middle at a point: the text starts at x and its box is centred on y.
  const IText t(14.f, COLOR_BLACK, "Roboto-Bold", EAlign::Near, EVAlign::Middle);
  Render([&](IGraphics& gr) { gr.DrawText(t, "E", IRECT(50, 50, 50, 50)); });
  const IRECT ink = InkBounds(*g);
  EXPECT_NEAR(ink.L, 50.f, 2.f);
  EXPECT_GT(ink.R, 55.f);
  EXPECT_NEAR(ink.MH(), 50.f, 3.f);
}

TEST_F(Text, RotationTurnsTheTextAboutTheRectangleCentre) {
  const IRECT r(90, 40, 110, 60);
  auto extent = [&](float angle) {
    const IText t(14.f, COLOR_BLACK, "Roboto-Bold", EAlign::Center, EVAlign::Middle, angle);
    Render([&](IGraphics& gr) { gr.DrawText(t, "ECLIPSE", r); });
    return InkBounds(*g);
  };
  const IRECT flat = extent(0.f), turned = extent(90.f);
  EXPECT_GT(flat.W(), 2.f * flat.H());
  EXPECT_GT(turned.H(), 2.f * turned.W());
  EXPECT_NEAR(turned.MW(), 100.f, 2.f);
  EXPECT_NEAR(turned.MH(), 50.f, 2.f);
  EXPECT_NEAR(turned.H(), flat.W(), 1.5f);
}

TEST_F(Text, UnknownFontFallsBackToTheFirstLoaded) {
  IRECT a, b;
  const float regular = g->MeasureText(IText(14.f, COLOR_BLACK, "Roboto-Regular"), "WIDTH", a);
  const float unknown = g->MeasureText(IText(14.f, COLOR_BLACK, "NoSuchFont"), "WIDTH", b);
  EXPECT_FLOAT_EQ(unknown, regular);
}

// Share of inked pixels that are only partly covered: halves when the same text is
// rasterised at twice the resolution, stays put when a bitmap is enlarged.
double SoftEdgeShare(const IGraphics& g) {
  const int ink = CountPixels(g, [](const IColor& c) { return c.A > 0; });
  const int soft = CountPixels(g, [](const IColor& c) { return c.A > 0 && c.A < 255; });
  return ink > 0 ? static_cast<double>(soft) / ink : 1.0;
}

TEST_F(Text, TextAtScaleTwoIsRasterisedAtScaleTwo) {
  const IText t(12.f, IColor(255, 0, 0, 0), "Roboto-Regular", EAlign::Near, EVAlign::Top);
  auto draw = [&](IGraphics& gr) { gr.DrawText(t, "Decay 2.40 s", IRECT(10, 10, 190, 40)); };
  Render(draw);
  const double share1 = SoftEdgeShare(*g);
  const int ink1 = CountPixels(*g, [](const IColor& c) { return c.A > 0; });
  Make(200, 100, 2.f);
  Render(draw);
  const double share2 = SoftEdgeShare(*g);
  const int ink2 = CountPixels(*g, [](const IColor& c) { return c.A > 0; });
  EXPECT_GT(ink2, 2 * ink1);  // about four times the area, less the soft edge ring
  // Edges stay about one pixel soft, so their share drops; an enlarged bitmap keeps it.
  EXPECT_LT(share2, 0.8 * share1) << share1 << " " << share2;
}

TEST_F(Text, TextOpacityFollowsTheBlend) {
  const IText t(40.f, IColor(255, 0, 0, 0), "Roboto-Bold", EAlign::Center, EVAlign::Middle);
  const IBlend half(EBlend::SrcOver, 0.5f);
  Render([&](IGraphics& gr) { gr.DrawText(t, "I", g->GetBounds(), &half); });
  int maxA = 0;
  for (int x = 90; x < 110; ++x) maxA = std::max(maxA, g->GetPixel(x, 50).A);
  EXPECT_NEAR(maxA, 128, 2);
}

}  // namespace
