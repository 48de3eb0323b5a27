// The frame loop and event dispatch: dirty rectangles, idle frames, hidden and disabled
// controls, hit order, capture during drags, edit gestures, hover, tooltips and cursor.

#include "graphics/GraphicsTestSupport.h"

using namespace gfxtest;

namespace {

// Steps the frame loop by hand over three overlapping filled controls: between calls of OnFrame
// the tests mark, hide, press or add controls, and then look at what the next frame did. The
// evidence comes from the statistics OnFrame returns, the draw counts and event letters kept by
// the controls, the pixels, and the calls recorded by the fake window and host. The letters D, M,
// U and W are press, move, release and wheel. The first frame paints the whole window, so tests
// about partial redraws run one frame before they change anything.
constexpr IColor kRed{255, 255, 0, 0};
constexpr IColor kBlue{255, 0, 0, 255};
constexpr IColor kGreen{255, 0, 255, 0};

class Frame : public GraphicsFixture {
 protected:
  FakeWindow window;
  LambdaControl* left = nullptr;
  LambdaControl* right = nullptr;
  LambdaControl* over = nullptr;  // on top of both, in the middle

  void SetUp() override {
    // Has to come first, because the lines below already use g from the base fixture.
    GraphicsFixture::SetUp();
    g->AttachWindow(&window);
    left = AttachFill(*g, IRECT(0, 0, 100, 100), kRed, 1);
    right = AttachFill(*g, IRECT(100, 0, 200, 100), kBlue, 2);
    // Attached last and so on top. It covers 20 units of each neighbour: x 80..100 of left and
    // 100..120 of right.
    over = AttachFill(*g, IRECT(80, 40, 120, 60), kGreen, 3);
  }
};

TEST_F(Frame, FirstFrameDrawsEverythingThenIdleFramesDrawNothing) {
  const IFrameStats first = g->OnFrame();
  // Counts the area of the frame once, however many controls paint it. Added up by control it
  // would be 10000 + 10000 + 800.
  EXPECT_EQ(first.pixelsTouched, 200 * 100);
  EXPECT_EQ(first.controlsDrawn, 3);
  EXPECT_EQ(window.presented.size(), 1u);
  for (int i = 0; i < 3; ++i) {
    const IFrameStats idle = g->OnFrame();
    EXPECT_EQ(idle.pixelsTouched, 0);
    EXPECT_EQ(idle.controlsDrawn, 0);
    EXPECT_TRUE(idle.dirty.Empty());
  }
  EXPECT_EQ(window.presented.size(), 1u);  // nothing presented when idle
  EXPECT_EQ(left->draws, 1);
}

TEST_F(Frame, OnlyTheDirtyRectangleIsRedrawnAndClipped) {
  g->OnFrame();
  right->SetDirty(false);
  const IFrameStats s = g->OnFrame();
  // IPixelRect holds x, y, width and height, where IRECT holds edges: IRECT(100, 0, 200, 100)
  // becomes {100, 0, 100, 100}.
  EXPECT_EQ(s.dirty, (IPixelRect{100, 0, 100, 100}));
  EXPECT_EQ(s.pixelsTouched, 100 * 100);
  EXPECT_EQ(right->draws, 2);
  EXPECT_EQ(over->draws, 2);  // overlaps the dirty area, so it is drawn again on top
  // left ends at x 100, where the dirty area begins. A shared edge is no overlap.
  EXPECT_EQ(left->draws, 1);
  EXPECT_TRUE(ColorNear(At(110, 50), kGreen, 0));
  EXPECT_TRUE(ColorNear(At(90, 50), kGreen, 0));  // outside the clip, kept from before
  EXPECT_EQ(window.presented.back(), s.dirty);
}

TEST_F(Frame, OverlappingDirtyRectanglesAreDrawnOnce) {
  g->OnFrame();
  left->SetDirty(false);
  over->SetDirty(false);
  const IFrameStats s = g->OnFrame();
  // The merged rectangle has 12000 pixels, more than the 10000 + 800 of the two apart, but the
  // shared part is painted in one pass.
  EXPECT_EQ(s.dirtyRects, 1);
  EXPECT_EQ(s.pixelsTouched, 120 * 100);  // union of (0,0,100,100) and (80,40,120,60)
}

TEST_F(Frame, DistantDirtyRectanglesStayApart) {
  g->OnFrame();
  AttachFill(*g, IRECT(0, 0, 10, 10), kRed);
  AttachFill(*g, IRECT(190, 90, 200, 100), kRed);
  const IFrameStats s = g->OnFrame();
  EXPECT_EQ(s.dirtyRects, 2);
  // Two areas of 10 x 10. Joined into one rectangle, these corners would cost all 20000 pixels.
  EXPECT_EQ(s.pixelsTouched, 200);
  ASSERT_EQ(s.rects.size(), 2u);
  EXPECT_EQ(s.rects[0], (IPixelRect{0, 0, 10, 10}));
  EXPECT_EQ(s.rects[1], (IPixelRect{190, 90, 10, 10}));
  EXPECT_EQ(s.dirty, (IPixelRect{0, 0, 200, 100}));  // what Present is given
}

TEST_F(Frame, ClippedRedrawLeavesOtherPixelsUntouched) {
  g->OnFrame();
  // The left control now draws yellow everywhere it can, but only a small area is dirty.
  auto* spill = new LambdaControl(IRECT(10, 10, 20, 20), [](IGraphics& gr, LambdaControl&) {
    gr.FillRect(IColor(255, 255, 255, 0), gr.GetBounds());
  });
  // The new control lies on top of left, and attaching it makes just its own 10 x 10 units dirty.
  // Its fill of the whole bounds is cut to that area by the clip.
  g->AttachControl(spill);
  const IFrameStats s = g->OnFrame();
  EXPECT_EQ(s.pixelsTouched, 100);
  EXPECT_TRUE(ColorNear(At(15, 15), IColor(255, 255, 255, 0), 0));
  EXPECT_TRUE(ColorNear(At(25, 25), kRed, 0));
  EXPECT_TRUE(ColorNear(At(150, 50), kBlue, 0));
}

TEST_F(Frame, OverriddenIsDirtyDrivesRedraws) {
  struct Animated : LambdaControl {
    using LambdaControl::LambdaControl;
    bool animate = false;
    // Drawing does not reset this answer, so a frame is due for as long as animate stays true,
    // without a call to SetDirty.
    bool IsDirty() override { return animate; }
  };
  auto* a = new Animated(IRECT(0, 0, 10, 10), nullptr);
  g->AttachControl(a);
  g->OnFrame();
  const int drawn = a->draws;
  a->animate = true;
  g->OnFrame();
  g->OnFrame();
  EXPECT_EQ(a->draws, drawn + 2);
}

TEST_F(Frame, RedrawAskedForDuringAFrameComesInTheNext) {
  g->OnFrame();
  // The left control asks for the right one while it draws, and for itself once more.
  int asks = 1;
  auto* asker = new LambdaControl(IRECT(0, 0, 10, 10), [&](IGraphics&, LambdaControl& self) {
    // True on the first draw alone, as asks goes from 1 to 0 and then below. Without this limit
    // the control would ask again in each draw and the last frame could not be idle.
    if (asks-- > 0) {
      right->SetDirty(false);
      self.SetDirty(false);
    }
  });
  g->AttachControl(asker);
  g->OnFrame();
  // right lies outside the 10 x 10 area of the frame just run, so its request is still waiting
  // here and adds one draw in the next frame.
  const int rightDraws = right->draws;
  g->OnFrame();
  EXPECT_EQ(asker->draws, 2);
  EXPECT_EQ(right->draws, rightDraws + 1);
  EXPECT_EQ(g->OnFrame().controlsDrawn, 0);
}

TEST_F(Frame, HiddenControlIsNeitherDrawnNorHitAndItsAreaIsRepainted) {
  g->OnFrame();
  // Hiding marks the control's own area dirty. Otherwise its old pixels would stay on the image,
  // since nothing else asks for a redraw there.
  over->Hide(true);
  const IFrameStats s = g->OnFrame();
  EXPECT_EQ(s.dirty, (IPixelRect{80, 40, 40, 20}));
  EXPECT_TRUE(ColorNear(At(90, 50), kRed, 0));
  EXPECT_TRUE(ColorNear(At(110, 50), kBlue, 0));
  EXPECT_EQ(g->GetMouseControl(90, 50), left);
  g->OnMouseDown(90, 50, IMouseMod(true));
  EXPECT_EQ(over->events, "");
  EXPECT_EQ(left->events, "D");
  over->Hide(false);
  g->OnFrame();
  EXPECT_TRUE(ColorNear(At(90, 50), kGreen, 0));
}

TEST_F(Frame, TopmostControlGetsTheMouse) {
  struct Case {
    float x, y;
    // The last two cases probe the seam between left and right: x 100 belongs to tag 2, x 99.9
    // still to tag 1.
    int tag;
  } cases[] = {{90, 50, 3}, {50, 50, 1}, {150, 50, 2}, {100, 10, 2}, {99.9f, 10, 1}};
  for (const Case& c : cases) {
    IControl* hit = g->GetMouseControl(c.x, c.y);
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->GetTag(), c.tag) << c.x << "," << c.y;
  }
  EXPECT_EQ(g->GetMouseControl(250, 50), nullptr);
  over->SetIgnoreMouse(true);
  EXPECT_EQ(g->GetMouseControl(90, 50), left);
  left->SetDisabled(true);
  // With over ignoring the mouse and left disabled, no control remains at this point, as right
  // starts at x 100.
  EXPECT_EQ(g->GetMouseControl(90, 50), nullptr);
}

TEST_F(Frame, DragStaysWithThePressedControlAndDeltasAddUp) {
  g->OnMouseDown(50, 50, IMouseMod(true));
  g->OnMouseMove(150, 60, IMouseMod(true));  // over the right control
  g->OnMouseMove(170, 30, IMouseMod(true));
  g->OnMouseUp(170, 30, IMouseMod(true));
  EXPECT_EQ(left->events, "DMMU");
  EXPECT_EQ(right->events, "");
  // The moves add up to 100 + 20 = 120 across and 10 - 30 = -20 down. The release is at the last
  // point and adds nothing.
  EXPECT_FLOAT_EQ(left->dragX, 120.f);
  EXPECT_FLOAT_EQ(left->dragY, -20.f);
  EXPECT_EQ(g->GetCapturedControl(), nullptr);
}

TEST_F(Frame, WheelGoesToTheControlUnderThePointer) {
  g->OnMouseWheel(150, 50, IMouseMod(), 2.f);
  EXPECT_EQ(right->events, "W");
  EXPECT_FLOAT_EQ(right->wheel, 2.f);
}

TEST_F(Frame, PressOnABoundControlSpansOneEditGesture) {
  auto* knob = new LambdaControl(IRECT(0, 0, 50, 50), nullptr, kTime);
  g->AttachControl(knob);
  g->OnMouseDown(10, 10, IMouseMod(true));
  knob->SetValue(0.5);
  knob->SetDirty(true);
  g->OnMouseMove(10, 20, IMouseMod(true));
  knob->SetValue(0.6);
  knob->SetDirty(true);
  g->OnMouseUp(10, 20, IMouseMod(true));
  // The first SetDirty(true) opens the gesture and the release closes it. The second value joins
  // the open gesture instead of bringing its own begin and end.
  EXPECT_EQ(plugin.host.gestures(), "B0 P0 P0 E0");
  EXPECT_DOUBLE_EQ(plugin.GetParam(kTime)->GetNormalized(), 0.6);
  EXPECT_EQ(plugin.uiChanges.size(), 2u);
}

TEST_F(Frame, HidingAPressedControlClosesItsGesture) {
  auto* knob = new LambdaControl(IRECT(0, 0, 50, 50), nullptr, kTime);
  g->AttachControl(knob);
  g->OnMouseDown(10, 10, IMouseMod(true));
  knob->SetValue(0.5);
  knob->SetDirty(true);  // an edit while the button is held opens the gesture
  knob->Hide(true);
  g->OnMouseMove(20, 20, IMouseMod(true));
  g->OnMouseUp(20, 20, IMouseMod(true));
  // The hidden control gets neither the later move nor the release, yet the end must still be
  // sent, or the host would take the parameter as still held.
  EXPECT_EQ(plugin.host.gestures(), "B0 P0 E0");
  EXPECT_EQ(knob->events, "D");
}

TEST_F(Frame, APressThatSendsNoValueTellsTheHostNothing) {
  auto* knob = new LambdaControl(IRECT(0, 0, 50, 50), nullptr, kTime);
  g->AttachControl(knob);
  g->OnMouseDown(10, 10, IMouseMod(true));
  g->OnMouseUp(10, 10, IMouseMod(true));
  g->OnMouseDown(10, 10, IMouseMod(false, true));  // right click: the value entry opens
  g->OnMouseUp(10, 10, IMouseMod(false, true));
  // The begin is put off until a value is sent, so a press without one leaves no bare begin and
  // end with the host.
  EXPECT_EQ(plugin.host.gestures(), "");
}

TEST_F(Frame, AControlsOwnGestureInsideAPressIsNotDoubled) {
  auto* knob = new LambdaControl(IRECT(0, 0, 50, 50), nullptr, kTime);
  g->AttachControl(knob);
  g->OnMouseDown(10, 10, IMouseMod(true));
  knob->SetValue(0.25);
  knob->SetDirty(true);  // framework gesture opens here
  g->OnMouseUp(10, 10, IMouseMod(true));
  g->OnMouseDown(10, 10, IMouseMod(true));
  knob->OnValueEntered(0.75, 0);  // brings its own begin and end
  knob->SetValue(0.5);
  knob->SetDirty(true);  // after the control's own gesture closed: the framework's opens
  g->OnMouseUp(10, 10, IMouseMod(true));
  // The first three entries belong to the first press. In the second press the entered value
  // brings the next three, and the value sent after it opens a new gesture that the release
  // closes.
  EXPECT_EQ(plugin.host.gestures(), "B0 P0 E0 B0 P0 E0 B0 P0 E0");
}

TEST_F(Frame, DoubleClickResetsToDefaultInOneGestureUnlessTakenAsAClick) {
  auto* knob = new LambdaControl(IRECT(0, 0, 50, 50), nullptr, kTime);
  g->AttachControl(knob);
  knob->SetValue(0.9);
  g->OnMouseDblClick(10, 10, IMouseMod(true));
  EXPECT_EQ(plugin.host.gestures(), "B0 P0 E0");
  EXPECT_DOUBLE_EQ(plugin.GetParam(kTime)->Value(), 20.0);
  // The slot runs from 0 to 1, so it is compared with the normalized default, while the 20.0 above
  // is in the parameter's own units.
  EXPECT_DOUBLE_EQ(knob->GetValue(), plugin.GetParam(kTime)->GetDefault(true));
  knob->SetDblAsSingleClick(true);
  g->OnMouseDblClick(10, 10, IMouseMod(true));
  // The single letter comes from the second double click. The first was used up by the reset and
  // did not arrive as a press.
  EXPECT_EQ(knob->events, "D");
}

TEST_F(Frame, ValuesFromThePluginShowWithoutBeingSentBack) {
  auto* knob = new LambdaControl(IRECT(0, 0, 50, 50), nullptr, kTime);
  g->AttachControl(knob, 7);
  g->OnFrame();
  g->GetControlWithTag(7)->SetValueFromDelegate(0.25);
  EXPECT_DOUBLE_EQ(knob->GetValue(), 0.25);
  // A value sent back would reach the host as if the user had made an edit.
  EXPECT_TRUE(plugin.host.events.empty());
  EXPECT_GT(g->OnFrame().controlsDrawn, 0);
  EXPECT_EQ(g->GetControlWithTag(99), nullptr);
}

TEST_F(Frame, DisabledControlDrawsAtQuarterOpacity) {
  // Nothing may lie beneath the control here, or the alpha of the image would not show its
  // opacity: 255 / 4 is about 64.
  g->RemoveAllControls();
  auto* top = AttachFill(*g, IRECT(0, 0, 10, 10), IColor(255, 0, 0, 0));
  top->SetDisabled(true);
  g->OnFrame();
  EXPECT_TRUE(ColorNear(At(5, 5), IColor(64, 0, 0, 0), 1));
}

TEST_F(Frame, HoverFlagFollowsThePointer) {
  g->OnMouseMove(50, 50, IMouseMod());
  EXPECT_TRUE(left->GetMouseIsOver());
  g->OnMouseMove(150, 50, IMouseMod());
  EXPECT_FALSE(left->GetMouseIsOver());
  EXPECT_TRUE(right->GetMouseIsOver());
  g->OnMouseOut();
  EXPECT_FALSE(right->GetMouseIsOver());
}

TEST_F(Frame, TooltipShowsAfterThePointerRestsAndHidesOnMove) {
  g->EnableTooltips(true);
  g->SetTooltipDelayMs(500);  // 30 frames at 60 fps
  right->SetTooltip("TIME changes the visible window.");
  g->OnMouseMove(150, 50, IMouseMod());
  // The wait is counted in frames and not by a clock, so the loop needs no sleep: 29 frames are
  // one too few.
  for (int i = 0; i < 29; ++i) g->OnFrame();
  EXPECT_TRUE(window.tooltips.empty());
  g->OnFrame();
  ASSERT_EQ(window.tooltips.size(), 1u);
  EXPECT_EQ(window.tooltips[0], "TIME changes the visible window.");
  for (int i = 0; i < 40; ++i) g->OnFrame();
  EXPECT_EQ(window.tooltips.size(), 1u);  // shown once
  g->OnMouseMove(151, 50, IMouseMod());
  ASSERT_EQ(window.tooltips.size(), 2u);
  EXPECT_EQ(window.tooltips[1], "");
  // No tooltip on a control without one, nor with tooltips off.
  g->OnMouseMove(50, 50, IMouseMod());
  for (int i = 0; i < 60; ++i) g->OnFrame();
  // The count also shows that a move while no tip is visible sends nothing more to the window.
  EXPECT_EQ(window.tooltips.size(), 2u);
  g->EnableTooltips(false);
  g->OnMouseMove(150, 50, IMouseMod());
  for (int i = 0; i < 60; ++i) g->OnFrame();
  EXPECT_EQ(window.tooltips.size(), 2u);
}

TEST_F(Frame, WithoutMouseOverTrackingNoControlIsHovered) {
  g->EnableMouseOver(false);
  g->OnMouseMove(50, 50, IMouseMod());
  EXPECT_FALSE(left->GetMouseIsOver());
  g->OnMouseDown(50, 50, IMouseMod(true));  // clicks still arrive
  EXPECT_EQ(left->events, "D");
}

TEST_F(Frame, CursorHiddenDuringADragComesBackWhereThePressWas) {
  struct Knob : IKnobControlBase {
    using IKnobControlBase::IKnobControlBase;
    void Draw(IGraphics&) override {}
  };
  g->AttachControl(new Knob(IRECT(0, 0, 50, 100), kTime));
  g->OnMouseDown(10, 20, IMouseMod(true));
  EXPECT_TRUE(g->IsCursorHidden());
  g->OnMouseMove(10, 60, IMouseMod(true));
  g->OnMouseUp(10, 60, IMouseMod(true));
  EXPECT_FALSE(g->IsCursorHidden());
  EXPECT_EQ(window.hides, (std::vector<bool>{true, false}));
  // The pointer is put back once, to the press at (10, 20) and not to the release at (10, 60).
  ASSERT_EQ(window.moves.size(), 1u);
  EXPECT_FLOAT_EQ(window.moves[0].first, 10.f);
  EXPECT_FLOAT_EQ(window.moves[0].second, 20.f);
}

TEST_F(Frame, CursorShapeIsPassedOnOnlyWhenItChanges) {
  // Counts from here, because setting up the window may already have passed on a cursor.
  const size_t before = window.cursors.size();
  g->SetMouseCursor(ECursor::Hand);
  g->SetMouseCursor(ECursor::Hand);
  g->SetMouseCursor(ECursor::Arrow);
  EXPECT_EQ(window.cursors.size(), before + 2);
  EXPECT_EQ(window.cursors.back(), ECursor::Arrow);
}

}  // namespace
