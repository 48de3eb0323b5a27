// Bad input to the drawing calls never stops later drawing: Cairo would otherwise turn
// a context into a permanent error state and the editor would go blank.

#include <limits>

#include "graphics/GraphicsTestSupport.h"

using namespace gfxtest;

namespace {

// Feeds the drawing code broken text, non-finite numbers and impossible layers, then draws
// something ordinary and checks the resulting pixels. The main test is a table: each entry runs in
// one Render, and a second Render on the same graphics object shows whether any damage lasted. The
// remaining tests upset the control list instead, by moving, removing or adding controls at
// awkward moments between or during frames. All of them judge by what can be observed afterwards:
// pixels, text widths, host gestures and control counts.
constexpr IColor kRed{255, 255, 0, 0};
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

class Robustness : public GraphicsFixture {};

TEST_F(Robustness, LaterDrawingSurvivesBadCalls) {
  const IText t(12.f, COLOR_BLACK, "Roboto-Regular");
  struct Case {
    const char* name;
    std::function<void(IGraphics&)> bad;
  } cases[] = {
      {"malformed UTF-8 text", [&](IGraphics& g) { g.DrawText(t, "ab\xff\xfe\xc3", IRECT(0, 0, 50, 20)); }},
      {"malformed UTF-8 measure", [&](IGraphics& g) { IRECT b; g.MeasureText(t, "\xe2\x82", b); }},
      {"surrogate code point", [&](IGraphics& g) { g.DrawText(t, "\xed\xa0\x80", IRECT(0, 0, 50, 20)); }},
      {"zero scale", [](IGraphics& g) { g.PathTransformScale(0.f, 1.f); }},
      {"NaN translate", [](IGraphics& g) { g.PathTransformTranslate(kNaN, 0.f); }},
      {"infinite rotation", [](IGraphics& g) { g.PathTransformRotate(kInf); }},
      {"NaN arc", [](IGraphics& g) { g.DrawArc(kRed, 10, 10, kNaN, 0, 90); }},
      {"NaN clip", [](IGraphics& g) { g.PathClipRegion(IRECT(kNaN, 0, 10, 10)); }},
      {"NaN text size", [&](IGraphics& g) { IText n = t; n.mSize = kNaN; g.DrawText(n, "x", IRECT(0, 0, 9, 9)); }},
      {"NaN text angle", [&](IGraphics& g) { IText n = t; n.mAngle = kNaN; g.DrawText(n, "x", IRECT(0, 0, 9, 9)); }},
      {"singular gradient transform", [](IGraphics& g) {
         IPattern p = IPattern::CreateLinearGradient(0, 0, 10, 0);
         p.AddStop(kRed, 0.f);
         // A matrix of zeros has determinant 0 and no inverse, which Cairo needs to map points
         // back into the gradient.
         p.SetTransform(IMatrix(0, 0, 0, 0, 0, 0));
         g.FillRect(p, IRECT(0, 0, 10, 10));
       }},
      {"huge layer", [](IGraphics& g) {
         // A billion units each way is far beyond what a Cairo image surface can hold, so the
         // layer cannot get its image. EndLayer must still pair with StartLayer, and DrawLayer
         // must cope with the result.
         g.StartLayer(nullptr, IRECT(0, 0, 1e9f, 1e9f));
         g.FillRect(kRed, IRECT(0, 0, 10, 10));
         ILayerPtr l = g.EndLayer();
         g.DrawLayer(l);
       }},
      {"NaN layer", [](IGraphics& g) {
         // With a NaN edge the layer has no usable size, yet the start, end and draw sequence must
         // still run through.
         g.StartLayer(nullptr, IRECT(kNaN, 0, 10, 10));
         ILayerPtr l = g.EndLayer();
         g.DrawLayer(l);
       }},
      {"end without a layer", [](IGraphics& g) { EXPECT_EQ(g.EndLayer(), nullptr); }},
  };
  for (const Case& c : cases) {
    Render([&](IGraphics& g) {
      c.bad(g);
      g.PathTransformSave();  // what a control does; nothing of the bad call may linger
      g.PathTransformRestore();
    });
    // The square lies away from the areas used by the bad calls, and (105, 55) is its middle, so
    // the exact colour can only come from this fill.
    Render([](IGraphics& g) { g.FillRect(kRed, IRECT(100, 50, 110, 60)); });
    EXPECT_TRUE(ColorNear(At(105, 55), kRed, 0)) << c.name;
    IRECT b;
    // Measuring covers the text side, which the fill does not touch.
    EXPECT_GT(g->MeasureText(t, "OK", b), 5.f) << c.name;
  }
}

TEST_F(Robustness, MalformedBytesAreDrawnAsReplacementsNotDropped) {
  const IText t(14.f, COLOR_BLACK, "Roboto-Regular");
  IRECT a, b;
  // The byte 0xff never occurs in valid UTF-8; it counts as one question mark, so the width is
  // that of "1?" and not of "1".
  EXPECT_FLOAT_EQ(g->MeasureText(t, "1\xff", a), g->MeasureText(t, "1?", b));
  // A well-formed multi-byte character is kept as it is.
  EXPECT_FLOAT_EQ(g->MeasureText(t, "\xc3\xa9", a), g->MeasureText(t, "\xc3\xa9", b));
  EXPECT_NE(g->MeasureText(t, "\xc3\xa9", a), g->MeasureText(t, "??", b));
}

TEST_F(Robustness, MovedControlRepaintsTheAreaItLeft) {
  auto* c = AttachFill(*g, IRECT(0, 0, 20, 20), kRed);
  // The control must be painted at its old place first, or there would be nothing to clear.
  g->OnFrame();
  // Both rectangles need repainting: the old one goes back to transparent and the new one turns
  // red.
  c->SetTargetAndDrawRECTs(IRECT(50, 50, 70, 70));
  g->OnFrame();
  EXPECT_EQ(At(10, 10).A, 0);
  EXPECT_TRUE(ColorNear(At(60, 60), kRed, 0));
}

TEST_F(Robustness, ControlsDestroyedWhileTheyHoldTheMouse) {
  auto* c = new LambdaControl(IRECT(0, 0, 50, 50), nullptr, kTime);
  g->AttachControl(c);
  // The press captures the control and opens the host gesture, B0 in the record below.
  g->OnMouseDown(10, 10, IMouseMod(true));
  c->SetValue(0.5);
  c->SetDirty(true);
  // Removal has to close the open gesture, since the release can no longer do it. From here on c
  // must not be used.
  g->RemoveAllControls();
  g->OnMouseMove(20, 20, IMouseMod(true));
  g->OnMouseUp(20, 20, IMouseMod(true));
  // A single E0 shows that the gesture was closed, and that the later release did not close it a
  // second time.
  EXPECT_EQ(plugin.host.gestures(), "B0 P0 E0");
  EXPECT_EQ(g->GetCapturedControl(), nullptr);
}

}  // namespace

namespace {

TEST_F(Robustness, ControlAttachedWhileAnotherIsDrawn) {
  bool attached = false;
  // The callback runs while the frame is walking the controls, so attaching here changes the list
  // in mid-walk. The flag keeps later frames from adding another 64.
  g->AttachControl(new LambdaControl(IRECT(0, 0, 10, 10), [&](IGraphics& gr, LambdaControl&) {
    if (attached) return;
    attached = true;
    // Enough to make the list reallocate.
    for (int i = 0; i < 64; ++i) AttachFill(gr, IRECT(20, 20, 30, 30), kRed);
  }));
  g->OnFrame();
  // The second frame draws the new controls whether or not the first one reached them.
  g->OnFrame();
  // The drawing control plus the 64 it attached.
  EXPECT_EQ(g->NControls(), 65);
  EXPECT_TRUE(ColorNear(At(25, 25), kRed, 0));
}

}  // namespace
