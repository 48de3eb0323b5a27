// The Direct2D backend drawing into its off-screen backing, pixels read back.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "framework/graphics/IGraphics.h"
#include "framework/graphics/IResources.h"
#include "framework/graphics/d2d/IGraphicsD2D.h"
#include "framework/plug/IPluginBase.h"

namespace {

using DrawFunction = std::function<void(IGraphics&)>;

class FunctionControl : public IControl {
 public:
  FunctionControl(const IRECT& r, DrawFunction f) : IControl(r), mDraw(std::move(f)) {}
  void Draw(IGraphics& g) override {
    ++draws;
    mDraw(g);
  }
  int draws = 0;

 private:
  DrawFunction mDraw;
};

// Draws its artwork into a cached layer, counting how often the layer is rebuilt.
class LayerControl : public IControl {
 public:
  explicit LayerControl(const IRECT& r) : IControl(r) {}
  void Draw(IGraphics& g) override {
    if (!g.CheckLayer(mLayer)) {
      ++builds;
      g.StartLayer(this, GetRECT());
      g.FillCircle(IColor(255, 200, 40, 30), GetRECT().MW(), GetRECT().MH(), 0.4f * GetRECT().W());
      mLayer = g.EndLayer();
    }
    g.DrawLayer(mLayer);
  }
  int builds = 0;

 private:
  ILayerPtr mLayer;
};

class D2DRender : public ::testing::Test {
 protected:
  IPlugConfig mConfig;
  IPluginBase mPlugin{mConfig};
  std::unique_ptr<IGraphics> mGraphics;

  IGraphicsD2D& D2D() { return static_cast<IGraphicsD2D&>(*mGraphics); }

  // A fresh context of w x h layout units with one control drawing f, after one frame.
  IGraphics& Render(const DrawFunction& f, int w = 100, int h = 100, float scale = 1.f) {
    mGraphics = MakeOffscreenGraphics(mPlugin, w, h, scale);
    EXPECT_TRUE(D2D().DeviceReady());
    mGraphics->AttachControl(new FunctionControl(IRECT(0, 0, static_cast<float>(w),
                                                       static_cast<float>(h)), f));
    mGraphics->OnFrame();
    return *mGraphics;
  }
  IColor Pixel(int x, int y) { return mGraphics->GetPixel(x, y); }
  // Pixels in a rectangle whose alpha is above half.
  int Covered(int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += Pixel(x, y).A > 127 ? 1 : 0;
    return n;
  }
};

void ExpectColor(const IColor& got, const IColor& want, int tolerance, const char* where) {
  SCOPED_TRACE(where);
  EXPECT_NEAR(got.A, want.A, tolerance);
  EXPECT_NEAR(got.R, want.R, tolerance);
  EXPECT_NEAR(got.G, want.G, tolerance);
  EXPECT_NEAR(got.B, want.B, tolerance);
}

const IColor kRed(255, 220, 30, 20);
const IColor kBlue(255, 20, 40, 210);

TEST_F(D2DRender, fill_rules_differ_on_a_nested_square) {
  struct Case {
    EFillRule rule;
    int centreAlpha;
  };
  for (const Case c : {Case{EFillRule::Winding, 255}, Case{EFillRule::EvenOdd, 0}}) {
    Render([&](IGraphics& g) {
      // Both squares wound the same way: the inner one is a hole only for even-odd.
      g.PathRect(IRECT(10, 10, 90, 90));
      g.PathRect(IRECT(30, 30, 70, 70));
      g.PathFill(kRed, IFillOptions(c.rule));
    });
    EXPECT_EQ(Pixel(50, 50).A, c.centreAlpha);
    ExpectColor(Pixel(20, 20), kRed, 1, "ring");
    EXPECT_EQ(Pixel(5, 5).A, 0);
  }
}

TEST_F(D2DRender, arcs_follow_the_clock_and_fill_a_disc) {
  Render([](IGraphics& g) {
    // A quarter from 12 to 3 o'clock, stroked.
    g.DrawArc(kBlue, 50, 50, 30, 0, 90, nullptr, 4.f);
    // A full disc built from arcs, elsewhere.
    g.PathClear();
    g.PathArc(50, 50, 10, 0, 360);
    g.PathClose();
    g.PathFill(kRed);
  });
  float x, y;
  PointOnCircle(50, 50, 30, 45, x, y);
  ExpectColor(Pixel(static_cast<int>(x), static_cast<int>(y)), kBlue, 40, "45 degrees");
  PointOnCircle(50, 50, 30, 225, x, y);
  EXPECT_EQ(Pixel(static_cast<int>(x), static_cast<int>(y)).A, 0) << "225 degrees";
  // The disc covers pi r^2 pixels to within the anti-aliased rim.
  EXPECT_NEAR(Covered(35, 35, 65, 65), 3.14159 * 100, 12);
}

TEST_F(D2DRender, gradients_run_between_their_points) {
  Render([](IGraphics& g) {
    IPattern linear = IPattern::CreateLinearGradient(0, 0, 100, 0);
    linear.AddStop(IColor(255, 0, 0, 0), 0.f);
    linear.AddStop(IColor(255, 255, 255, 255), 1.f);
    g.FillRect(linear, IRECT(0, 0, 100, 50));
    IPattern radial = IPattern::CreateRadialGradient(50, 75, 20);
    radial.AddStop(kRed, 0.f);
    radial.AddStop(kBlue, 1.f);
    g.FillRect(radial, IRECT(0, 50, 100, 100));
  });
  EXPECT_LT(Pixel(1, 25).R, 8);
  EXPECT_NEAR(Pixel(50, 25).R, 128, 4);
  EXPECT_GT(Pixel(98, 25).R, 247);
  // Pixel centres sit half a pixel off the gradient's centre and off radius 10.
  ExpectColor(Pixel(50, 75), kRed, 8, "radial centre");
  EXPECT_NEAR(Pixel(60, 75).R, 220 - 200 * 10.5 / 20, 6) << "radial half way";
  ExpectColor(Pixel(90, 95), kBlue, 2, "radial outside pads");
}

TEST_F(D2DRender, translucent_gradient_stops_blend_over) {
  Render([](IGraphics& g) {
    g.FillRect(kBlue, IRECT(0, 0, 100, 100));
    IPattern p = IPattern::CreateLinearGradient(0, 0, 0, 100);
    p.AddStop(IColor(128, 220, 30, 20), 0.f);
    p.AddStop(IColor(128, 220, 30, 20), 1.f);
    g.FillRect(p, IRECT(0, 0, 100, 100));
  });
  // Half red over blue, the same as a translucent solid colour gives.
  ExpectColor(Pixel(50, 50), IColor(255, 120, 35, 115), 3, "half over");
}

TEST_F(D2DRender, stops_of_differing_alpha_interpolate_straight_colours) {
  Render([](IGraphics& g) {
    g.FillRect(kBlue, IRECT(0, 0, 100, 100));
    // Vertical: opaque red at the top fading to transparent at the bottom.
    IPattern linear = IPattern::CreateLinearGradient(0, 0, 0, 100);
    linear.AddStop(IColor(255, 220, 30, 20), 0.f);
    linear.AddStop(IColor(0, 220, 30, 20), 1.f);
    g.FillRect(linear, IRECT(0, 0, 50, 100));
    IPattern radial = IPattern::CreateRadialGradient(75, 50, 20);
    radial.AddStop(IColor(255, 255, 255, 255), 0.f);
    radial.AddStop(IColor(0, 255, 255, 255), 1.f);
    g.FillRect(radial, IRECT(50, 0, 100, 100));
  });
  ExpectColor(Pixel(25, 0), kRed, 3, "top");
  // Half way: half red over blue (straight colour, half alpha).
  ExpectColor(Pixel(25, 50), IColor(255, 120, 35, 115), 4, "middle");
  ExpectColor(Pixel(25, 99), kBlue, 3, "bottom");
  ExpectColor(Pixel(75, 50), IColor(255, 250, 250, 253), 8, "radial centre");
  ExpectColor(Pixel(95, 95), kBlue, 1, "radial outside");
  EXPECT_NEAR(Pixel(85, 50).R, 20 + 235 * 0.475, 6) << "radial half way";
}

TEST_F(D2DRender, pattern_transform_moves_the_gradient) {
  Render([](IGraphics& g) {
    IPattern p = IPattern::CreateLinearGradient(0, 0, 100, 0);
    p.AddStop(IColor(255, 0, 0, 0), 0.f);
    p.AddStop(IColor(255, 255, 255, 255), 1.f);
    // Layout x maps to pattern x + 50: the ramp starts 50 units to the left.
    p.SetTransform(IMatrix(1, 0, 0, 1, 50, 0));
    g.FillRect(p, IRECT(0, 0, 100, 100));
  });
  EXPECT_NEAR(Pixel(0, 50).R, 128, 4);
  EXPECT_GT(Pixel(60, 50).R, 250);
}

TEST_F(D2DRender, hard_blends_erase_and_paint_inside) {
  Render([](IGraphics& g) {
    g.FillRect(kRed, IRECT(10, 10, 60, 60));
    // Destination-out: a hole at half strength on the left, full on the right.
    const IBlend halfOut(EBlend::DstOut, 0.5f), out(EBlend::DstOut);
    g.FillRect(kBlue, IRECT(10, 10, 30, 20), &halfOut);
    g.FillRect(kBlue, IRECT(40, 10, 60, 20), &out);
    // Source-atop: blue only where red is, across the red square's edge.
    const IBlend atop(EBlend::SrcAtop);
    g.FillRect(kBlue, IRECT(40, 40, 80, 50), &atop);
  });
  EXPECT_NEAR(Pixel(20, 15).A, 128, 2);
  EXPECT_EQ(Pixel(50, 15).A, 0);
  ExpectColor(Pixel(50, 45), kBlue, 1, "atop inside");
  EXPECT_EQ(Pixel(70, 45).A, 0) << "atop outside stays empty";
  ExpectColor(Pixel(20, 45), kRed, 0, "untouched");
}

TEST_F(D2DRender, runs_of_small_rectangles_keep_their_order) {
  Render([](IGraphics& g) {
    // Dots (painted on the CPU) under, then over, a large rectangle (drawn by Direct2D).
    g.FillRect(kRed, IRECT(10, 10, 12, 12));
    g.FillRect(kBlue, IRECT(10, 10, 40, 40));
    g.FillRect(kRed, IRECT(20, 20, 22, 22));
    // Two translucent dots on one another: each paints over the one before.
    g.FillRect(IColor(128, 255, 255, 255), IRECT(50, 50, 52, 52));
    g.FillRect(IColor(128, 255, 255, 255), IRECT(50, 50, 52, 52));
  });
  ExpectColor(Pixel(10, 10), kBlue, 0, "dot under the rectangle");
  ExpectColor(Pixel(20, 20), kRed, 0, "dot over the rectangle");
  EXPECT_NEAR(Pixel(50, 50).A, 191, 1);
}

TEST_F(D2DRender, clip_and_transforms_apply_to_paths) {
  Render([](IGraphics& g) {
    g.PathTransformSave();
    g.PathClipRegion(IRECT(0, 0, 50, 100));
    g.FillRect(kRed, IRECT(20, 10, 80, 30));
    g.PathTransformRestore();
    // Rotated 90 degrees clockwise about the origin after moving to (90, 40): the
    // rectangle (0,0)-(20,10) lands on x 80..90, y 40..60.
    g.PathTransformSave();
    g.PathTransformTranslate(90, 40);
    g.PathTransformRotate(90);
    g.FillRect(kBlue, IRECT(0, 0, 20, 10));
    g.PathTransformRestore();
  });
  ExpectColor(Pixel(40, 20), kRed, 0, "inside the clip");
  EXPECT_EQ(Pixel(60, 20).A, 0) << "clipped";
  ExpectColor(Pixel(85, 50), kBlue, 0, "rotated");
  EXPECT_EQ(Pixel(95, 50).A, 0);
}

TEST_F(D2DRender, thin_strokes_still_cover_their_pixels) {
  for (const float width : {0.5f, 0.8f, 1.f, 1.5f}) {
    SCOPED_TRACE(width);
    Render([&](IGraphics& g) { g.DrawRect(kBlue, IRECT(10.5f, 10.5f, 80.5f, 40.5f), nullptr, width); });
    // The top edge runs through the middle of pixel row 10. (Windows covers the row by
    // the width; wine's strokes have no anti-aliasing and cover it fully.)
    EXPECT_GE(Pixel(40, 10).A, std::min(255.f, 255.f * width) - 40.f);
    EXPECT_EQ(Pixel(40, 12).A, 0);
    EXPECT_EQ(Pixel(40, 25).A, 0);
  }
}

TEST_F(D2DRender, scale_two_keeps_edges_sharp) {
  Render([](IGraphics& g) { g.FillRect(kRed, IRECT(10, 10, 30.5f, 30)); }, 50, 50, 2.f);
  ASSERT_EQ(mGraphics->BackingWidth(), 100);
  EXPECT_EQ(Pixel(19, 30).A, 0);
  EXPECT_EQ(Pixel(20, 30).A, 255);
  EXPECT_EQ(Pixel(60, 30).A, 255);
  EXPECT_EQ(Pixel(61, 30).A, 0);
}

TEST_F(D2DRender, layers_and_groups_compose_like_direct_drawing) {
  // The same disc drawn directly and through a layer gives the same pixels.
  std::vector<IColor> direct;
  Render([](IGraphics& g) { g.FillCircle(IColor(255, 200, 40, 30), 25, 25, 20); }, 50, 50);
  for (int x = 0; x < 50; ++x) direct.push_back(Pixel(x, 25));
  mGraphics = MakeOffscreenGraphics(mPlugin, 50, 50);
  mGraphics->AttachControl(new LayerControl(IRECT(0, 0, 50, 50)));
  mGraphics->OnFrame();
  for (int x = 0; x < 50; ++x) ExpectColor(Pixel(x, 25), direct[x], 1, "layer");

  // A disabled control is composited at a quarter of its opacity.
  mGraphics = MakeOffscreenGraphics(mPlugin, 50, 50);
  IControl* c = mGraphics->AttachControl(
      new FunctionControl(IRECT(0, 0, 50, 50), [](IGraphics& g) {
        g.FillRect(kRed, IRECT(0, 0, 50, 50));
        g.FillRect(kBlue, IRECT(0, 0, 25, 50));  // overlaps: no double blending in a group
      }));
  c->SetDisabled(true);
  mGraphics->OnFrame();
  EXPECT_NEAR(Pixel(10, 10).A, 64, 1);
  EXPECT_NEAR(Pixel(10, 10).B, kBlue.B, 3);
  EXPECT_NEAR(Pixel(40, 10).R, kRed.R, 3);
}

TEST_F(D2DRender, text_uses_the_embedded_fonts) {
  Render([](IGraphics&) {});
  ASSERT_TRUE(mGraphics->LoadFont("Roboto-Regular", "Roboto-Regular.ttf"));
  ASSERT_TRUE(mGraphics->LoadFont("Roboto-Bold", "Roboto-Bold.ttf"));
  for (const char* font : {"Roboto-Regular", "Roboto-Bold"}) {
    SCOPED_TRACE(font);
    const IText style(20.f, COLOR_BLACK, font);
    // wine offers a system Roboto as well: the runs must come from our bytes.
    const std::vector<std::string> runs = D2D().GlyphRunFonts(style, "CORVANE 1.8 s");
    ASSERT_FALSE(runs.empty());
    for (const std::string& r : runs) EXPECT_EQ(r, font);
  }
  // Bold is wider than regular, and the height is ascent + descent of the horizontal
  // header (1900 + 500 units of 2048).
  IRECT regular(0, 0, 0, 0), bold(0, 0, 0, 0);
  const float wr = mGraphics->MeasureText(IText(68.f, COLOR_BLACK, "Roboto-Regular"), "CORVANE", regular);
  const float wb = mGraphics->MeasureText(IText(68.f, COLOR_BLACK, "Roboto-Bold"), "CORVANE", bold);
  EXPECT_GT(wb, wr);
  EXPECT_NEAR(bold.H(), 68.f * 2400.f / 2048.f, 0.01f);
  EXPECT_NEAR(bold.W(), wb, 1e-4f);
}

TEST_F(D2DRender, text_lands_in_its_aligned_box) {
  IRECT box;
  auto draw = [&](IGraphics& g) {
    g.LoadFont("Roboto-Bold", "Roboto-Bold.ttf");
    const IText style(30.f, COLOR_BLACK, "Roboto-Bold", EAlign::Far, EVAlign::Bottom);
    box = IRECT(0, 0, 190, 90);
    g.MeasureText(style, "HI", box);
    g.DrawText(style, "HI", IRECT(0, 0, 190, 90));
  };
  Render(draw, 200, 100);
  EXPECT_NEAR(box.R, 190.f, 1e-3f);
  EXPECT_NEAR(box.B, 90.f, 1e-3f);
  // Ink inside the box only: cap height above the baseline, nothing right of the box.
  EXPECT_GT(Covered(static_cast<int>(box.L), static_cast<int>(box.T), 190, 90), 150);
  EXPECT_EQ(Covered(192, 0, 200, 100), 0);
  EXPECT_EQ(Covered(0, 0, static_cast<int>(box.L) - 2, 100), 0);
}

TEST_F(D2DRender, png_round_trip_through_wic) {
  Render([](IGraphics& g) {
    g.FillRect(kRed, IRECT(0, 0, 10, 20));
    g.FillRect(IColor(128, 20, 40, 210), IRECT(10, 0, 20, 20));
  }, 20, 20);
  const char* path = "corvane_d2d_roundtrip.png";
  ASSERT_TRUE(mGraphics->WritePNG(path));
  std::ifstream in(path, std::ios::binary);
  static std::vector<unsigned char> bytes;  // the resource table keeps the pointer
  bytes.assign(std::istreambuf_iterator<char>(in), {});
  in.close();
  std::remove(path);
  ASSERT_GT(bytes.size(), 8u);
  RegisterEmbeddedResource("roundtrip-test.png", bytes.data(), bytes.size());

  Render([](IGraphics& g) {
    const IBitmap b = g.LoadBitmap("roundtrip-test.png");
    ASSERT_TRUE(b.IsValid());
    EXPECT_EQ(b.W(), 20);
    // Drawn twice the size: each half still its own colour.
    g.DrawFittedBitmap(b, IRECT(0, 0, 40, 40));
  }, 40, 40);
  ExpectColor(Pixel(8, 20), kRed, 1, "opaque half");
  ExpectColor(Pixel(32, 20), IColor(128, 20, 40, 210), 3, "translucent half");
  EXPECT_FALSE(mGraphics->LoadBitmap("no-such-image.png").IsValid());
}

TEST_F(D2DRender, lost_device_rebuilds_and_redraws) {
  mGraphics = MakeOffscreenGraphics(mPlugin, 60, 60);
  auto* layered = new LayerControl(IRECT(0, 0, 30, 60));
  auto* plain = new FunctionControl(IRECT(30, 0, 60, 60), [](IGraphics& g) {
    g.FillRect(kBlue, IRECT(30, 0, 60, 60));
  });
  mGraphics->AttachControl(layered);
  mGraphics->AttachControl(plain);
  mGraphics->OnFrame();
  const IColor layerPixel = Pixel(15, 30), plainPixel = Pixel(45, 30);
  ASSERT_EQ(layered->builds, 1);
  const int generation = D2D().DeviceGeneration();

  // The device goes away while the knob area is redrawn.
  D2D().SimulateDeviceLoss();
  plain->SetDirty();
  mGraphics->OnFrame();
  EXPECT_EQ(D2D().DeviceGeneration(), generation + 1);
  // The last good frame is still shown, not an empty one.
  ExpectColor(Pixel(15, 30), layerPixel, 0, "layer area during recovery");
  ExpectColor(Pixel(45, 30), plainPixel, 0, "plain area during recovery");

  // The next frame redraws everything and rebuilds the layer for the new device.
  const IFrameStats stats = mGraphics->OnFrame();
  EXPECT_EQ(stats.dirty, (IPixelRect{0, 0, 60, 60}));
  EXPECT_EQ(layered->builds, 2);
  ExpectColor(Pixel(15, 30), layerPixel, 0, "layer area after");
  ExpectColor(Pixel(45, 30), plainPixel, 0, "plain area after");
  // And an idle frame after that draws nothing.
  EXPECT_TRUE(mGraphics->OnFrame().dirty.Empty());
}

}  // namespace
