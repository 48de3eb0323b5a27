// Resizing: draw-scale limits, the window asked for the new pixel size, the corner
// resizer's drag and double click, and controls told about the change.

#include "graphics/GraphicsTestSupport.h"

using namespace gfxtest;

namespace {

// SetUp builds a 1000 by 550 editor, gives it a window that records size requests, and hands over
// a corner resizer while keeping a plain pointer to it. The tests change the size through
// g->Resize or through mouse events on the corner. They then read back the draw scale, the layout
// size, the pixel size and the window's list of requests. Layout size and scale are separate:
// pixels are layout units times scale, and mouse positions are given in layout units.
class Resize : public GraphicsFixture {
 public:
  FakeWindow window;
  ICornerResizerControl* resizer = nullptr;

  void SetUp() override {
    Make(1000, 550);
    g->AttachWindow(&window);
    auto r = std::make_unique<ICornerResizerControl>(g->GetBounds(), 18.f,
                                                     IColor(120, 163, 169, 178),
                                                     IColor(255, 200, 60, 40),
                                                     IColor(255, 200, 60, 40));
    // The pointer is taken before the move, because r is empty afterwards. It does not own the
    // resizer, so it is usable only while the resizer lives.
    resizer = r.get();
    ASSERT_TRUE(g->AttachCornerResizer(std::move(r)));
  }
  // Drags the corner from its middle by (dx, dy) pixels.
  void DragCorner(float dxPx, float dyPx) {
    const float s = g->GetDrawScale();
    // This point is 5 units in from the corner, inside the 18-unit square that starts at (982,
    // 532).
    const float x = 995.f, y = 545.f;
    g->OnMouseDown(x, y, IMouseMod(true));
    // The offset is in pixels but the event takes layout units, so it is added to x * s and the
    // sum divided by s again.
    g->OnMouseMove((x * s + dxPx) / s, (y * s + dyPx) / s, IMouseMod(true));
    // The move may already have changed the scale, so the release divides by the current one. At
    // scale 1.5 the pixel 1495 is layout position 996.67, not 1495.
    g->OnMouseUp((x * s + dxPx) / g->GetDrawScale(), (y * s + dyPx) / g->GetDrawScale(),
                 IMouseMod(true));
  }
};

TEST_F(Resize, ScaleIsKeptWithinTheLimits) {
  struct Case {
    // 0.5 is raised to 0.75 and 3 is lowered to 2; the limits themselves are accepted unchanged.
    float asked, got;
  } cases[] = {{0.5f, 0.75f}, {0.75f, 0.75f}, {1.25f, 1.25f}, {2.f, 2.f}, {3.f, 2.f}};
  for (const Case& c : cases) {
    g->Resize(1000, 550, c.asked);
    EXPECT_FLOAT_EQ(g->GetDrawScale(), c.got) << c.asked;
    // The width must follow the limited scale, not the asked one: asking for 0.5 gives 750 pixels,
    // not 500.
    EXPECT_EQ(g->Width(), static_cast<int>(std::lround(1000 * c.got)));
    EXPECT_EQ(g->BackingWidth(), g->Width());
  }
}

TEST_F(Resize, WindowIsAskedForThePixelSize) {
  g->Resize(1000, 760, 1.5f);
  ASSERT_FALSE(window.resizes.empty());
  // 1000 * 1.5 = 1500 and 760 * 1.5 = 1140.
  EXPECT_EQ(window.resizes.back(), std::make_pair(1500, 1140));
  g->Resize(1000, 550, 1.5f);
  EXPECT_EQ(window.resizes.back(), std::make_pair(1500, 825));
  // The scale does change in the next call, so a request would be due without the false; an
  // unchanged count proves that none was made.
  const size_t n = window.resizes.size();
  g->Resize(1000, 550, 1.f, false);  // the host already did it
  EXPECT_EQ(window.resizes.size(), n);
}

TEST_F(Resize, CornerDragChangesTheScaleButNeverBeyondTheLimits) {
  struct Case {
    float dx, dy;
    float min, max;  // expected scale range after the drag
  } cases[] = {
      {500, 275, 1.45f, 1.55f},  // half as big again
      {5000, 5000, 2.f, 2.f},
      {-5000, -5000, 0.75f, 0.75f},
  };
  for (const Case& c : cases) {
    // Each drag must start from scale 1, or the result of the previous case would shift the grip
    // and the expected range.
    g->Resize(1000, 550, 1.f);
    DragCorner(c.dx, c.dy);
    EXPECT_GE(g->GetDrawScale(), c.min) << c.dx;
    EXPECT_LE(g->GetDrawScale(), c.max) << c.dx;
    EXPECT_FLOAT_EQ(g->WidthLayout(), 1000.f);  // the layout stays
    // The release must end the drag even when the scale stopped at a limit.
    EXPECT_FALSE(resizer->IsDragging());
  }
}

TEST_F(Resize, CornerDragStopsAtTheLargestScaleTheWorkAreaHolds) {
  struct Case {
    int workW, workH;  // pixels
    int layoutH;
    float screenScale;
    float expected;
  } cases[] = {
      {0, 0, 550, 1.f, 2.f},                      // no work area known: the set limit
      {1920, 1080, 550, 1.f, 1.92f},              // the width decides
      {1920, 1050, 760, 1.f, 1050.f / 760.f},     // the drawer open: the height decides
      {3840, 2100, 760, 2.f, 2100.f / 1520.f},    // in physical pixels
      {700, 400, 550, 1.f, 0.75f},                // never below the smallest scale
      {4000, 3000, 550, 1.f, 2.f},                // never above the largest
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.workW << " x " << c.workH << " at " << c.screenScale);
    g->SetScreenScale(1.f);
    g->Resize(1000, c.layoutH, 1.f);
    g->SetScreenScale(c.screenScale);
    // Found when the drag starts: the window may have moved to another screen.
    window.workW = c.workW;
    window.workH = c.workH;
    const float s = g->GetDrawScale();
    const float x = 995.f, y = c.layoutH - 5.f;
    g->OnMouseDown(x, y, IMouseMod(true));
    g->OnMouseMove((x * s + 9000.f) / s, (y * s + 9000.f) / s, IMouseMod(true));
    g->OnMouseUp(x, y, IMouseMod(true));
    EXPECT_FLOAT_EQ(g->GetDrawScale(), c.expected);
    EXPECT_FLOAT_EQ(g->GetMaxScale(), c.expected);
    if (c.workW > 0 && c.expected > 0.75f) {
      EXPECT_LE(g->BackingWidth(), c.workW);
      EXPECT_LE(g->BackingHeight(), c.workH);
    }
    window.workW = window.workH = 0;
    g->AttachWindow(&window);
  }
}

TEST_F(Resize, AScaleTooLargeForTheScreenOpensAtWhatFits) {
  g->AttachWindow(nullptr);
  g->Resize(1000, 550, 2.f, false);  // restored from a project saved on a larger screen
  window.workW = 1600;
  window.workH = 1000;
  window.resizes.clear();
  g->AttachWindow(&window);
  EXPECT_FLOAT_EQ(g->GetDrawScale(), 1.6f);
  EXPECT_EQ(g->BackingWidth(), 1600);
  EXPECT_EQ(g->BackingHeight(), 880);
  // Whoever opened the window tells the host; the window is not asked on its own.
  EXPECT_TRUE(window.resizes.empty());
  // One that fits stays as it was.
  g->AttachWindow(nullptr);
  g->Resize(1000, 550, 1.25f, false);
  g->AttachWindow(&window);
  EXPECT_FLOAT_EQ(g->GetDrawScale(), 1.25f);
}

TEST_F(Resize, CornerFollowsTheEditorAndIsDrawnInItsColours) {
  g->Resize(1000, 760, 1.f);
  // 1000 - 18 = 982 and 760 - 18 = 742: the square moves with the new height instead of staying
  // where it was created.
  EXPECT_EQ(resizer->GetRECT(), IRECT(982, 742, 1000, 760));
  g->OnFrame();
  EXPECT_TRUE(ColorNear(At(998, 758), IColor(120, 163, 169, 178), 2));
  EXPECT_EQ(At(984, 744).A, 0);  // upper-left half of the square is not the triangle
  // Moving over the triangle without a button is enough to switch to the second colour on the next
  // frame.
  g->OnMouseMove(998, 758, IMouseMod());
  g->OnFrame();
  EXPECT_TRUE(ColorNear(At(998, 758), IColor(255, 200, 60, 40), 1));
  // Hit testing follows the triangle too, so controls under the other half of the square stay
  // reachable.
  EXPECT_EQ(g->GetMouseControl(984, 744), nullptr);
}

TEST_F(Resize, DoubleClickReturnsToTheCreationSizeAtScaleOne) {
  g->Resize(1000, 760, 1.5f);
  g->OnMouseDblClick(1000 - 2, 760 - 2, IMouseMod(true));
  EXPECT_FLOAT_EQ(g->GetDrawScale(), 1.f);
  // The height was 760 just before, so 550 shows that the creation size is restored, not only the
  // scale.
  EXPECT_FLOAT_EQ(g->HeightLayout(), 550.f);
}

TEST_F(Resize, OverridableDoubleClickKeepsTheCurrentLayoutSize) {
  struct KeepSize : ICornerResizerControl {
    using ICornerResizerControl::ICornerResizerControl;
    void OnMouseDblClick(float, float, const IMouseMod&) override {
      GetUI()->Resize(static_cast<int>(GetUI()->WidthLayout()),
                      static_cast<int>(GetUI()->HeightLayout()), 1.f);
    }
  };
  // SetUp has already attached a resizer and a second one is refused, as the last attach below
  // shows, so this test starts with a new editor.
  Make(1000, 550);
  ASSERT_TRUE(g->AttachCornerResizer(std::make_unique<KeepSize>(g->GetBounds(), 18.f)));
  EXPECT_FALSE(g->AttachCornerResizer(std::make_unique<KeepSize>(g->GetBounds(), 18.f)));
  g->Resize(1000, 760, 1.5f);
  g->OnMouseDblClick(998, 758, IMouseMod(true));
  EXPECT_FLOAT_EQ(g->GetDrawScale(), 1.f);
  EXPECT_FLOAT_EQ(g->HeightLayout(), 760.f);
}

TEST_F(Resize, ControlsAreToldAndEverythingIsRedrawn) {
  struct Counting : LambdaControl {
    using LambdaControl::LambdaControl;
    int resizes = 0;
    void OnResize() override { ++resizes; }
  };
  auto* c = new Counting(IRECT(0, 0, 10, 10), nullptr);
  g->AttachControl(c);
  // Drawing once first clears the initial repaint, so the pixels counted later come from the
  // resize.
  g->OnFrame();
  int hook = 0;
  g->mOnResize = [&](IGraphics&) { ++hook; };
  g->Resize(1000, 550, 2.f);
  g->Resize(1000, 550, 2.f);  // no change, nothing happens
  EXPECT_EQ(c->resizes, 1);
  EXPECT_EQ(hook, 1);
  const IFrameStats s = g->OnFrame();
  // 1000 * 2 by 550 * 2 pixels is the whole image, touched exactly once.
  EXPECT_EQ(s.pixelsTouched, 2000LL * 1100);
}

TEST_F(Resize, ScreenScaleMultipliesTheBackingImageOnly) {
  g->SetScreenScale(2.f);
  EXPECT_EQ(g->Width(), 1000);
  // The window keeps its 1000 pixels while the image gets two for each of them; the pixel scale is
  // the draw scale times the screen scale, here 1 * 2.
  EXPECT_EQ(g->BackingWidth(), 2000);
  EXPECT_FLOAT_EQ(g->GetPixelScale(), 2.f);
}

}  // namespace
