// corvane-snapshot's single-control pictures and the clouds' drift time.

#include <gtest/gtest.h>

#include <string>

#include "core/ControlTags.h"
#include "tools/snapshot/Snapshot.h"
#include "tools/snapshot/SnapshotOptions.h"
#include "ui/SunModeControl.h"

namespace {

// EXPECT_TRUE is used because ASSERT_TRUE cannot stand in a function that returns a value. A
// refused command line therefore marks the test as failed, prints the parser's message and still
// hands back the options.
SnapshotOptions Parse(const std::vector<std::string>& args) {
  SnapshotOptions o;
  std::string error;
  EXPECT_TRUE(parseSnapshotArgs(args, o, error)) << error;
  return o;
}

}  // namespace

TEST(SnapshotControlOptions, control_names_and_drift_time) {
  const SnapshotOptions o = Parse({"a.png", "--control", "sun", "--time", "12.5"});
  EXPECT_EQ(o.control, "sun");
  EXPECT_TRUE(o.driftGiven);
  EXPECT_DOUBLE_EQ(o.driftTime, 12.5);
  EXPECT_TRUE(Parse({"a.png"}).control.empty());
  EXPECT_FALSE(Parse({"a.png"}).driftGiven);

  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  const Case bad[] = {
      {{"a.png", "--control", "knobs"}, "--control takes one of sun, "},
      {{"a.png", "--time", "-1"},
       "--time takes the clouds' drift in seconds, 0 or more, not '-1'."},
      {{"a.png", "--time", "soon"},
       "--time takes the clouds' drift in seconds, 0 or more, not 'soon'."},
  };
  for (const Case& c : bad) {
    SnapshotOptions o;
    std::string error;
    EXPECT_FALSE(parseSnapshotArgs(c.args, o, error));
    // rfind with position 0 can match just at the start, so this is a prefix test. The message may
    // go on after the tested words, as the list of control names does.
    EXPECT_EQ(error.rfind(c.message, 0), 0u) << error;
  }
}

TEST(SnapshotControl, shows_the_chosen_control_alone_on_the_panel) {
  struct Case {
    const char* name;
    int tag;
    int height;  // the drawer opens for its controls
  };
  for (const Case& c : {Case{"sun", kCtrlTagSunMode, 550}, Case{"display", kCtrlTagDisplay, 550},
                        Case{"flare", kCtrlTagFlareKey, 760}}) {
    SnapshotEditor e = MakeSnapshotEditor(Parse({"a.png", "--control", c.name}));
    IGraphics& g = *e.graphics;
    // The layout is 550 units high with the drawer closed and 760 with it open, so asking for a
    // drawer control must open the drawer as well.
    EXPECT_EQ(g.HeightLayout(), c.height) << c.name;
    int shown = 0;
    // Counting starts at index 1, so control 0 may be visible or hidden without affecting the
    // result.
    for (int i = 1; i < g.NControls(); ++i) shown += g.GetControl(i)->IsHidden() ? 0 : 1;
    EXPECT_EQ(shown, 1) << c.name;
    ASSERT_NE(g.GetControlWithTag(c.tag), nullptr);
    EXPECT_FALSE(g.GetControlWithTag(c.tag)->IsHidden()) << c.name;
    e.plug->SetUI(nullptr);
  }
}

TEST(SnapshotControl, drift_time_places_the_clouds) {
  SnapshotEditor e = MakeSnapshotEditor(Parse({"a.png", "--set", "mode=cloudy", "--time", "40"}));
  auto* sun =
      dynamic_cast<ozariui::SunModeControl*>(e.graphics->GetControlWithTag(kCtrlTagSunMode));
  ASSERT_NE(sun, nullptr);
  EXPECT_DOUBLE_EQ(sun->GetDriftPhase(), 40.0);  // the first frame adds nothing
  e.plug->SetUI(nullptr);
}

TEST(SnapshotControl, drifting_clouds_redraw_only_the_dial_once_per_45_ms) {
  SnapshotOptions o = Parse({"a.png", "--set", "mode=cloudy"});
  SnapshotEditor e = MakeSnapshotEditor(o);
  IGraphics& g = *e.graphics;
  auto* sun = dynamic_cast<ozariui::SunModeControl*>(g.GetControlWithTag(kCtrlTagSunMode));
  ASSERT_NE(sun, nullptr);
  ASSERT_TRUE(e.plug->mSunMotion);
  // The test clock starts from the control's own time source, so the switch to it makes no large
  // jump in time.
  int64_t now = ozariui::SunModeControl::SteadyNowNs();
  // The lambda captures `now` by reference, so adding to `now` moves the control's clock.
  sun->SetClock([&now] { return now; });
  sun->SetDirty(false);
  ASSERT_GT(g.OnFrame().controlsDrawn, 0);  // the dial's last frame is now at `now`
  const IRECT dial = sun->GetRECT();
  for (int tick = 1; tick <= 9; ++tick) {
    now += 15'000'000;  // the window's timer is faster than the dial's frame rule
    const IFrameStats f = g.OnFrame();
    // Ticks are 15 ms apart, so 15 and 30 ms after the last drawing are too early and 45 ms is
    // due. Nine ticks give redraws at ticks 3, 6 and 9.
    if (tick % 3 == 0) {
      EXPECT_EQ(f.dirtyRects, 1) << tick;
      // No scale was asked for, so it is 1 and layout units can be compared with pixels. The extra
      // pixel on each side leaves room for rounding.
      EXPECT_GE(f.dirty.x, int(dial.L) - 1);
      EXPECT_GE(f.dirty.y, int(dial.T) - 1);
      EXPECT_LE(f.dirty.x + f.dirty.w, int(dial.R) + 1);
      EXPECT_LE(f.dirty.y + f.dirty.h, int(dial.B) + 1);
    } else {
      EXPECT_EQ(f.controlsDrawn, 0) << tick;
    }
  }
  e.plug->mSunMotion = false;
  // A full second is far beyond 45 ms, so the frame would be due if the motion flag were still on.
  now += 1'000'000'000;
  EXPECT_EQ(g.OnFrame().controlsDrawn, 0);
  e.plug->SetUI(nullptr);
}
