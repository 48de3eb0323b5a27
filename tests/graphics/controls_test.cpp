// The base controls: value slots, the knob base's drag gearing and wheel steps, the panel.

#include <limits>

#include "framework/plug/IParam.h"
#include "graphics/GraphicsTestSupport.h"

using namespace gfxtest;

namespace {

// Drives controls through the fixture's graphics object with made-up mouse events, then compares
// the value in the control, the parameter bound to it, and the text record of what the host was
// told. In that record B, P and E mean begin, value sent and end, followed by the parameter's
// index, 3 for kGain and 0 for kTime. A value travels in two steps: SetValue changes the control's
// slot, and SetDirty(true) passes it on to the parameter and the host.
struct Knob : IKnobControlBase {
  using IKnobControlBase::IKnobControlBase;
  void Draw(IGraphics&) override {}
};

class Controls : public GraphicsFixture {};

TEST_F(Controls, FullSweepTakesGearingTimesTheHeight) {
  // Target height 50: a sweep of 0..1 takes 4 x 50 units of travel, 40 x 50 in fine mode.
  struct Case {
    IMouseMod mod;
    float travelUp;
    // Travel over 200, or over 2000 in fine mode, from a start at 0: 100 / 200 = 0.5, 200 / 2000 =
    // 0.1, and 400 / 200 = 2 is held at 1.
    double expected;
  } cases[] = {
      {IMouseMod(true), 200.f, 1.0},
      {IMouseMod(true), 100.f, 0.5},
      {IMouseMod(true, false, true), 200.f, 0.1},         // Shift
      {IMouseMod(true, false, false, true), 200.f, 0.1},  // Ctrl
      {IMouseMod(true), 400.f, 1.0},                       // clamped
  };
  for (const Case& c : cases) {
    g->RemoveAllControls();
    auto* k = static_cast<Knob*>(g->AttachControl(new Knob(IRECT(0, 0, 50, 50), kGain)));
    // The parameter still holds the result of the case before, and an attached control takes over
    // its parameter's value, so the start has to be set again.
    k->SetValue(0.0);
    g->OnMouseDown(25, 25, c.mod);
    // In small steps, as a real drag arrives.
    for (int i = 1; i <= 10; ++i) g->OnMouseMove(25, 25 - c.travelUp * i / 10, c.mod);
    g->OnMouseUp(25, 25 - c.travelUp, c.mod);
    EXPECT_NEAR(k->GetValue(), c.expected, 1e-9) << c.travelUp;
    EXPECT_NEAR(plugin.GetParam(kGain)->GetNormalized(), c.expected, 1e-9);
  }
}

TEST_F(Controls, DragDownLowersAndHorizontalKnobsFollowX) {
  auto* v = static_cast<Knob*>(g->AttachControl(new Knob(IRECT(0, 0, 50, 50), kGain)));
  v->SetValue(0.5);
  g->OnMouseDown(25, 25, IMouseMod(true));
  g->OnMouseMove(25, 75, IMouseMod(true));
  g->OnMouseUp(25, 75, IMouseMod(true));
  EXPECT_NEAR(v->GetValue(), 0.25, 1e-9);
  g->RemoveAllControls();
  auto* h = static_cast<Knob*>(g->AttachControl(
      new Knob(IRECT(0, 0, 100, 20), kGain, IKnobControlBase::EDirection::Horizontal)));
  h->SetValue(0.0);
  g->OnMouseDown(10, 10, IMouseMod(true));
  g->OnMouseMove(110, 0, IMouseMod(true));  // y movement ignored
  g->OnMouseUp(110, 0, IMouseMod(true));
  // 100 / (4 x 100) = 0.25: a horizontal knob is geared by its width. By its height of 20 the
  // value would have run into 1.
  EXPECT_NEAR(h->GetValue(), 0.25, 1e-9);
}

TEST_F(Controls, WheelStepsStayInRangeEachInItsOwnGesture) {
  auto* k = static_cast<Knob*>(g->AttachControl(new Knob(IRECT(0, 0, 50, 50), kGain)));
  k->SetValue(0.995);
  g->OnMouseWheel(25, 25, IMouseMod(), 1.f);
  EXPECT_DOUBLE_EQ(k->GetValue(), 1.0);
  g->OnMouseWheel(25, 25, IMouseMod(), 3.f);
  EXPECT_DOUBLE_EQ(k->GetValue(), 1.0);
  g->OnMouseWheel(25, 25, IMouseMod(false, false, true), -1.f);
  EXPECT_NEAR(k->GetValue(), 0.999, 1e-12);
  // The second event found the knob at 1 and changed nothing, yet it still makes a full gesture.
  EXPECT_EQ(plugin.host.gestures(), "B3 P3 E3 B3 P3 E3 B3 P3 E3");
}

TEST_F(Controls, ValueSlotsClampAndReadTheirParameters) {
  auto* c = new LambdaControl(IRECT(0, 0, 10, 10), nullptr);
  c->SetParamIdx(kTime);
  g->AttachControl(c);
  EXPECT_DOUBLE_EQ(c->GetValue(), plugin.GetParam(kTime)->GetNormalized());
  c->SetValue(2.0);
  EXPECT_DOUBLE_EQ(c->GetValue(), 1.0);
  c->SetValue(-1.0);
  EXPECT_DOUBLE_EQ(c->GetValue(), 0.0);
  // NaN compares false with both bounds, so a plain range check can let it through.
  c->SetValue(std::numeric_limits<double>::quiet_NaN());
  EXPECT_DOUBLE_EQ(c->GetValue(), 0.0);
  EXPECT_DOUBLE_EQ(c->GetValue(5), 0.0);  // no such slot
  EXPECT_EQ(c->GetParamIdx(5), kNoParameter);
  EXPECT_EQ(c->GetParam(5), nullptr);
  c->SetParamIdx(99);  // beyond the plug-in's parameters: unbound in effect
  EXPECT_EQ(c->GetParam(), nullptr);
  c->SetDirty(true);  // sends nothing for a parameter that does not exist
  EXPECT_TRUE(plugin.host.events.empty());
}

TEST_F(Controls, SeveralSlotsGoToTheirDefaultsTogether) {
  struct Pair : IControl {
    Pair() : IControl(IRECT(0, 0, 10, 10), std::vector<int>{kTime, kGain}) {}
    void Draw(IGraphics&) override {}
  };
  auto* p = g->AttachControl(new Pair);
  EXPECT_EQ(p->NVals(), 2);
  p->SetValue(1.0, 0);
  p->SetValue(1.0, 1);
  g->OnMouseDblClick(5, 5, IMouseMod(true));
  // Both begins come before the first value and both ends after the last, so the two edits overlap
  // as one action.
  EXPECT_EQ(plugin.host.gestures(), "B0 B3 P0 P3 E0 E3");
  EXPECT_DOUBLE_EQ(plugin.GetParam(kTime)->Value(), 20.0);
  EXPECT_DOUBLE_EQ(plugin.GetParam(kGain)->Value(), 0.0);
}

TEST_F(Controls, ActionRunsOnlyWhenTheHostIsInformed) {
  int actions = 0;
  auto* c = new LambdaControl(IRECT(0, 0, 10, 10), nullptr, kSwitch);
  c->SetActionFunction([&](IControl*) { ++actions; });
  g->AttachControl(c);
  c->SetDirty(false);
  EXPECT_EQ(actions, 0);
  c->SetValue(1.0);
  c->SetDirty(true);
  EXPECT_EQ(actions, 1);
  EXPECT_TRUE(plugin.GetParam(kSwitch)->Bool());
}

TEST_F(Controls, PanelFillsItsPatternAndLetsTheMouseThrough) {
  auto* below = new LambdaControl(IRECT(0, 0, 200, 100), nullptr);
  g->AttachControl(below);
  IPattern p = IPattern::CreateLinearGradient(0, 0, 0, 100);
  p.AddStop(IColor(255, 0, 0, 0), 0.f);
  p.AddStop(IColor(255, 0, 0, 200), 1.f);
  g->AttachControl(new IPanelControl(g->GetBounds(), p));
  g->OnFrame();
  // Half way down the 100 units the blue is half of 200.
  EXPECT_TRUE(ColorNear(At(50, 50), IColor(255, 0, 0, 100), 2));
  // The panel was attached last and covers this point, but the hit test passes over it.
  EXPECT_EQ(g->GetMouseControl(50, 50), below);
}

}  // namespace
