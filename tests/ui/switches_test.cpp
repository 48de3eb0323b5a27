// The FREEZE toggle and the MOTION switch: clicks, hover and the shared body colours.

#include "UiTestSupport.h"
#include "core/ControlTags.h"
#include "core/ParamTable.h"
#include "ui/KnobSlotSpec.h"
#include "ui/OzariMotionSwitch.h"
#include "ui/OzariToggle.h"
#include "ui/SwitchBody.h"

using namespace ozariui;
using namespace ozariui::Theme;
using uitest::ColourNear;
using uitest::Lerp;

namespace {

// The body's colour at a layout height, from its gradient.
IColor bodyColourAt(const IRECT& body, bool on, bool hovered, float y) {
  const SwitchBodyColours c = SwitchBodyColoursFor(on, hovered);
  // The fraction is 0 at the body's top edge and 1 at its bottom, so y must lie within the body.
  return Lerp(c.top, c.bottom, (y - body.T) / body.H());
}

TEST(SwitchBody, colours_for_each_state) {
  struct Case {
    bool on, hovered;
    IColor top, bottom, border;
  };
  // Hovering changes only the top colour of the off state; an on switch looks the same either way.
  const Case cases[] = {
      {true, false, kEmberBright, kEmber, kEmberDeep},
      {true, true, kEmberBright, kEmber, kEmberDeep},
      {false, false, kIron, IColor(255, 44, 50, 48), kNight},
      {false, true, IColor(255, 84, 90, 88), IColor(255, 44, 50, 48), kNight},
  };
  for (const Case& c : cases) {
    const SwitchBodyColours got = SwitchBodyColoursFor(c.on, c.hovered);
    EXPECT_EQ(got.top, c.top) << c.on << c.hovered;
    EXPECT_EQ(got.bottom, c.bottom) << c.on << c.hovered;
    EXPECT_EQ(got.border, c.border) << c.on << c.hovered;
  }
}

class Toggle : public ::testing::Test {
 protected:
  // Declared first because the members below are built from it. At scale 2 a quarter of a layout
  // unit is half a pixel, which lets the colour tests aim at pixel centres.
  uitest::Editor e{2.f};
  IPanelControl* panel = e.Attach<IPanelControl>(IRECT(0, 0, 1000, 760), kIvory);
  OzariToggle* freeze = e.AttachTagged<OzariToggle>(kCtrlTagFreeze, kFreeze, "FREEZE", kSlotB);
};

TEST_F(Toggle, a_click_flips_the_value_at_the_half_way_mark) {
  struct Case {
    double before;
    IMouseMod mod;
    double after;
  };
  // Exactly 0.5 still counts as off and goes to 1.0; only a value above it goes to 0.0. The last
  // case is a right click, which flips the value like a left one and must not open a text entry.
  const Case cases[] = {{0.0, IMouseMod(true), 1.0},
                        {0.5, IMouseMod(true), 1.0},
                        {0.500001, IMouseMod(true), 0.0},
                        {1.0, IMouseMod(true), 0.0},
                        {0.0, IMouseMod(false, true), 1.0}};
  for (const Case& c : cases) {
    freeze->SetValue(c.before);
    e.Click(kSlotB.cx, kSlotB.cy, c.mod);
    EXPECT_EQ(freeze->GetValue(), c.after) << c.before;
    // The host's parameter must follow, not just the control's own value.
    EXPECT_EQ(e.Value(kFreeze), c.after) << c.before;
    EXPECT_FALSE(e.g->IsTextEntryOpen());
  }
}

TEST_F(Toggle, double_click_returns_to_off_inside_one_gesture) {
  // Turns the toggle on, so that the double click has something to reset.
  e.Click(kSlotB.cx, kSlotB.cy);
  ASSERT_EQ(e.Value(kFreeze), 1.0);
  EXPECT_EQ(e.host.gestures(), "B13 P13 E13");
  e.host.events.clear();
  // The system's sequence: the first click's press and release, then the double click.
  e.g->OnMouseDblClick(kSlotB.cx, kSlotB.cy, IMouseMod(true));
  e.Release(kSlotB.cx, kSlotB.cy);
  EXPECT_EQ(e.Value(kFreeze), 0.0);
  EXPECT_EQ(e.host.gestures(), "B13 P13 E13");
}

TEST_F(Toggle, body_icon_and_hover_colours) {
  const IRECT body = freeze->BodyRECT();
  // Near the left edge the samples miss the icon, and close to the top and bottom they cover both
  // ends of the gradient.
  const float x = body.L + 4.f, yTop = body.T + 2.25f, yBottom = body.B - 2.25f;
  struct Case {
    bool on, hovered;
  };
  for (const Case c : {Case{false, false}, Case{false, true}, Case{true, false}, Case{true, true}}) {
    freeze->SetValue(c.on ? 1.0 : 0.0);
    if (c.hovered)
      e.g->OnMouseMove(kSlotB.cx, kSlotB.cy, IMouseMod());
    else
      e.g->OnMouseOut();
    // Asks for a repaint in every case, so the pixels read below belong to this state.
    freeze->SetDirty(false);
    e.Frame();
    const std::string what = std::string(c.on ? "on" : "off") + (c.hovered ? " hovered" : "");
    EXPECT_TRUE(ColourNear(e.At(x, yTop), bodyColourAt(body, c.on, c.hovered, yTop), 3)) << what;
    EXPECT_TRUE(ColourNear(e.At(x, yBottom), bodyColourAt(body, c.on, c.hovered, yBottom), 3)) << what;
    // Samples the thin border at the left edge, with a wider tolerance than for the body.
    EXPECT_TRUE(ColourNear(e.At(body.L + 0.25f, body.MH() - 6.f), c.on ? kEmberDeep : kNight, 8)) << what;
    // The icon has a filled centre only when on.
    const IColor centre = e.At(kSlotB.cx, kSlotB.cy);
    if (c.on)
      EXPECT_TRUE(ColourNear(centre, kIvory, 3)) << what;
    else
      EXPECT_TRUE(ColourNear(centre, bodyColourAt(body, false, c.hovered, kSlotB.cy), 4)) << what;
    EXPECT_EQ(e.g->GetMouseCursor(), c.hovered ? ECursor::Hand : ECursor::Arrow) << what;
  }
}

class Motion : public ::testing::Test {
 protected:
  uitest::Editor e{2.f};
  int actions = 0;
  IPanelControl* panel = e.Attach<IPanelControl>(IRECT(0, 0, 1000, 760), kIvory);
  OzariMotionSwitch* motion =
      e.Attach<OzariMotionSwitch>(&e.plug.mSunMotion, [this] { ++actions; });
  float x = OzariMotionSwitch::kBounds.MW(), y = OzariMotionSwitch::kBounds.MH();
};

TEST_F(Motion, left_click_flips_the_flag_and_right_click_does_nothing) {
  ASSERT_TRUE(e.plug.mSunMotion);
  e.Click(x, y, IMouseMod(false, true));
  EXPECT_TRUE(e.plug.mSunMotion);
  EXPECT_EQ(actions, 0);
  e.Click(x, y);
  EXPECT_FALSE(e.plug.mSunMotion);
  EXPECT_EQ(actions, 1);
  // A double click event by itself neither flips the flag nor runs the action, so the state left
  // by the previous click stands.
  e.g->OnMouseDblClick(x, y, IMouseMod(true));
  EXPECT_FALSE(e.plug.mSunMotion);
  EXPECT_EQ(actions, 1);
  e.Click(x, y);
  EXPECT_TRUE(e.plug.mSunMotion);
  EXPECT_EQ(actions, 2);
  EXPECT_TRUE(e.host.events.empty()) << "the switch has no parameter";
}

TEST_F(Motion, body_follows_the_flag) {
  const IRECT body = motion->BodyRECT();
  const float px = body.L + 3.f, py = body.T + 2.25f;
  for (bool on : {true, false}) {
    // The flag is written directly, past the switch, so the repaint has to be requested by hand
    // before the new colour can appear.
    e.plug.mSunMotion = on;
    motion->SetDirty(false);
    e.Frame();
    EXPECT_TRUE(ColourNear(e.At(px, py), bodyColourAt(body, on, false, py), 3)) << on;
  }
}

TEST(MotionSwitch, without_a_flag_it_shows_off_and_only_runs_its_action) {
  uitest::Editor e;
  int actions = 0;
  // With no flag to flip, a click must still run the action, and IsOn reports false.
  auto* motion = e.Attach<OzariMotionSwitch>(nullptr, [&] { ++actions; });
  EXPECT_FALSE(motion->IsOn());
  e.Click(OzariMotionSwitch::kBounds.MW(), OzariMotionSwitch::kBounds.MH());
  EXPECT_EQ(actions, 1);
  // Painting reads the state too, so a frame is run to show that drawing also copes with the null
  // flag.
  e.Frame();
}

}  // namespace
