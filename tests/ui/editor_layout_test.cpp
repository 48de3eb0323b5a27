// The editor as the plug-in lays it out: control tree, drawer, Mode-dependent slots, the
// corner resizer and edits reaching the host, off-screen through the framework's events.

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "core/EditorSize.h"
#include "ui/EditorHarness.h"
#include "ui/KnobSlotSpec.h"
#include "ui/OzariKnob.h"
#include "ui/OzariPresets.h"

namespace {

using ozariui::OzariKnob;

// A point inside the disclosure button, in layout units. The button stays put when the drawer
// opens, so the same point both opens and closes it, at any draw scale.
constexpr float kDisclosureX = 900.f, kDisclosureY = 525.f;

// Compares the size bounds the plug-in reports with one set of limits. The bounds differ between
// the closed and the open drawer, so they are checked after each toggle.
void expectLimits(const Corvane& p, const EditorSizeLimits& l) {
  EXPECT_EQ(p.GetMinWidth(), l.minWidth);
  EXPECT_EQ(p.GetMaxWidth(), l.maxWidth);
  EXPECT_EQ(p.GetMinHeight(), l.minHeight);
  EXPECT_EQ(p.GetMaxHeight(), l.maxHeight);
}

// Every drawer control hidden (or every one shown).
void expectDrawerHidden(Corvane& p, bool hidden) {
  // An empty list would let the loop below pass without checking anything. A failed ASSERT leaves
  // just this helper; the calling test goes on.
  ASSERT_FALSE(p.mDrawerControls.empty());
  for (IEditorControl* c : p.mDrawerControls) EXPECT_EQ(c->IsHidden(), hidden);
}

// Edits the Mode parameter directly, for tests that are not about clicking the sun dial.
void setMode(EditorHarness& ed, int mode) { ed.editParam(kMode, mode); }

TEST(EditorLayout, first_open_is_1000_by_550_with_the_drawer_closed) {
  EditorHarness ed;
  IGraphics& g = ed.open();
  EXPECT_EQ(g.WidthLayout(), 1000.f);
  EXPECT_EQ(g.HeightLayout(), 550.f);
  EXPECT_EQ(g.GetDrawScale(), 1.f);
  EXPECT_FALSE(ed.plugin.mDrawerOpen);
  expectDrawerHidden(ed.plugin, true);
  expectLimits(ed.plugin, kEditorLimitsClosed);
  EXPECT_EQ(g.GetMinScale(), 0.75f);
  EXPECT_EQ(g.GetMaxScale(), 2.f);
  EXPECT_TRUE(g.HasFont("Roboto-Regular"));
  EXPECT_TRUE(g.HasFont("Roboto-Bold"));
  EXPECT_TRUE(g.TooltipsEnabled());
  // The first open must not ask the host for another window size.
  EXPECT_TRUE(ed.window.resizes.empty());
}

TEST(EditorLayout, drawer_resizes_the_host_window_at_the_current_scale) {
  EditorHarness ed;
  IGraphics& g = ed.open();
  // Only the scale changes here. The click that follows must keep it, so the window goes to 1000 *
  // 1.5 by 760 * 1.5, which is 1500 x 1140, and on closing back to 550 * 1.5 = 825 high.
  g.Resize(1000, 550, 1.5f);
  ed.click(kDisclosureX, kDisclosureY);
  EXPECT_TRUE(ed.plugin.mDrawerOpen);
  // Calling back() on an empty vector is undefined, so the test stops here if no resize was
  // requested.
  ASSERT_FALSE(ed.window.resizes.empty());
  EXPECT_EQ(ed.window.resizes.back(), std::make_pair(1500, 1140));
  EXPECT_EQ(g.Width(), 1500);
  EXPECT_EQ(g.Height(), 1140);
  expectLimits(ed.plugin, kEditorLimitsOpen);
  expectDrawerHidden(ed.plugin, false);

  ed.click(kDisclosureX, kDisclosureY);
  EXPECT_FALSE(ed.plugin.mDrawerOpen);
  EXPECT_EQ(ed.window.resizes.back(), std::make_pair(1500, 825));
  expectLimits(ed.plugin, kEditorLimitsClosed);
  expectDrawerHidden(ed.plugin, true);
}

TEST(EditorLayout, reopening_restores_size_scale_and_drawer) {
  struct Case {
    bool drawer;
    float scale;
  };
  // Each case gets a fresh editor, and the list pairs both drawer states with scales other than 1,
  // including the smallest and the largest allowed.
  for (const Case c : {Case{true, 1.f}, Case{true, 2.f}, Case{false, 2.f}, Case{true, 0.75f}}) {
    SCOPED_TRACE(testing::Message() << c.drawer << " " << c.scale);
    EditorHarness ed;
    ed.open();
    if (c.drawer) ed.click(kDisclosureX, kDisclosureY);
    // Resize takes the layout size and the scale; passing the current layout size back leaves the
    // drawer's height alone and changes the scale only.
    ed.g().Resize(static_cast<int>(ed.g().WidthLayout()), static_cast<int>(ed.g().HeightLayout()),
                  c.scale);
    ed.close();
    // The flag is set to the wrong value while the editor is closed, so the test passes only if
    // opening derives it again from the restored height: 760 means open, 550 closed.
    ed.plugin.mDrawerOpen = !c.drawer;  // the layout, not a stale flag, decides
    IGraphics& g = ed.open();
    EXPECT_EQ(g.HeightLayout(), c.drawer ? 760.f : 550.f);
    EXPECT_EQ(g.GetDrawScale(), c.scale);
    EXPECT_EQ(ed.plugin.mDrawerOpen, c.drawer);
    expectDrawerHidden(ed.plugin, !c.drawer);
    expectLimits(ed.plugin, EditorLimitsFor(c.drawer));
  }
}

TEST(EditorLayout, mode_shows_its_two_controls_in_the_shared_slots) {
  struct Case {
    int mode;
    int slotA, slotB;
  };
  const Case cases[] = {{0, kCtrlTagBloom, kCtrlTagDrift},
                        {1, kCtrlTagRadiance, kCtrlTagDefinition},
                        {2, kCtrlTagOrbit, kCtrlTagFreeze}};
  EditorHarness ed;
  IGraphics& g = ed.open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    setMode(ed, c.mode);
    // The loop relies on the six tags from Bloom to Freeze being consecutive. In mode 0, Bloom and
    // Drift must be visible and the other four hidden; a tag inserted into this range would be
    // expected hidden in every mode.
    for (int tag = kCtrlTagBloom; tag <= kCtrlTagFreeze; ++tag)
      EXPECT_EQ(g.GetControlWithTag(tag)->IsHidden(), tag != c.slotA && tag != c.slotB) << tag;
    // The visible one is what a click in each slot reaches.
    EXPECT_EQ(g.GetMouseControl(ozariui::kSlotA.cx, ozariui::kSlotA.cy),
              g.GetControlWithTag(c.slotA));
    // Three controls share each slot's rectangle, and the mode 2 pair is attached last. Hit
    // testing has to skip hidden controls, or Orbit and Freeze would take the clicks in modes 0
    // and 1.
    EXPECT_EQ(g.GetMouseControl(ozariui::kSlotB.cx, ozariui::kSlotB.cy),
              g.GetControlWithTag(c.slotB));
  }
}

TEST(EditorLayout, veil_covers_replace_exactly_when_the_drawer_is_open_outside_eclipse) {
  EditorHarness ed;
  IGraphics& g = ed.open();
  for (const bool drawer : {false, true}) {
    // One editor serves all six combinations, so the button is clicked only when the drawer is not
    // yet in the wanted state.
    if (ed.plugin.mDrawerOpen != drawer) ed.click(kDisclosureX, kDisclosureY);
    for (int mode = 0; mode < 3; ++mode) {
      SCOPED_TRACE(testing::Message() << "drawer " << drawer << " mode " << mode);
      setMode(ed, mode);
      // The veil shows for the open drawer in modes 0 and 1. With the drawer closed it is hidden
      // whatever the mode.
      EXPECT_EQ(g.GetControlWithTag(kCtrlTagEclipseVeil)->IsHidden(), !(drawer && mode != 2));
      auto* replace = dynamic_cast<OzariKnob*>(g.GetControlWithTag(kCtrlTagReplace));
      ASSERT_NE(replace, nullptr);
      // Muting depends on the mode alone, so the knob is already right when the drawer opens.
      EXPECT_EQ(replace->IsMuted(), mode != 2);
    }
  }
}

TEST(EditorLayout, corner_double_click_returns_to_scale_one_keeping_the_drawer) {
  EditorHarness ed;
  IGraphics& g = ed.open();
  ed.click(kDisclosureX, kDisclosureY);
  g.Resize(1000, 760, 1.5f);
  // The point is in layout units, inside the resizer's 18 unit square, which has moved down with
  // the bottom edge of the open drawer to 760.
  ed.doubleClick(996.f, 756.f);
  EXPECT_EQ(g.GetDrawScale(), 1.f);
  EXPECT_EQ(g.WidthLayout(), 1000.f);
  EXPECT_EQ(g.HeightLayout(), 760.f);
  // The host's window must shrink too, and the height stays 760 rather than falling back to the
  // closed 550.
  EXPECT_EQ(ed.window.resizes.back(), std::make_pair(1000, 760));
  EXPECT_TRUE(ed.plugin.mDrawerOpen);
}

TEST(EditorLayout, corner_drag_keeps_the_scale_within_its_limits) {
  struct Case {
    float toX, toY;
    float expected;
  };
  // Corner at (996, 546) in layout units; the drag is in layout units of the scale at its
  // start.
  const Case cases[] = {{5000.f, 5000.f, 2.f}, {10.f, 10.f, 0.75f}, {1245.f, 682.5f, 1.25f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    EditorHarness ed;
    IGraphics& g = ed.open();
    float lowest = 10.f, highest = 0.f;
    // Records the scale at each resize, so an overshoot in the middle of the drag is caught even
    // if the final scale is right. Should no resize happen, these start values pass, but the scale
    // would stay 1, which no case expects.
    g.mOnResize = [&](IGraphics& gr) {
      lowest = std::min(lowest, gr.GetDrawScale());
      highest = std::max(highest, gr.GetDrawScale());
    };
    const IMouseMod left(true);
    ed.move(996.f, 546.f);
    g.OnMouseDown(996.f, 546.f, left);
    // The pointer in window pixels, turned into layout units at the scale in force.
    for (int i = 1; i <= 20; ++i) {
      const float t = static_cast<float>(i) / 20.f;
      // The pointer moves in a straight line in window pixels, but events take layout units and
      // each move may change the scale, so the division uses the scale at that moment. At the end
      // of the third case 1245 / 1.25 = 996, which puts the pointer back on the corner.
      const float px = 996.f + (c.toX - 996.f) * t, py = 546.f + (c.toY - 546.f) * t;
      g.OnMouseMove(px / g.GetDrawScale(), py / g.GetDrawScale(), left);
    }
    g.OnMouseUp(c.toX / g.GetDrawScale(), c.toY / g.GetDrawScale(), left);
    EXPECT_NEAR(g.GetDrawScale(), c.expected, 1e-3);
    EXPECT_GE(lowest, 0.75f);
    EXPECT_LE(highest, 2.f);
    // A corner drag changes the scale only; the layout size stays that of the closed drawer.
    EXPECT_EQ(g.WidthLayout(), 1000.f);
    EXPECT_EQ(g.HeightLayout(), 550.f);
  }
}

TEST(EditorLayout, a_knob_drag_reaches_the_host_as_one_gesture) {
  EditorHarness ed;
  ed.open();
  // Earlier events are dropped so that the pattern below sees the drag alone.
  ed.host.events.clear();
  const double before = ed.plugin.GetParam(kDecay)->Value();
  // Dragging upwards, towards smaller y, raises the value.
  ed.drag(450.f, 320.f, 450.f, 270.f);
  EXPECT_GT(ed.plugin.GetParam(kDecay)->Value(), before);
  // B, P and E stand for the begin, the values and the end of an edit of parameter 3. regex_match
  // needs the whole string to fit, so a second gesture or an edit of another parameter fails.
  EXPECT_TRUE(std::regex_match(ed.host.gestures(), std::regex("B3( P3)+ E3")))
      << ed.host.gestures();
}

TEST(EditorLayout, the_presets_strip_follows_edits_from_any_control) {
  EditorHarness ed;
  ed.open();
  auto* presets = ed.tagged<ozariui::OzariPresets>(kCtrlTagPresets);
  ASSERT_NE(presets, nullptr);
  ed.plugin.ApplySnapshot(defaultSnapshot(), "Somewhere");
  // The frame draws the strip under its new name and clears its dirty mark, so the drag starts
  // from a settled state.
  ed.g().OnFrame();
  EXPECT_FALSE(presets->IsDirty());
  ed.drag(925.f, 320.f, 925.f, 300.f);  // WIDTH
  EXPECT_EQ(presets->HeaderName(), "CUSTOM SOUND");
}

TEST(EditorLayout, with_the_drawer_open_a_click_below_the_panel_reaches_the_drawer) {
  EditorHarness ed;
  IGraphics& g = ed.open();
  ed.click(kDisclosureX, kDisclosureY);
  auto* presets = ed.tagged<ozariui::OzariPresets>(kCtrlTagPresets);
  // This click opens the presets panel, which must then stay open while a drawer knob is used.
  ed.click(600.f, 44.f);
  ASSERT_TRUE(presets->IsOpen());
  ed.host.events.clear();
  // The point is on the knob centred at x = 72. The drag has to pass by the open panel without
  // closing it and still arrive as one complete gesture on parameter 14.
  ed.drag(72.f, 652.f, 72.f, 620.f);  // OZARI WIND
  EXPECT_TRUE(presets->IsOpen());
  EXPECT_TRUE(std::regex_match(ed.host.gestures(), std::regex("B14( P14)+ E14")))
      << ed.host.gestures();
  (void)g;
}

TEST(EditorLayout, a_click_on_a_sun_label_sets_mode_and_leaving_eclipse_lets_go_of_freeze) {
  EditorHarness ed;
  IGraphics& g = ed.open();
  ed.host.events.clear();
  ed.click(339.f, 243.f);  // ECLIPSE
  EXPECT_EQ(ed.plugin.GetParam(kMode)->Int(), 2);
  EXPECT_EQ(ed.host.gestures(), "B0 P0 E0");
  EXPECT_FALSE(g.GetControlWithTag(kCtrlTagFreeze)->IsHidden());
  ed.click(ozariui::kSlotB.cx, ozariui::kSlotB.cy);  // FREEZE on
  // Freeze must really be on here, or finding it at 0 after the mode change would prove nothing.
  ASSERT_GE(ed.plugin.GetParam(kFreeze)->Value(), 0.5);

  ed.host.events.clear();
  ed.click(210.f, 114.f);  // FULL SUN
  EXPECT_EQ(ed.plugin.GetParam(kMode)->Int(), 1);
  EXPECT_EQ(ed.plugin.GetParam(kFreeze)->Value(), 0.0);
  // The Freeze edit sits inside the Mode edit: Mode begins and sends its value, Freeze is reset in
  // a gesture of its own, and then Mode ends. Each begin has its matching end.
  EXPECT_EQ(ed.host.gestures(), "B0 P0 B13 P13 E13 E0");
  auto* freeze = g.GetControlWithTag(kCtrlTagFreeze);
  // The control must follow the parameter even though it is being hidden, or it would show the old
  // state on the next visit to mode 2.
  EXPECT_EQ(freeze->GetValue(), 0.0);
  EXPECT_TRUE(freeze->IsHidden());
  EXPECT_FALSE(g.GetControlWithTag(kCtrlTagRadiance)->IsHidden());
}

TEST(EditorLayout, the_motion_switch_flips_the_flag_and_redraws_the_sun_dial) {
  EditorHarness ed;
  IGraphics& g = ed.open();
  // The switch is one of the drawer's controls and cannot be clicked while they are hidden.
  ed.click(kDisclosureX, kDisclosureY);
  ASSERT_TRUE(ed.plugin.mSunMotion);
  IControl* sun = g.GetControlWithTag(kCtrlTagSunMode);
  for (const bool expected : {false, true}) {
    // Drawing a frame clears the dirty marks, so the mark found after the click comes from the
    // switch. No frame may run between the release and that check.
    g.OnFrame();
    ASSERT_FALSE(sun->IsDirty());
    const IMouseMod left(true);
    ed.move(125.f, 732.f);
    g.OnMouseDown(125.f, 732.f, left);
    g.OnMouseUp(125.f, 732.f, left);
    EXPECT_EQ(ed.plugin.mSunMotion, expected);
    EXPECT_TRUE(sun->IsDirty());
  }
}

// Where each control sits, what it is bound to and how it is found, in attachment order.
TEST(EditorLayout, control_tree_in_attachment_order) {
  // One expected control. The drawer flag says whether it also belongs in the list that is hidden
  // and shown with the drawer.
  struct Row {
    IRECT rect;
    int param;
    int tag;
    bool drawer;
    bool ignoresMouse;
  };
  using ozariui::DrawerKnobSlot;
  const auto knob = [](const ozariui::KnobSlotSpec& s) { return s.ControlRect(); };
  // Order matters: later controls are drawn over earlier ones and are hit first. The veil
  // therefore comes after the Replace knob it covers, and the presets strip is last so that its
  // open panel lies on top. A newly attached control needs its row at the same position.
  const std::vector<Row> rows = {
      {IRECT(0, 0, 1000, 760), kNoParameter, kNoTag, false, true},
      {IRECT(0, 0, 1000, 550), kNoParameter, kNoTag, false, true},
      {IRECT(20, 14, 977, 74), kNoParameter, kNoTag, false, true},
      {IRECT(392, 94, 968, 240), kNoParameter, kCtrlTagDisplay, false, false},
      {IRECT(40, 67, 370, 397), kMode, kCtrlTagSunMode, false, false},
      {knob(ozariui::kSlotDecay), kDecay, kNoTag, false, false},
      {knob(ozariui::kSlotSize), kSize, kNoTag, false, false},
      {knob(ozariui::kSlotMix), kMix, kNoTag, false, false},
      {knob(ozariui::kSlotTone), kTone, kNoTag, false, false},
      {knob(ozariui::kSlotWidth), kWidth, kNoTag, false, false},
      {knob(ozariui::kSlotPreDelay), kPreDelay, kNoTag, false, false},
      {knob(ozariui::kSlotOutput), kOutput, kNoTag, false, false},
      {knob(ozariui::kSlotA), kBloom, kCtrlTagBloom, false, false},
      {knob(ozariui::kSlotB), kDrift, kCtrlTagDrift, false, false},
      {knob(ozariui::kSlotA), kRadiance, kCtrlTagRadiance, false, false},
      {knob(ozariui::kSlotB), kDefinition, kCtrlTagDefinition, false, false},
      {knob(ozariui::kSlotA), kOrbit, kCtrlTagOrbit, false, false},
      {knob(ozariui::kSlotB), kFreeze, kCtrlTagFreeze, false, false},
      {IRECT(390, 451, 970, 511), kMode, kNoTag, false, true},
      {IRECT(827, 513, 968, 538), kNoParameter, kCtrlTagDisclosure, false, false},
      {IRECT(0, 544, 1000, 760), kNoParameter, kNoTag, true, true},
      {knob(DrawerKnobSlot(72)), kOzariWind, kNoTag, true, false},
      {knob(DrawerKnobSlot(155)), kWindTime, kNoTag, true, false},
      {knob(DrawerKnobSlot(238)), kDualHorizon, kNoTag, true, false},
      {knob(DrawerKnobSlot(321)), kHorizonRatio, kNoTag, true, false},
      {knob(DrawerKnobSlot(428)), kGravity, kNoTag, true, false},
      {knob(DrawerKnobSlot(511)), kGravityFreq, kNoTag, true, false},
      {IRECT(577, 596, 659, 716), kFlare, kCtrlTagFlareKey, true, false},
      {knob(DrawerKnobSlot(701)), kFlareRise, kNoTag, true, false},
      {knob(DrawerKnobSlot(784)), kFlareRelease, kNoTag, true, false},
      {knob(DrawerKnobSlot(908)), kReplace, kCtrlTagReplace, true, false},
      {IRECT(849, 592, 967, 744), kNoParameter, kCtrlTagEclipseVeil, true, true},
      {IRECT(30, 720, 200, 744), kNoParameter, kNoTag, true, false},
      {ozariui::OzariPresets::kClosedBounds, kNoParameter, kCtrlTagPresets, false, false},
  };
  EditorHarness ed;
  IGraphics& g = ed.open();
  // Stops on a count mismatch, since the loop indexes the rows by control number and could run
  // past their end.
  ASSERT_EQ(g.NControls(), static_cast<int>(rows.size()));
  int drawerSeen = 0;
  for (int i = 0; i < g.NControls(); ++i) {
    SCOPED_TRACE(i);
    IControl& c = *g.GetControl(i);
    const Row& r = rows[i];
    EXPECT_EQ(c.GetRECT(), r.rect);
    EXPECT_EQ(c.GetParamIdx(), r.param);
    EXPECT_EQ(c.GetTag(), r.tag);
    if (r.tag != kNoTag) {
      // Looking the tag up must lead back to this very control, which also exposes a tag used
      // twice.
      EXPECT_EQ(g.GetControlWithTag(r.tag), &c);
    }
    EXPECT_EQ(c.GetIgnoreMouse(), r.ignoresMouse);
    if (r.drawer) {
      ASSERT_LT(drawerSeen, static_cast<int>(ed.plugin.mDrawerControls.size()));
      // The drawer list has to hold the same controls in attachment order; the check before it
      // keeps the index in range.
      EXPECT_EQ(ed.plugin.mDrawerControls[drawerSeen++], &c);
    }
  }
  // Catches extra entries in the drawer list that no row accounts for.
  EXPECT_EQ(drawerSeen, static_cast<int>(ed.plugin.mDrawerControls.size()));
  // Tooltips, and the controls that take a double click as a second click.
  EXPECT_STREQ(g.GetControlWithTag(kCtrlTagDisplay)->GetTooltip(),
               "TIME changes the visible window. The axis stays fixed when Decay changes.");
  EXPECT_STREQ(g.GetControlWithTag(kCtrlTagFlareKey)->GetTooltip(),
               "Click once for the complete Rise + Release swell. No hold needed; click again "
               "to retrigger.");
  // Without this setting the second of two quick clicks would arrive as a double click and not act
  // as a press.
  for (int tag : {kCtrlTagSunMode, kCtrlTagFlareKey, kCtrlTagPresets})
    EXPECT_TRUE(g.GetControlWithTag(tag)->GetMouseDblAsSingleClick()) << tag;
  // The corner resizer is kept apart from the numbered controls, so it has no row above and is
  // checked here.
  ASSERT_NE(g.GetCornerResizer(), nullptr);
  EXPECT_EQ(g.GetCornerResizer()->GetRECT(), IRECT(982, 532, 1000, 550));
}

}  // namespace
