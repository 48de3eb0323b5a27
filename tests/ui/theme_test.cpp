// The palette's mixing rule, tracked text, the vertical gradient, the grain and the
// drawer ramp.

#include <vector>

#include "UiTestSupport.h"
#include "ui/Grain.h"
#include "ui/Theme.h"

using namespace ozariui::Theme;
using uitest::ColourNear;

namespace {

struct MixCase {
  IColor a, b;
  double t;
  IColor expected;
};

TEST(Theme, mix_colour_truncates_a_single_precision_product) {
  const MixCase cases[] = {
      {kSlate, kIvory, 0.15, {255, 85, 90, 86}},
      {kEmber, kCharcoal, 0.45, {255, 106, 51, 44}},
      {kIron, kIvory, 0.08, {255, 84, 90, 88}},
      // Alpha is mixed like the colours.
      {kShade70, kInk, 0.5, {162, 10, 12, 12}},
      // 100 * 0.29 is 28.999... in double but exactly 29 in float; 150 * 0.42 goes the
      // other way (63 in double, 62.999996 in float).
      {{255, 0, 0, 0}, {255, 100, 0, 0}, 0.29, {255, 29, 0, 0}},
      {{255, 0, 0, 0}, {255, 150, 0, 0}, 0.42, {255, 62, 0, 0}},
      // A falling component: -58 in float (-57.99... in double).
      {{255, 200, 0, 0}, {255, 0, 0, 0}, 0.29, {255, 142, 0, 0}},
      {kBone, kIvory, 0.0, kBone},
      {kBone, kIvory, 1.0, kIvory},
  };
  for (const MixCase& c : cases) {
    const IColor got = MixColour(c.a, c.b, c.t);
    EXPECT_EQ(got, c.expected) << "t " << c.t << ": got " << uitest::Describe(got);
  }
}

TEST(Theme, background_ramp_runs_bone_to_ivory_over_the_drawer) {
  EXPECT_EQ(BackgroundAt(548.f), kBone);
  EXPECT_EQ(BackgroundAt(400.f), kBone);
  EXPECT_EQ(BackgroundAt(748.f), kIvory);
  EXPECT_EQ(BackgroundAt(900.f), kIvory);
  EXPECT_EQ(BackgroundAt(648.f), MixColour(kBone, kIvory, 0.5));
}

TEST(Theme, vertical_gradient_spans_the_rectangle_and_keeps_sixteen_stops) {
  std::vector<IColorStop> many;
  const IPattern two = MakeVerticalGradient(IRECT(10, 20, 50, 120), {{kBone, 0.f}, {kIvory, 1.f}});
  EXPECT_EQ(two.mType, EPatternType::Linear);
  EXPECT_FLOAT_EQ(two.x1, 30.f);
  EXPECT_FLOAT_EQ(two.y1, 20.f);
  EXPECT_FLOAT_EQ(two.x2, 30.f);
  EXPECT_FLOAT_EQ(two.y2, 120.f);
  ASSERT_EQ(two.NStops(), 2);
  EXPECT_EQ(two.GetStop(1).mColor, kIvory);

  const IPattern capped = MakeVerticalGradient(
      IRECT(0, 0, 1, 1), {{kBone, 0.f},  {kBone, .1f}, {kBone, .2f}, {kBone, .3f}, {kBone, .4f},
                          {kBone, .5f},  {kBone, .6f}, {kBone, .7f}, {kBone, .8f}, {kBone, .9f},
                          {kBone, .91f}, {kBone, .92f}, {kBone, .93f}, {kBone, .94f},
                          {kBone, .95f}, {kIvory, .96f}, {kInk, 1.f}});
  EXPECT_EQ(capped.NStops(), 16);
  EXPECT_EQ(capped.GetStop(15).mColor, kIvory);
}

TEST(Theme, grain_dots_follow_the_wrapping_32_bit_generator) {
  // The frame's grain: first dots worked out by hand with arithmetic modulo 2^32.
  const IRECT r(13, 13, 987, 537);
  struct Dot {
    float x, y;
    bool light;
  };
  std::vector<Dot> dots;
  ForEachGrainDot(r, 0x5A17C3u, 105.f, [&](float x, float y, bool light) {
    dots.push_back({x, y, light});
  });
  ASSERT_EQ(dots.size(), 53589u);
  EXPECT_EQ(GrainDotCount(IRECT(13, 549, 987, 747), 105.f), 20249);
  const Dot expected[] = {{518.4664f, 528.6605f, true},
                          {609.3493f, 152.4295f, false},
                          {69.5807f, 441.6909f, false}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(dots[i].x, expected[i].x, 1e-3) << i;
    EXPECT_NEAR(dots[i].y, expected[i].y, 1e-3) << i;
    EXPECT_EQ(dots[i].light, expected[i].light) << i;
  }
  for (const Dot& d : dots) {
    ASSERT_GE(d.x, r.L);
    ASSERT_LE(d.x, r.R);
    ASSERT_GE(d.y, r.T);
    ASSERT_LE(d.y, r.B);
  }
  int none = 0;
  ForEachGrainDot(IRECT(0, 0, 1, 1), 1u, 105.f, [&](float, float, bool) { ++none; });
  EXPECT_EQ(none, 0);
}

// Pixels of a 60 x 60 test image with grain over a mid-grey square.
std::vector<IColor> grainPixels(uint32_t seed) {
  uitest::Editor e(2.f, 60, 60);
  struct Grain : IControl {
    uint32_t seed;
    explicit Grain(uint32_t s) : IControl(IRECT(0, 0, 60, 60)), seed(s) {}
    void Draw(IGraphics& g) override {
      g.FillRect(IColor(255, 128, 128, 128), mRECT);
      DrawGrain(g, IRECT(5, 5, 55, 55), seed, 400.f, 90);
    }
  };
  e.Attach<Grain>(seed);
  e.Frame();
  std::vector<IColor> px;
  for (int y = 0; y < e.g->BackingHeight(); ++y)
    for (int x = 0; x < e.g->BackingWidth(); ++x) px.push_back(e.g->GetPixel(x, y));
  return px;
}

TEST(Theme, grain_is_identical_for_the_same_seed) {
  const auto a = grainPixels(596813u), b = grainPixels(596813u), c = grainPixels(596814u);
  EXPECT_TRUE(a == b);
  EXPECT_FALSE(a == c);
  // Light and dark dots both show on the grey.
  int lighter = 0, darker = 0;
  for (const IColor& p : a) {
    lighter += p.R > 130;
    darker += p.R < 126;
  }
  EXPECT_GT(lighter, 50);
  EXPECT_GT(darker, 50);
}

// The grain over a panel colour, drawn by DrawGrain or, as the theme defines it, one
// FillRect per dot; premultiplied pixels of the whole image.
std::vector<int> grainImage(float scale, const IRECT& r, uint32_t seed, float density, int alpha,
                            bool perDot) {
  uitest::Editor e(scale, 200, 120);
  struct Grain : IControl {
    IRECT area;
    uint32_t seed;
    float density;
    int alpha;
    bool perDot;
    Grain(const IRECT& a, uint32_t s, float d, int al, bool p)
        : IControl(IRECT(0, 0, 200, 120)), area(a), seed(s), density(d), alpha(al), perDot(p) {}
    void Draw(IGraphics& g) override {
      g.FillRect(kBone, mRECT);
      if (!perDot) return DrawGrain(g, area, seed, density, alpha);
      const IColor light{alpha, 233, 228, 217}, dark{alpha + 1, 0, 0, 0};
      ForEachGrainDot(area, seed, density, [&](float x, float y, bool isLight) {
        g.FillRect(isLight ? light : dark, IRECT(x, y, x + kGrainDotSize, y + kGrainDotSize));
      });
    }
  };
  e.Attach<Grain>(r, seed, density, alpha, perDot);
  e.Frame();
  const IPixelImage image = e.g->GetPixelImage();
  std::vector<int> px;
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width * 4; ++x) px.push_back(image.data[y * image.stride + x]);
  return px;
}

TEST(Theme, grain_looks_like_one_fill_per_dot_at_every_scale) {
  // Dots reach past the rectangle's right and bottom edges by their own size; those edges
  // lie off the pixel grid here.
  const IRECT r(7.3f, 5.6f, 171.7f, 103.9f);
  struct Case {
    float scale;
    float density;
    int alpha;
  } cases[] = {{0.75f, 105.f, 3}, {1.f, 105.f, 3}, {1.5f, 80.f, 2}, {2.f, 105.f, 3},
               {2.f, 400.f, 40}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scale);
    const auto drawn = grainImage(c.scale, r, 596813u, c.density, c.alpha, false);
    const auto dots = grainImage(c.scale, r, 596813u, c.density, c.alpha, true);
    ASSERT_EQ(drawn.size(), dots.size());
    int worst = 0;
    size_t same = 0;
    for (size_t i = 0; i < drawn.size(); ++i) {
      worst = std::max(worst, std::abs(drawn[i] - dots[i]));
      same += drawn[i] == dots[i];
    }
    EXPECT_LE(worst, c.alpha > 10 ? 3 : 2);
    EXPECT_GE(same * 100, drawn.size() * 97);
  }
}

class TrackedText : public ::testing::Test {
 protected:
  uitest::Editor e{2.f, 300, 60};
  IGraphics& g = *e.g;

  float glyph(const char* s, float size, const char* font = kFontBold) {
    IRECT b;
    g.MeasureText(IText(size, COLOR_BLACK, font, EAlign::Near), s, b);
    return b.R - b.L;
  }
};

TEST_F(TrackedText, measure_sums_glyphs_and_spacing_between_them) {
  EXPECT_EQ(MeasureTracked(g, "", 12.f, 3.f, kFontBold), 0.f);
  EXPECT_FLOAT_EQ(MeasureTracked(g, "W", 12.f, 3.f, kFontBold), glyph("W", 12.f));
  EXPECT_FLOAT_EQ(MeasureTracked(g, "AV", 12.f, 3.f, kFontBold),
                  glyph("A", 12.f) + glyph("V", 12.f) + 3.f);
  // A space is 0.3 * size and takes spacing like any glyph.
  EXPECT_FLOAT_EQ(MeasureTracked(g, "A V", 20.f, 1.f, kFontBold),
                  glyph("A", 20.f) + 6.f + glyph("V", 20.f) + 2.f);
  // No font: the regular face, which is narrower than the bold one.
  EXPECT_FLOAT_EQ(MeasureTracked(g, "MM", 20.f, 0.f), 2.f * glyph("M", 20.f, kFontRegular));
  EXPECT_LT(MeasureTracked(g, "MM", 20.f, 0.f), MeasureTracked(g, "MM", 20.f, 0.f, kFontBold));
}

// Horizontal extent of the dark pixels in the image, in layout units.
struct InkSpan {
  float left = 1e9f, right = -1e9f;
};

InkSpan inkSpan(const uitest::Editor& e) {
  InkSpan s;
  const float scale = e.g->GetPixelScale();
  for (int y = 0; y < e.g->BackingHeight(); ++y)
    for (int x = 0; x < e.g->BackingWidth(); ++x)
      if (e.g->GetPixel(x, y).A > 128) {
        s.left = std::min(s.left, x / scale);
        s.right = std::max(s.right, (x + 1) / scale);
      }
  return s;
}

struct TrackedLine : IControl {
  const char* text;
  float x;
  int align;
  TrackedLine(const char* t, float px, int a) : IControl(IRECT(0, 0, 300, 60)), text(t), x(px), align(a) {}
  void Draw(IGraphics& g) override { DrawTracked(g, text, x, 30.f, 20.f, kInk, 20.f, align, kFontBold); }
};

TEST(Theme, tracked_text_alignment_leaves_out_trailing_spacing) {
  struct Case {
    int align;
    float x;
  };
  for (const Case c : {Case{kAlignLeft, 40.f}, Case{kAlignCentre, 150.f}, Case{kAlignRight, 260.f}}) {
    uitest::Editor e(2.f, 300, 60);
    e.Attach<TrackedLine>("IIII", c.x, c.align);
    e.Frame();
    const InkSpan s = inkSpan(e);
    // Three gaps of 20 units between four narrow glyphs: a trailing gap would shift the
    // text by 10 (centred) or 20 (right) units.
    const float width = s.right - s.left;
    EXPECT_GT(width, 60.f);
    const float tolerance = 3.f;  // side bearings of "I"
    const float anchor = c.align == kAlignLeft     ? s.left
                         : c.align == kAlignCentre ? 0.5f * (s.left + s.right)
                                                   : s.right;
    EXPECT_NEAR(anchor, c.x, tolerance) << "alignment " << c.align;
  }
}

}  // namespace
