// Off-screen layers: made at the current pixel scale, invalidated by size and scale
// changes, re-opened with their pixels, drawn with an opacity; bitmaps loaded once and
// shrunk a lot without losing their colours.

#include <cairo.h>

#include <functional>
#include <vector>

#include "framework/graphics/IResources.h"
#include "graphics/GraphicsTestSupport.h"

using namespace gfxtest;

namespace {

// Checks that artwork drawn once into an off-screen layer can be reused, and that it is refused as
// soon as it no longer fits the image. The cycle is the same throughout: CheckLayer tells whether
// a layer is still usable, StartLayer sends the following drawing into a new one, EndLayer hands
// it to the caller, and DrawLayer puts it on the image. CachedArt runs this cycle and counts its
// rebuilds. The bitmap tests make a PNG in memory, register it under a name and load it by that
// name.
constexpr IColor kRed{255, 255, 0, 0};
constexpr IColor kBlue{255, 0, 0, 255};

// A control caching a layer the way the editor's static artwork does.
class CachedArt : public IControl {
 public:
  explicit CachedArt(const IRECT& r) : IControl(r) {}
  // Rebuilds the layer when CheckLayer refuses it, which covers the first draw, when there is none
  // yet, as well as a resize or an Invalidate. Otherwise the finished pixels are simply drawn
  // again.
  void Draw(IGraphics& g) override {
    if (!g.CheckLayer(mLayer)) {
      ++builds;
      // Drawing into the layer keeps the layout's coordinates, so mRECT serves here without being
      // moved to the origin.
      g.StartLayer(this, mRECT);
      g.FillRect(kRed, mRECT);
      g.FillCircle(kBlue, mRECT.MW(), mRECT.MH(), 0.25f * mRECT.W());
      mLayer = g.EndLayer();
    }
    g.DrawLayer(mLayer, mBlend.mWeight < 1.f ? &mBlend : nullptr);
  }
  ILayerPtr mLayer;
  IBlend mBlend;
  int builds = 0;
};

class Layers : public GraphicsFixture {};

TEST_F(Layers, LayerHoldsThePixelsOfTheCurrentScale) {
  struct Case {
    float scale;
    // The side in units times the scale: 40 x 0.75 = 30, 40 x 1.5 = 60.
    int pixels;  // side of a 40-unit layer
  } cases[] = {{0.75f, 30}, {1.f, 40}, {1.5f, 60}, {2.f, 80}};
  for (const Case& c : cases) {
    Make(200, 100, c.scale);
    auto* art = new CachedArt(IRECT(20, 20, 60, 60));
    g->AttachControl(art);
    g->OnFrame();
    ASSERT_TRUE(art->mLayer);
    EXPECT_EQ(art->mLayer->GetAPIBitmap()->W(), c.pixels) << c.scale;
    EXPECT_EQ(art->mLayer->GetAPIBitmap()->H(), c.pixels) << c.scale;
    EXPECT_TRUE(ColorNear(At(21, 21), kRed, 0));
    EXPECT_TRUE(ColorNear(At(40, 40), kBlue, 0));
    EXPECT_EQ(At(61, 61).A, 0);
  }
}

TEST_F(Layers, ScaleChangeInvalidatesAndTheLayerIsRebuiltAtTheNewScale) {
  auto* art = new CachedArt(IRECT(20, 20, 60, 60));
  g->AttachControl(art);
  g->OnFrame();
  g->OnFrame();
  EXPECT_EQ(art->builds, 1);  // cached while nothing changes
  g->Resize(200, 100, 2.f);
  EXPECT_FALSE(g->CheckLayer(art->mLayer));
  // Resize alone is enough to bring a redraw. Draw then finds the 40-pixel layer refused and makes
  // a second one of 80 pixels.
  g->OnFrame();
  EXPECT_EQ(art->builds, 2);
  EXPECT_EQ(art->mLayer->GetAPIBitmap()->W(), 80);
  // Circle edge at the new scale is as sharp as a direct draw: no soft pixels far inside.
  EXPECT_TRUE(ColorNear(g->GetPixel(80, 80), kBlue, 0));
  EXPECT_TRUE(ColorNear(g->GetPixel(41, 41), kRed, 0));
}

TEST_F(Layers, SizeChangeAndExplicitInvalidationAlsoInvalidate) {
  auto* art = new CachedArt(IRECT(20, 20, 60, 60));
  g->AttachControl(art);
  g->OnFrame();
  g->Resize(300, 100, 1.f);
  EXPECT_FALSE(g->CheckLayer(art->mLayer));
  g->OnFrame();
  EXPECT_TRUE(g->CheckLayer(art->mLayer));
  art->mLayer->Invalidate();
  EXPECT_FALSE(g->CheckLayer(art->mLayer));
  g->OnFrame();  // still clean: nothing asks for a redraw
  g->SetAllControlsDirty();
  g->OnFrame();
  // One build in the first frame, one after the resize and one after Invalidate. Invalidate marks
  // the layer and not the control, so the frame straight after it added none.
  EXPECT_EQ(art->builds, 3);
}

TEST_F(Layers, StaleLayerIsNeverDrawnEnlarged) {
  auto* art = new CachedArt(IRECT(20, 20, 60, 60));
  g->AttachControl(art);
  g->OnFrame();
  // Moved out of the control first, so that the layer outlives RemoveAllControls and the probe can
  // draw it.
  ILayerPtr stale = std::move(art->mLayer);
  g->Resize(200, 100, 2.f);
  g->RemoveAllControls();
  LambdaControl* probe = nullptr;
  probe = new LambdaControl(g->GetBounds(), [&](IGraphics& gr, LambdaControl&) { gr.DrawLayer(stale); });
  g->AttachControl(probe);
  g->OnFrame();
  // The probe draws without asking CheckLayer, so DrawLayer itself must leave the 40-pixel layer
  // out rather than stretch it to 80.
  EXPECT_EQ(CountPixels(*g, [](const IColor& c) { return c.A > 0; }), 0);
}

TEST_F(Layers, ResumedLayerKeepsItsPixelsAndTakesMore) {
  ILayerPtr layer;
  Render([&](IGraphics& gr) {
    gr.StartLayer(nullptr, IRECT(0, 0, 100, 100));
    gr.FillRect(kRed, IRECT(0, 0, 50, 100));
    layer = gr.EndLayer();
    // A failed ASSERT returns from the lambda alone, so the checks after Render would still run.
    ASSERT_TRUE(gr.ResumeLayer(layer));
    EXPECT_FALSE(layer);  // held by the open layer until it ends
    // Paints the other half only. If resuming cleared the layer, the red half would be missing
    // below.
    gr.FillRect(kBlue, IRECT(50, 0, 100, 100));
    layer = gr.EndLayer();
    gr.DrawLayer(layer);
  });
  EXPECT_TRUE(ColorNear(At(25, 50), kRed, 0));
  EXPECT_TRUE(ColorNear(At(75, 50), kBlue, 0));
  g->Resize(200, 100, 1.5f);
  EXPECT_FALSE(g->ResumeLayer(layer));
  EXPECT_TRUE(layer);  // a refused resume leaves the layer with the caller
}

TEST_F(Layers, LayerIsClearedOnStartAndErasedWithDestinationOut) {
  Render([&](IGraphics& gr) {
    gr.FillRect(kBlue, gr.GetBounds());
    gr.StartLayer(nullptr, IRECT(0, 0, 100, 100));
    gr.FillRect(kRed, IRECT(0, 0, 100, 100));
    const IBlend erase(EBlend::DstOut, 1.f);
    // Destination-out multiplies what is there by one minus the source's alpha. The white is
    // opaque and so erases fully, and its colour plays no part.
    gr.FillRect(COLOR_WHITE, IRECT(0, 0, 50, 100), &erase);
    ILayerPtr l = gr.EndLayer();
    gr.DrawLayer(l);
  });
  EXPECT_TRUE(ColorNear(At(25, 50), kBlue, 0));  // erased part shows what is below
  EXPECT_TRUE(ColorNear(At(75, 50), kRed, 0));
}

TEST_F(Layers, LayerOpacity) {
  auto* art = new CachedArt(IRECT(0, 0, 100, 100));
  // The weight is applied when the layer is drawn and the layer itself stays opaque, so a new
  // opacity needs no rebuild.
  art->mBlend = IBlend(EBlend::SrcOver, 0.5f);
  g->AttachControl(art);
  g->OnFrame();
  EXPECT_TRUE(ColorNear(At(5, 5), IColor(128, 255, 0, 0), 2));
}

TEST_F(Layers, ControlThatForgetsToEndItsLayerDoesNotSwallowTheRest) {
  g->AttachControl(new LambdaControl(IRECT(0, 0, 100, 100), [](IGraphics& gr, LambdaControl&) {
    gr.StartLayer(nullptr, IRECT(0, 0, 100, 100));
    gr.FillRect(kRed, IRECT(0, 0, 100, 100));
  }));
  // Drawn after the control that left its layer open. If that layer were still open, this blue
  // would end up in it and not on the image.
  AttachFill(*g, IRECT(100, 0, 200, 100), kBlue);
  g->OnFrame();
  EXPECT_TRUE(ColorNear(At(150, 50), kBlue, 0));
}

// ---- bitmaps ----

cairo_status_t Collect(void* closure, const unsigned char* data, unsigned int length) {
  auto* out = static_cast<std::vector<unsigned char>*>(closure);
  // Cairo may deliver the file in several pieces, so each one is appended.
  out->insert(out->end(), data, data + length);
  return CAIRO_STATUS_SUCCESS;
}

// The PNG bytes of a w x h image that paint draws.
std::vector<unsigned char> EncodePng(int w, int h, const std::function<void(cairo_t*)>& paint) {
  std::vector<unsigned char> bytes;
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(s);
  paint(cr);
  cairo_destroy(cr);
  cairo_surface_write_to_png_stream(s, Collect, &bytes);
  cairo_surface_destroy(s);
  return bytes;
}

// A 4 x 2 PNG: left half red, right half blue.
const std::vector<unsigned char>& TestPng() {
  static const std::vector<unsigned char> png = EncodePng(4, 2, [](cairo_t* cr) {
    cairo_set_source_rgb(cr, 1, 0, 0);
    cairo_rectangle(cr, 0, 0, 2, 2);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0, 0, 1);
    cairo_rectangle(cr, 2, 0, 2, 2);
    cairo_fill(cr);
  });
  return png;
}

TEST_F(Layers, BitmapLoadsOnceAndDrawsScaledToTheRectangle) {
  RegisterEmbeddedResource("test-halves.png", TestPng().data(), TestPng().size());
  IBitmap a = g->LoadBitmap("test-halves.png");
  IBitmap b = g->LoadBitmap("test-halves.png");
  ASSERT_TRUE(a.IsValid());
  EXPECT_EQ(a.GetAPIBitmap(), b.GetAPIBitmap());
  EXPECT_EQ(a.W(), 4);
  EXPECT_EQ(a.H(), 2);
  Render([&](IGraphics& gr) { gr.DrawFittedBitmap(a, IRECT(0, 0, 200, 100)); });
  // The colours meet at x 100. Both probes stay well away from it, because enlarging 4 pixels to
  // 200 units can mix the two near the middle.
  EXPECT_TRUE(ColorNear(At(20, 50), kRed, 1));
  EXPECT_TRUE(ColorNear(At(180, 50), kBlue, 1));
  EXPECT_TRUE(ColorNear(At(199.5f, 99.5f), kBlue, 1));  // edges padded, not faded
}

// A 401 x 201 PNG (odd sides): left of x 200 red and blue one pixel apart (a checkerboard
// above row 100, rows below it), right of it green, with a transparent band across rows 80
// to 120.
const std::vector<unsigned char>& PhotoPng() {
  static const std::vector<unsigned char> png = EncodePng(401, 201, [](cairo_t* cr) {
    for (int y = 0; y < 201; ++y)
      for (int x = 0; x < 200; ++x) {
        if ((y < 100 ? x + y : y) % 2)
          cairo_set_source_rgb(cr, 0, 0, 1);
        else
          cairo_set_source_rgb(cr, 1, 0, 0);
        cairo_rectangle(cr, x, y, 1, 1);
        cairo_fill(cr);
      }
    cairo_set_source_rgb(cr, 0, 1, 0);
    cairo_rectangle(cr, 200, 0, 201, 201);
    cairo_fill(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_rectangle(cr, 0, 80, 401, 40);
    cairo_fill(cr);
  });
  return png;
}

TEST_F(Layers, BitmapShrunkALotKeepsItsColoursEdgesAndHoles) {
  // Shrinking by 2 to 20 times: the checkerboard averages to purple, the halves stay apart,
  // the transparent band stays transparent, and drawing again gives the same pixels.
  RegisterEmbeddedResource("test-photo.png", PhotoPng().data(), PhotoPng().size());
  const IColor purple{255, 128, 0, 128}, green{255, 0, 255, 0};
  for (float w : {200.f, 100.f, 50.f, 20.f}) {
    SCOPED_TRACE(w);
    const float h = w / 2.f;
    IBitmap photo = g->LoadBitmap("test-photo.png");
    ASSERT_TRUE(photo.IsValid());
    Render([&](IGraphics& gr) { gr.DrawFittedBitmap(photo, IRECT(0, 0, w, h)); });
    EXPECT_TRUE(ColorNear(At(0.1f * w, 0.15f * h), purple, 3));
    EXPECT_TRUE(ColorNear(At(0.4f * w, 0.85f * h), purple, 3));
    EXPECT_TRUE(ColorNear(At(0.6f * w, 0.15f * h), green, 1));
    EXPECT_TRUE(ColorNear(At(0.9f * w, 0.85f * h), green, 1));
    EXPECT_LE(At(0.25f * w, 0.5f * h).A, 2);
    EXPECT_LE(At(0.75f * w, 0.5f * h).A, 2);
    const std::vector<IColor> first = [&] {
      std::vector<IColor> px;
      for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 100; ++x) px.push_back(g->GetPixel(x, y));
      return px;
    }();
    Render([&](IGraphics& gr) { gr.DrawFittedBitmap(photo, IRECT(0, 0, w, h)); });
    for (int y = 0; y < 50; ++y)
      for (int x = 0; x < 100; ++x) ASSERT_EQ(g->GetPixel(x, y), first[y * 100 + x]);
  }
}

TEST_F(Layers, MissingOrBrokenBitmapIsInvalidAndDrawsNothing) {
  static const unsigned char junk[] = {1, 2, 3, 4, 5, 6, 7, 8};
  RegisterEmbeddedResource("broken.png", junk, sizeof junk);
  // The first name fails at the lookup, the second is found but cannot be decoded. Both must end
  // in a bitmap that can still be passed to a draw call.
  for (const char* name : {"absent.png", "broken.png"}) {
    IBitmap bm = g->LoadBitmap(name);
    EXPECT_FALSE(bm.IsValid()) << name;
    Render([&](IGraphics& gr) { gr.DrawFittedBitmap(bm, gr.GetBounds()); });
    EXPECT_EQ(At(50, 50).A, 0);
  }
}

}  // namespace
