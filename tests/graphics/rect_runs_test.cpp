// Runs of small rectangles painted as one image (FillRects): the picture one FillRect per
// rectangle gives, at every scale, in layers, under clips; nothing outside the area.

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <vector>

#include "graphics/GraphicsTestSupport.h"

using namespace gfxtest;

namespace {

struct Dot {
  IRECT r;
  IColor c;
};

// A reproducible scatter of n squares of the side over r, alternating among the colours,
// some overlapping, some on pixel edges, some running past r's right and bottom edges.
std::vector<Dot> Scatter(const IRECT& r, int n, float side, std::vector<IColor> colours) {
  std::vector<Dot> dots;
  uint32_t s = 12345u;
  auto next = [&s] {
    s = s * 1664525u + 1013904223u;
    return static_cast<float>((s >> 8) & 0xFFFFu) / 65535.f;
  };
  for (int i = 0; i < n; ++i) {
    const float x = r.L + next() * r.W(), y = r.T + next() * r.H();
    dots.push_back({IRECT(x, y, x + side, y + side), colours[i % colours.size()]});
  }
  // Exactly on pixel edges at scale 1, and a stack of three on one spot.
  dots.push_back({IRECT(r.L + 2.f, r.T + 2.f, r.L + 3.f, r.T + 3.f), colours[0]});
  for (int k = 0; k < 3; ++k)
    dots.push_back({IRECT(r.L + 5.3f, r.T + 5.3f, r.L + 6.f, r.T + 6.f), colours.back()});
  return dots;
}

// The backing image's premultiplied pixels (B, G, R, A), compared as they are stored:
// un-premultiplied colours of nearly transparent pixels jump by whole steps.
using Pixel = std::array<int, 4>;
std::vector<Pixel> Pixels(const IGraphics& g) {
  const IPixelImage image = g.GetPixelImage();
  std::vector<Pixel> px;
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) {
      const unsigned char* p = image.data + static_cast<long>(y) * image.stride + x * 4;
      px.push_back({p[0], p[1], p[2], p[3]});
    }
  return px;
}

int Difference(const Pixel& a, const Pixel& b) {
  int d = 0;
  for (int k = 0; k < 4; ++k) d = std::max(d, std::abs(a[k] - b[k]));
  return d;
}

class RectRuns : public GraphicsFixture {
 protected:
  // Background, then the dots one fill each (reference) or as one run.
  // disabled: the control draws through an opacity group, where the run cannot paint into
  // the target and draws an image of its own.
  std::vector<Pixel> Draw(const IColor& background, const IRECT& area,
                          const std::vector<Dot>& dots, bool asRun, bool disabled = false) {
    g->RemoveAllControls();
    auto* control = new LambdaControl(g->GetBounds(), [&](IGraphics& gr, LambdaControl&) {
      gr.FillRect(background, IRECT(0, 0, 200, 100));
      if (asRun) {
        gr.FillRects(area, [&](IRectBatch& batch) {
          for (const Dot& d : dots) batch.Add(d.r, d.c);
        });
      } else {
        gr.PathTransformSave();
        gr.PathClipRegion(area);
        for (const Dot& d : dots) gr.FillRect(d.c, d.r);
        gr.PathTransformRestore();
      }
    });
    control->SetDisabled(disabled);
    g->AttachControl(control);
    g->OnFrame();
    return Pixels(*g);
  }
};

TEST_F(RectRuns, OneImageLooksLikeOneFillPerRectangle) {
  // Source-over is associative, so painting the dots into a transparent image first changes
  // only the rounding: a level or two where faint dots stack, a little more where strong
  // colours pile up.
  const IColor light{3, 233, 228, 217}, dark{4, 0, 0, 0};
  const IColor red{255, 200, 30, 20}, halfBlue{128, 20, 40, 220};
  struct Case {
    const char* what;
    float scale;
    float side;
    IColor background;
    std::vector<IColor> colours;
    int tolerance;      // levels
    int samePercent;    // pixels left exactly as one fill per rectangle draws them
    bool disabled = false;
  } cases[] = {
      {"film grain at 1", 1.f, 0.65f, IColor(255, 240, 236, 226), {light, dark}, 2, 99},
      {"film grain at 0.75", 0.75f, 0.65f, IColor(255, 240, 236, 226), {light, dark}, 2, 99},
      {"film grain at 2", 2.f, 0.65f, IColor(255, 28, 34, 33), {light, dark}, 2, 99},
      {"film grain at 1.37", 1.37f, 0.65f, IColor(255, 20, 25, 24), {light, dark}, 2, 99},
      {"on a transparent image", 2.f, 0.65f, COLOR_TRANSPARENT, {light, dark}, 2, 99},
      {"strong colours piled up", 1.5f, 2.3f, IColor(255, 90, 90, 90), {red, halfBlue}, 3, 75},
      {"grain through an opacity group", 1.f, 0.65f, IColor(255, 240, 236, 226), {light, dark},
       2, 99, true},
      // Squares small enough that Direct2D's own fill paints them by area too.
      {"colours through an opacity group", 2.f, 1.3f, IColor(255, 90, 90, 90), {red, halfBlue},
       2, 75, true},
  };
  const IRECT area(10.f, 8.f, 150.f, 90.f);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Make(200, 100, c.scale);
    const std::vector<Dot> dots = Scatter(area, 3000, c.side, c.colours);
    const std::vector<Pixel> fills = Draw(c.background, area, dots, false, c.disabled);
    const std::vector<Pixel> run = Draw(c.background, area, dots, true, c.disabled);
    ASSERT_EQ(fills.size(), run.size());
    int worst = 0, same = 0, shown = 0;
    for (size_t i = 0; i < fills.size(); ++i) {
      worst = std::max(worst, Difference(fills[i], run[i]));
      same += fills[i] == run[i];
      shown += Difference(fills[i], fills[0]) > 0;
    }
    EXPECT_LE(worst, c.tolerance);
    EXPECT_GE(same * 100, static_cast<int>(fills.size()) * c.samePercent);
    EXPECT_GT(shown, 1000) << "the dots show";
  }
}

TEST_F(RectRuns, InsideALayerTheDotsLandWhereTheyWouldOnTheBacking) {
  // A layer whose rectangle starts off the pixel grid: its image is rounded out to whole
  // pixels, and the run must be placed by the same rule.
  const IColor red{255, 200, 30, 20};
  for (float scale : {0.75f, 1.f, 1.3f, 2.f}) {
    SCOPED_TRACE(scale);
    Make(200, 100, scale);
    const IRECT area(20.3f, 10.7f, 120.f, 80.f);
    const std::vector<Dot> dots = Scatter(area, 400, 1.7f, {red});
    std::vector<Pixel> pictures[2];
    for (int inLayer = 0; inLayer < 2; ++inLayer) {
      Render([&](IGraphics& gr) {
        if (inLayer) gr.StartLayer(nullptr, IRECT(17.4f, 9.1f, 130.f, 85.f));
        gr.FillRects(area, [&](IRectBatch& batch) {
          for (const Dot& d : dots) batch.Add(d.r, d.c);
        });
        if (inLayer) {
          ILayerPtr layer = gr.EndLayer();
          gr.DrawLayer(layer);
        }
      });
      pictures[inLayer] = Pixels(*g);
    }
    EXPECT_TRUE(pictures[0] == pictures[1]);
  }
}

TEST_F(RectRuns, NothingIsDrawnOutsideTheAreaOrTheClip) {
  const IColor red{255, 255, 0, 0};
  Render([&](IGraphics& gr) {
    gr.PathTransformSave();
    gr.PathClipRegion(IRECT(0, 0, 60, 100));
    // One square inside everything, one past the area, one past the clip.
    gr.FillRects(IRECT(10, 10, 100, 50), [&](IRectBatch& batch) {
      batch.Add(IRECT(20, 20, 30, 30), red);
      batch.Add(IRECT(20, 45, 30, 60), red);
      batch.Add(IRECT(50, 20, 70, 30), red);
    });
    gr.PathTransformRestore();
  });
  EXPECT_TRUE(ColorNear(At(25, 25), red, 0));
  EXPECT_TRUE(ColorNear(At(25, 47), red, 0)) << "inside the area";
  EXPECT_EQ(At(25, 52).A, 0) << "below the area";
  EXPECT_TRUE(ColorNear(At(55, 25), red, 0)) << "inside the clip";
  EXPECT_EQ(At(65, 25).A, 0) << "beyond the clip";
  EXPECT_EQ(CountPixels(*g, [](const IColor& p) { return p.A != 0; }), 100 + 50 + 100);
}

TEST_F(RectRuns, ARunInsideAnotherRunKeepsBothPictures) {
  const IColor red{255, 255, 0, 0}, blue{255, 0, 0, 255};
  Render([&](IGraphics& gr) {
    gr.FillRects(IRECT(0, 0, 100, 100), [&](IRectBatch& outer) {
      outer.Add(IRECT(10, 10, 20, 20), red);
      gr.FillRects(IRECT(0, 0, 200, 100), [&](IRectBatch& inner) {
        inner.Add(IRECT(150, 10, 160, 20), blue);
      });
      outer.Add(IRECT(30, 10, 40, 20), red);
    });
  });
  EXPECT_TRUE(ColorNear(At(15, 15), red, 0));
  EXPECT_TRUE(ColorNear(At(35, 15), red, 0));
  EXPECT_TRUE(ColorNear(At(155, 15), blue, 0));
}

TEST_F(RectRuns, DegenerateAreasAndRectanglesDrawNothingWrong) {
  const IColor red{255, 255, 0, 0};
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* what;
    IRECT area, rect;
    IColor colour;
    int pixels;  // painted
  } cases[] = {
      {"empty area", IRECT(10, 10, 10, 50), IRECT(10, 10, 20, 20), red, 0},
      {"area beyond any image", IRECT(0, 0, 1e9f, 50), IRECT(10, 10, 20, 20), red, 100},
      {"area not finite", IRECT(0, 0, inf, 50), IRECT(10, 10, 20, 20), red, 0},
      {"rectangle not finite", IRECT(0, 0, 100, 50), IRECT(nan, 10, 20, 20), red, 0},
      {"rectangle turned inside out", IRECT(0, 0, 100, 50), IRECT(20, 20, 10, 10), red, 0},
      {"transparent colour", IRECT(0, 0, 100, 50), IRECT(10, 10, 20, 20), COLOR_TRANSPARENT, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Render([&](IGraphics& gr) {
      gr.FillRects(c.area, [&](IRectBatch& batch) { batch.Add(c.rect, c.colour); });
    });
    EXPECT_EQ(CountPixels(*g, [](const IColor& p) { return p.A != 0; }), c.pixels);
  }
}

}  // namespace
