/*
 * Drives the sun mode dial through a test editor and checks what it reports, sends to the host and
 * paints. The fixture owns a hand-set clock and a motion flag that the dial reads while a test
 * runs, so time passes only when a test adds to the clock. Tests set a mode or send mouse events,
 * then read back the mode, the host's log, the drift phase or pixels. Pixels are only current
 * after a frame has been run, and a static dial must be marked dirty before it is painted again.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "framework/graphics/IResources.h"
#include "ui/SunModeControl.h"
#include "ui/editor_fixture.h"

using ozariui::CloudDrift;
using ozariui::SunModeControl;
namespace SunDial = ozariui::SunDial;
using uitest::Luma;

namespace {

// The clock counts nanoseconds, while the drift phase is in seconds: 90 * kMs of movement is a
// phase of 0.090.
constexpr int64_t kMs = 1'000'000;

// A point at the given dial angle (degrees, 0 up, negative left) and radius.
void DialPoint(float degrees, float radius, float& x, float& y) {
  PointOnCircle(SunDial::kCentreX, SunDial::kCentreY, radius, degrees, x, y);
}

struct SunDialFixture : uitest::EditorFixture {
  bool motion = true;
  int64_t now = 1'000 * kMs;
  SunModeControl* dial = nullptr;

  void SetUp() override {
    EditorFixture::SetUp();
    Attach();
  }
  // Swaps in a fresh dial, so a pointer taken from the old one must not be used afterwards. The
  // scale tests call it again after each Make.
  void Attach() {
    g->RemoveAllControls();
    // The dial gets the flag's address, so a test can flip motion later without attaching again.
    dial = new SunModeControl(kMode, &motion);
    dial->SetClock([this] { return now; });
    g->AttachControl(dial, 0);
  }
  // Modes 0, 1 and 2 are the parameter values 0.0, 0.5 and 1.0.
  void SetMode(int mode) { dial->SetValueFromDelegate(mode * 0.5); }
  // Drags with the left button held from one dial angle to the next, radius 100.
  void DragThrough(std::initializer_list<float> angles) {
    // The first angle is a press and the rest are moves. The button is still down at the end, so a
    // caller that wants the drag finished calls Release.
    const IMouseMod left(true);
    bool first = true;
    for (float a : angles) {
      float x, y;
      DialPoint(a, 100.f, x, y);
      if (first)
        g->OnMouseDown(x, y, left);
      else
        g->OnMouseMove(x, y, left);
      first = false;
    }
  }
  void Release() { g->OnMouseUp(0.f, 0.f, IMouseMod(true)); }
};

}  // namespace

TEST(SunDialRules, value_rounds_to_the_nearest_mode_halves_away_from_zero) {
  struct Case {
    double value;
    int mode;
  };
  // The boundaries are 0.25 and 0.75. The case 0.25 pins the rounding rule: doubled it is 0.5,
  // which must go to 1, where rounding halves to even would give 0. Values outside 0 to 1 end at
  // the nearest mode, so -0.3 gives 0 and 1.7 gives 2.
  for (const Case& c : {Case{0.0, 0}, Case{0.24, 0}, Case{0.25, 1}, Case{0.5, 1}, Case{0.74, 1},
                        Case{0.75, 2}, Case{1.0, 2}, Case{-0.3, 0}, Case{1.7, 2}})
    EXPECT_EQ(SunDial::ModeFromValue(c.value), c.mode) << c.value;
}

TEST_F(SunDialFixture, window_shows_the_picture_of_the_rounded_mode) {
  // The window's centre: the bright photosphere in Full Sun, the dark moon in Eclipse.
  struct Case {
    double value;
    bool bright;
  };
  for (const Case& c : {Case{0.25, true}, Case{0.74, true}, Case{0.75, false}}) {
    dial->SetValueFromDelegate(c.value);
    g->OnFrame();
    const int centre = Luma(At(SunDial::kCentreX, SunDial::kCentreY));
    if (c.bright)
      EXPECT_GT(centre, 180) << c.value;
    else
      EXPECT_LT(centre, 80) << c.value;
  }
}

TEST_F(SunDialFixture, clicking_the_current_modes_label_sends_nothing) {
  // Label positions indexed by mode: Cloudy, Full Sun, Eclipse.
  const float labels[3][2] = {{81.f, 243.f}, {210.f, 114.f}, {339.f, 243.f}};
  for (int mode = 0; mode < 3; ++mode) {
    SetMode(mode);
    Host().events.clear();
    Click(labels[mode][0], labels[mode][1]);
    EXPECT_TRUE(Performed(kMode).empty()) << mode;
    EXPECT_EQ(dial->Mode(), mode);
  }
}

TEST_F(SunDialFixture, clicking_another_label_selects_it_as_one_edit) {
  SetMode(1);
  Click(339.f, 243.f);
  EXPECT_EQ(dial->Mode(), 2);
  EXPECT_EQ(Performed(kMode), std::vector<double>{1.0});
  EXPECT_EQ(Host().gestures(), "B0 P0 E0");
  Click(81.f, 243.f);
  EXPECT_EQ(dial->Mode(), 0);
  // The log was not cleared, so the second click's value follows the first one's.
  EXPECT_EQ(Performed(kMode), (std::vector<double>{1.0, 0.0}));
}

// The boundaries are at 45 degrees either side with 4 degrees of play. The same angle therefore
// gives different modes depending on where the drag came from: -44 is still mode 1 on the way out,
// but mode 0 on the way back.
TEST_F(SunDialFixture, drag_switches_past_the_boundary_only_beyond_the_hysteresis) {
  SetMode(1);
  struct Step {
    float angle;
    int mode;
  };
  // Toward Cloudy only past -49 degrees, back toward Full Sun only past -41.
  const Step steps[] = {{-20.f, 1}, {-44.f, 1}, {-46.f, 1},  {-48.8f, 1}, {-49.2f, 0}, {-60.f, 0},
                        {-44.f, 0}, {-42.f, 0}, {-41.2f, 0}, {-40.8f, 1}, {-46.f, 1},  {44.f, 1},
                        {48.8f, 1}, {49.2f, 2}, {41.2f, 2},  {40.8f, 1}};
  bool first = true;
  for (const Step& st : steps) {
    float x, y;
    DialPoint(st.angle, 100.f, x, y);
    if (first)
      g->OnMouseDown(x, y, IMouseMod(true));
    else
      g->OnMouseMove(x, y, IMouseMod(true));
    first = false;
    EXPECT_EQ(dial->Mode(), st.mode) << st.angle;
  }
  Release();
  EXPECT_FALSE(dial->IsDragging());
  // One value for each switch, at -49.2, -40.8, 49.2 and 40.8. The press at -20 falls in the
  // current mode and the release in the corner changes nothing, so neither adds a value.
  EXPECT_EQ(Performed(kMode), (std::vector<double>{0.0, 0.5, 1.0, 0.5}));
}

// A press uses the plain 45 degree boundary: -46 picks mode 0 at once, where a drag from mode 1
// would have to pass -49. The releases in between make each angle a new press rather than a move.
TEST_F(SunDialFixture, a_press_selects_by_angle_without_hysteresis) {
  SetMode(1);
  DragThrough({-46.f});
  EXPECT_EQ(dial->Mode(), 0);
  Release();
  DragThrough({44.f});
  EXPECT_EQ(dial->Mode(), 1);
  Release();
  DragThrough({46.f});
  EXPECT_EQ(dial->Mode(), 2);
}

TEST_F(SunDialFixture, presses_outside_the_ring_start_no_drag) {
  struct Case {
    float radius;
    bool drags;
  };
  // The radii straddle the ring's edges at 20 and 150 units.
  for (const Case& c : {Case{5.f, false}, Case{19.8f, false}, Case{20.2f, true}, Case{149.8f, true},
                        Case{150.2f, false}}) {
    SetMode(1);
    Host().events.clear();
    float x, y;
    DialPoint(-120.f, c.radius, x, y);  // lower left: a press there selects nothing itself
    g->OnMouseDown(x, y, IMouseMod(true));
    EXPECT_EQ(dial->IsDragging(), c.drags) << c.radius;
    // This move is what tells the cases apart: -80 degrees selects mode 0 if the press began a
    // drag, and otherwise leaves mode 1.
    DialPoint(-80.f, 100.f, x, y);
    g->OnMouseMove(x, y, IMouseMod(true));
    EXPECT_EQ(dial->Mode(), c.drags ? 0 : 1) << c.radius;
    Release();
  }
}

// Angles beyond 90 degrees either way lie below the centre. Such a press begins a drag but picks
// no mode; the move to -60 then selects mode 0.
TEST_F(SunDialFixture, press_below_the_centre_line_selects_only_once_the_pointer_rises) {
  SetMode(1);
  DragThrough({-100.f, -135.f});
  EXPECT_TRUE(dial->IsDragging());
  EXPECT_EQ(dial->Mode(), 1);
  DragThrough({-135.f, -60.f});
  EXPECT_EQ(dial->Mode(), 0);
}

TEST(CloudDriftClock, advances_only_while_moving_by_at_most_a_tenth_of_a_second) {
  CloudDrift d;
  d.OnFrame(0, true);  // the first frame only starts the clock
  EXPECT_EQ(d.phase, 0.0);
  d.OnFrame(45 * kMs, true);
  d.OnFrame(90 * kMs, true);
  EXPECT_NEAR(d.phase, 0.090, 1e-12);
  d.OnFrame(5000 * kMs, true);  // a stalled editor
  // The gap of 4910 ms counts as 100 ms, so 0.090 becomes 0.190.
  EXPECT_NEAR(d.phase, 0.190, 1e-12);
  d.OnFrame(6000 * kMs, false);
  d.OnFrame(7000 * kMs, false);
  EXPECT_NEAR(d.phase, 0.190, 1e-12);
  // The still frames kept the clock's last time current, so only the 40 ms since 7000 are added.
  // Had they been ignored, the gap from 5000 would hit the cap and give 0.290.
  d.OnFrame(7040 * kMs, true);
  EXPECT_NEAR(d.phase, 0.230, 1e-12);
}

TEST_F(SunDialFixture, motion_off_never_asks_for_a_frame_by_itself) {
  motion = false;
  SetMode(0);
  // Paints the mode change first, so that a dirty dial in the loop could only come from the
  // passing time.
  g->OnFrame();
  for (int i = 0; i < 20; ++i) {
    now += 500 * kMs;
    EXPECT_FALSE(dial->IsDirty()) << i;
    EXPECT_EQ(g->OnFrame().controlsDrawn, 0);
  }
}

TEST_F(SunDialFixture, moving_clouds_ask_for_a_frame_every_45_ms) {
  SetMode(0);
  g->OnFrame();
  now += 44 * kMs;
  EXPECT_FALSE(dial->IsDirty());
  now += 1 * kMs;
  EXPECT_TRUE(dial->IsDirty());
  // Full Sun and Eclipse stand still with motion on.
  for (int mode : {1, 2}) {
    SetMode(mode);
    g->OnFrame();
    now += 500 * kMs;
    EXPECT_FALSE(dial->IsDirty()) << mode;
  }
}

TEST_F(SunDialFixture, drift_holds_while_hidden_or_still_and_resumes_where_it_stopped) {
  SetMode(0);
  auto frames = [&](int n) {
    for (int i = 0; i < n; ++i) {
      // One step equals the redraw interval, so every visible moving frame is painted and adds
      // 0.045. Four of them make 0.180.
      now += 45 * kMs;
      g->OnFrame();
    }
  };
  g->OnFrame();
  frames(4);
  EXPECT_NEAR(dial->GetDriftPhase(), 0.180, 1e-9);

  dial->Hide(true);
  frames(40);
  EXPECT_NEAR(dial->GetDriftPhase(), 0.180, 1e-9);
  dial->Hide(false);
  frames(1);  // the first frame back moves by the cap, not by the hidden time
  EXPECT_NEAR(dial->GetDriftPhase(), 0.280, 1e-9);

  motion = false;
  for (int i = 0; i < 10; ++i) {
    now += 300 * kMs;
    // With motion off the dial is not dirty by itself, so without this the loop would paint
    // nothing and prove nothing about redraws.
    dial->SetDirty(false);  // e.g. a hover redraw
    g->OnFrame();
  }
  EXPECT_NEAR(dial->GetDriftPhase(), 0.280, 1e-9);
  motion = true;
  // The still redraws kept the last time current, so both frames add 45 ms and neither jumps by
  // the cap.
  frames(2);
  EXPECT_NEAR(dial->GetDriftPhase(), 0.280 + 0.045 + 0.045, 1e-9);
}

TEST_F(SunDialFixture, clouds_move_between_drift_times_and_not_otherwise) {
  SetMode(0);
  motion = false;
  // Samples a grid of 36 by 38 points, 1368 in all, which gives the limit of 100 changed points
  // below its scale.
  auto window = [&] {
    std::vector<IColor> v;
    for (float x = 120.f; x < 300.f; x += 5.f)
      for (float y = 150.f; y < 340.f; y += 5.f) v.push_back(At(x, y));
    return v;
  };
  auto differing = [](const std::vector<IColor>& a, const std::vector<IColor>& b) {
    int n = 0;
    for (size_t i = 0; i < a.size(); ++i) n += a[i] != b[i] ? 1 : 0;
    return n;
  };
  g->OnFrame();
  const auto still = window();
  // Forces a second painting, so the comparison is between two drawings and not one picture read
  // twice.
  dial->SetDirty(false);
  now += 2000 * kMs;
  g->OnFrame();
  EXPECT_EQ(differing(still, window()), 0);
  dial->SetDriftPhase(12.0);  // row 0 has travelled 41 units
  dial->SetDirty(false);
  g->OnFrame();
  EXPECT_GT(differing(still, window()), 100);
}

TEST_F(SunDialFixture, embedded_artwork_has_the_expected_sizes) {
  if (!FindEmbeddedResource(SunModeControl::kSunBitmap).Valid())
    GTEST_SKIP() << "built without the generated artwork (CORVANE_ARTWORK off)";
  const IBitmap sun = g->LoadBitmap(SunModeControl::kSunBitmap);
  const IBitmap cloud = g->LoadBitmap(SunModeControl::kCloudBitmap);
  ASSERT_TRUE(sun.IsValid());
  ASSERT_TRUE(cloud.IsValid());
  EXPECT_EQ(sun.W(), 1254);
  EXPECT_EQ(sun.H(), 1254);
  EXPECT_EQ(cloud.W(), 1983);
  EXPECT_EQ(cloud.H(), 793);
}

// Without the pictures the dial draws its gradient disc and circle puffs.
struct SunDialWithoutArtwork : SunDialFixture {
  // These initialisers run before SetUp, so they save the real pictures before the entries are
  // emptied.
  IResource sun = FindEmbeddedResource(SunModeControl::kSunBitmap);
  IResource cloud = FindEmbeddedResource(SunModeControl::kCloudBitmap);
  void SetUp() override {
    RegisterEmbeddedResource(SunModeControl::kSunBitmap, nullptr, 0);
    RegisterEmbeddedResource(SunModeControl::kCloudBitmap, nullptr, 0);
    // Comes last because it attaches the dial, which must find the entries already empty.
    SunDialFixture::SetUp();
  }
  // The registrations outlive the test, so later tests need the pictures put back.
  void TearDown() override {
    RegisterEmbeddedResource(SunModeControl::kSunBitmap, sun.data, sun.size);
    RegisterEmbeddedResource(SunModeControl::kCloudBitmap, cloud.data, cloud.size);
  }
};

TEST_F(SunDialWithoutArtwork, falls_back_to_the_gradient_disc_and_circle_puffs) {
  SetMode(1);
  g->OnFrame();
  // The gradient's centre colour, and its deep orange near the rim.
  EXPECT_LE(std::abs(At(210.f, 243.f).G - 226), 3);
  EXPECT_LE(std::abs(At(210.f, 243.f).B - 102), 3);
  const IColor rim = At(210.f, 243.f - 105.f);
  EXPECT_GT(rim.R, 225);
  EXPECT_LT(rim.G, 160);
  // Cloudy: the puffs of row 0 sit over the disc, pale and almost neutral.
  motion = false;
  SetMode(0);
  g->OnFrame();
  const IColor puff = At(140.f, 190.f);
  EXPECT_GT(Luma(puff), 150);
  EXPECT_LT(std::abs(puff.R - puff.B), 25);
}

TEST_F(SunDialFixture, hover_shows_the_hand_over_labels_and_the_ring_and_lights_the_label) {
  struct Case {
    float x, y;
    ECursor cursor;
    int label;
  };
  const Case cases[] = {
      {339.f, 243.f, ECursor::Hand, 2},    // ECLIPSE
      {81.f, 220.f, ECursor::Hand, 0},     // CLOUDY
      {210.f, 105.f, ECursor::Hand, 1},    // FULL SUN, above the ring's edge
      {210.f, 300.f, ECursor::Hand, -1},   // inside the ring
      {210.f, 240.f, ECursor::Arrow, -1},  // the centre
      {55.f, 80.f, ECursor::Arrow, -1},    // a corner of the rectangle, off the ring
  };
  for (const Case& c : cases) {
    g->OnMouseMove(c.x, c.y, IMouseMod());
    EXPECT_EQ(g->GetMouseCursor(), c.cursor) << c.x << "," << c.y;
    EXPECT_EQ(dial->HoveredLabel(), c.label) << c.x << "," << c.y;
  }
  // A hovered label is drawn in ivory like the current mode's.
  SetMode(1);
  g->OnMouseMove(210.f, 300.f, IMouseMod());
  g->OnFrame();
  // Two points on the label are summed, since either one alone may miss the strokes of the
  // letters.
  const int before = Luma(At(335.f, 236.f)) + Luma(At(343.f, 250.f));
  g->OnMouseMove(339.f, 243.f, IMouseMod());
  g->OnFrame();
  EXPECT_GT(Luma(At(335.f, 236.f)) + Luma(At(343.f, 250.f)), before);
  g->OnMouseOut();
  EXPECT_EQ(dial->HoveredLabel(), -1);
  EXPECT_EQ(g->GetMouseCursor(), ECursor::Arrow);
}

TEST_F(SunDialFixture, clouds_leave_nothing_outside_the_window_at_fractional_scales) {
  // Layers cover whole pixels; at 0.75 their borders lie half a pixel outside the layer
  // rectangles. Outside the window the dial must look the same with and without clouds.
  Make(0.75f);
  Attach();
  motion = false;
  SetMode(1);
  g->OnFrame();
  const float ps = g->GetPixelScale();
  std::vector<std::pair<int, int>> ring;
  for (int py = int(129 * ps); py <= int(357 * ps); ++py)
    for (int px = int(96 * ps); px <= int(324 * ps); ++px) {
      // Converts from the pixel's centre: at scale 0.75, pixel 157 is at 157.5 / 0.75 = 210 in
      // layout units.
      const float x = (px + 0.5f) / ps - SunDial::kCentreX,
                  y = (py + 0.5f) / ps - SunDial::kCentreY;
      // The indicator moves with the mode, so pixels near either axis would differ between Full
      // Sun and Cloudy without any cloud leaking out.
      const bool nearIndicator = std::fabs(y) < 6.f || std::fabs(x) < 6.f;
      if (x * x + y * y > 113.f * 113.f && !nearIndicator) ring.emplace_back(px, py);
    }
  std::vector<IColor> sunny;
  for (auto [px, py] : ring) sunny.push_back(g->GetPixel(px, py));

  SetMode(0);
  motion = true;
  dial->SetDriftPhase(7.0);  // row 0 crosses the layer's left border
  // Several frames are painted so that faint traces which build up with each redraw would show as
  // well.
  for (int frame = 0; frame < 12; ++frame) {
    now += 100 * kMs;
    g->OnFrame();
  }
  int differing = 0;
  for (size_t i = 0; i < ring.size(); ++i)
    differing += g->GetPixel(ring[i].first, ring[i].second) != sunny[i] ? 1 : 0;
  EXPECT_EQ(differing, 0) << "of " << ring.size();
}

TEST_F(SunDialFixture, after_a_scale_change_every_layer_is_redrawn_at_the_new_scale) {
  // A dial drawn at 1.0 and then resized to 2.0 must look exactly like one drawn at 2.0
  // from the start: nothing may be an enlarged layer.
  motion = false;
  auto picture = [&] {
    std::vector<IColor> v;
    for (int y = 0; y < g->BackingHeight(); y += 3)
      for (int x = 0; x < g->BackingWidth(); x += 3) v.push_back(g->GetPixel(x, y));
    return v;
  };
  for (int mode : {0, 1, 2}) {
    Make(2.f);
    Attach();
    SetMode(mode);
    // Both dials get the same phase, as otherwise the clouds would differ for reasons unrelated to
    // scale.
    dial->SetDriftPhase(25.0);
    g->OnFrame();
    const auto fresh = picture();

    Make(1.f);
    Attach();
    SetMode(mode);
    dial->SetDriftPhase(25.0);
    g->OnFrame();
    // The same dial stays attached through the resize, so layers it drew at 1.0 are there to be
    // wrongly reused.
    g->Resize(1000, 760, 2.f, false);
    g->OnFrame();
    EXPECT_TRUE(picture() == fresh) << mode;
  }
}
