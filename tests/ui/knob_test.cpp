// The parameter knob: its value texts, geometry, drawing and every mouse gesture, through
// the framework's events and a host that records edit gestures.

#include <string>

#include "UiTestSupport.h"
#include "core/ParamTable.h"
#include "ui/KnobSlotSpec.h"
#include "ui/OzariKnob.h"

using namespace ozariui;
using namespace ozariui::Theme;
using uitest::ColourNear;

namespace {

// Shared by the two value text tests: a parameter index, a value in the parameter's plain unit and
// the text expected for it.
struct TextCase {
  int param;
  double plain;
  const char* expected;
};

TEST(KnobValueText, every_rule_at_its_boundaries) {
  // The rows sit on both sides of each change of format. PRE-DELAY drops its decimal at 10, DECAY
  // goes from two decimals to one at 10 s, and GRAVITY FREQ turns to kHz at 1000. For OUTPUT,
  // -0.04 and 0.049 both round to zero, and zero carries neither a minus nor a plus sign. The last
  // row uses the count of parameters as an index, one past the end, and must give an empty text.
  const TextCase cases[] = {
      {kPreDelay, 0.0, "0.0 ms"},          {kPreDelay, 9.9, "9.9 ms"},
      {kPreDelay, 10.0, "10 ms"},          {kPreDelay, 250.0, "250 ms"},
      {kDecay, 0.2, "0.20 s"},             {kDecay, 9.99, "9.99 s"},
      {kDecay, 10.0, "10.0 s"},            {kDecay, 30.0, "30.0 s"},
      {kWindTime, 9.99, "9.99 s"},         {kWindTime, 12.0, "12.0 s"},
      {kOutput, -0.04, "0.0 dB"},          {kOutput, 0.049, "0.0 dB"},
      {kOutput, 0.0, "0.0 dB"},            {kOutput, -3.0, "-3.0 dB"},
      {kOutput, 2.0, "+2.0 dB"},           {kOutput, -24.0, "-24.0 dB"},
      {kOutput, 12.0, "+12.0 dB"},         {kGravityFreq, 60.0, "60 Hz"},
      {kGravityFreq, 999.0, "999 Hz"},     {kGravityFreq, 1000.0, "1.00 kHz"},
      {kGravityFreq, 1200.0, "1.20 kHz"},  {kFlareRise, 999.0, "999 ms"},
      {kFlareRise, 1000.0, "1.00 s"},      {kFlareRelease, 1500.0, "1.50 s"},
      {kFlareRelease, 10000.0, "10.00 s"}, {kHorizonRatio, 3.0, "3.00x"},
      {kHorizonRatio, 1.5, "1.50x"},       {kMix, 30.0, "30 %"},
      {kSize, 100.0, "100 %"},             {kReplace, 0.0, "0 %"},
      {kWidth, 200.0, "200 %"},            {kNumParams, 1.0, ""},
  };
  for (const TextCase& c : cases)
    EXPECT_EQ(KnobValueText(c.param, c.plain), c.expected) << "param " << c.param << " at " << c.plain;
}

// The value must be rounded before the format is chosen. DECAY at 9.996 first becomes 10.00 and so
// falls under the one-decimal rule, "10.0 s"; choosing the format from the raw value would print
// "10.00 s". In the same way 999.6 Hz must read "1.00 kHz" and not "1000 Hz". DECAY at 99 shows
// the top of its range, 30 s.
TEST(KnobValueText, shows_the_stored_value_rounded_to_its_step) {
  uitest::Editor e;
  const TextCase cases[] = {
      {kOutput, -0.04, "0.0 dB"},  {kDecay, 9.994, "9.99 s"},   {kDecay, 9.996, "10.0 s"},
      {kDecay, 99.0, "30.0 s"},    {kGravityFreq, 999.6, "1.00 kHz"},
      {kPreDelay, 9.96, "10 ms"},
  };
  for (const TextCase& c : cases) {
    // The knob is attached before the value is set, so its text has to follow a change that comes
    // after its construction.
    auto* knob = e.Attach<OzariKnob>(c.param, "K", kSlotDecay);
    e.SetPlain(c.param, c.plain);
    EXPECT_EQ(knob->ValueText(), c.expected) << "param " << c.param << " at " << c.plain;
  }
}

TEST(KnobGeometry, control_rectangle_holds_scale_caption_and_value) {
  struct Case {
    KnobSlotSpec spec;
    IRECT expected;
  };
  // The rectangles are written out as numbers instead of being computed from the slot's fields, so
  // a change in the layout formula shows up here. The drawer knob at x = 72 reaches 41 units to
  // each side, 31 to 113.
  const Case cases[] = {
      {kSlotDecay, IRECT(396, 266, 504, 426)},
      {kSlotTone, IRECT(777, 277, 863, 426)},
      {kSlotPreDelay, IRECT(31, 411, 119, 530)},
      // A drawer knob: the two-line caption reaches 13 + 2 units higher.
      {DrawerKnobSlot(72.f), IRECT(31, 585, 113, 712)},
  };
  for (const Case& c : cases) {
    const IRECT r = c.spec.ControlRect();
    EXPECT_EQ(r, c.expected) << r.L << " " << r.T << " " << r.R << " " << r.B;
  }
}

// Only the drawer slots split a caption. "PRE DELAY" contains a space too, but in its own slot it
// stays on one line.
TEST(KnobGeometry, drawer_captions_split_at_the_first_space) {
  struct Case {
    const char* caption;
    KnobSlotSpec spec;
    const char* line1;
    const char* line2;
  };
  // Only the first space splits, so "A B C" leaves "B C" together on the second line. The limit of
  // 23 holds for each line by itself: 26 letters on one line end at W, while a second line that
  // begins with B runs to X.
  const Case cases[] = {
      {"OZARI WIND", DrawerKnobSlot(72.f), "OZARI", "WIND"},
      {"HORIZON RATIO", DrawerKnobSlot(321.f), "HORIZON", "RATIO"},
      {"A B C", DrawerKnobSlot(321.f), "A", "B C"},
      {"REPLACE", DrawerKnobSlot(908.f), "REPLACE", ""},
      {"PRE DELAY", kSlotPreDelay, "PRE DELAY", ""},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZ", kSlotDecay, "ABCDEFGHIJKLMNOPQRSTUVW", ""},
      // Each line holds up to 23 characters.
      {"A BCDEFGHIJKLMNOPQRSTUVWXYZ", DrawerKnobSlot(72.f), "A", "BCDEFGHIJKLMNOPQRSTUVWX"},
  };
  for (const Case& c : cases) {
    // The caption lines can be read without an editor, so a knob on the stack that is never
    // attached is enough.
    const OzariKnob knob(kMix, c.caption, c.spec);
    EXPECT_EQ(knob.CaptionLine1(), c.line1) << c.caption;
    EXPECT_EQ(knob.CaptionLine2(), c.line2) << c.caption;
  }
}

// ---- drawing ---------------------------------------------------------------------------

class KnobDrawing : public ::testing::Test {
 protected:
  // Drawn at scale 2, so a layout unit covers two pixels in each direction. The helpers take
  // layout units; only darkest() converts to pixels itself, because GetPixel counts in pixels.
  uitest::Editor e{2.f};
  // Declared after the editor because members are initialised in order and this one attaches to
  // it. The ivory panel is attached first, so it lies under every knob and gives the probes a
  // known background. A test that removes all controls has to attach a new one.
  IPanelControl* panel = e.Attach<IPanelControl>(IRECT(0, 0, 1000, 760), kIvory);

  OzariKnob* knob(int param, const KnobSlotSpec& spec, bool bipolar = false, int tag = kNoTag) {
    return e.AttachTagged<OzariKnob>(tag, param, "CAPTION", spec, bipolar);
  }
  // The track's colour at an angle (degrees, 0 at 12 o'clock, clockwise).
  IColor track(const OzariKnob& k, float angle) {
    float x = 0.f, y = 0.f;
    // Samples a single point at the ring's radius. An angle of -90, for example, is the leftmost
    // point of the ring, level with the knob's centre.
    PointOnCircle(k.GetSpec().cx, k.GetSpec().cy, k.GetSpec().ringRadius, angle, x, y);
    return e.At(x, y);
  }
  // The darkest pixel in a rectangle, the core of any text in it.
  IColor darkest(const IRECT& r) {
    // Darkness is the plain sum of the three channels. The search starts from white, so a
    // rectangle without any pixels returns white.
    IColor best = kWhite;
    const float s = e.g->GetPixelScale();
    for (int y = static_cast<int>(r.T * s); y < static_cast<int>(r.B * s); ++y)
      for (int x = static_cast<int>(r.L * s); x < static_cast<int>(r.R * s); ++x) {
        const IColor p = e.g->GetPixel(x, y);
        if (p.R + p.G + p.B < best.R + best.G + best.B) best = p;
      }
    return best;
  }
};

TEST_F(KnobDrawing, value_arc_is_absent_at_the_arc_start_and_present_otherwise) {
  struct Case {
    int param;
    KnobSlotSpec spec;
    bool bipolar;
    double plain;
    float probeAngle;
    bool ember;
  };
  // The scale runs from -135 to 135 degrees, so a normalised value n lies at -135 + 270 n. MIX at
  // 50 ends at 0 degrees: the probe at -125 is lit and the one at 30 is not. TONE at 80 spans 0 to
  // 81 degrees, TONE at 20 spans -81 to 0. OUTPUT at -12 dB is one third of its range, -45
  // degrees, so its arc runs from there up to the default at 45 and covers the probe at 30.
  const Case cases[] = {
      // Unipolar: the arc starts at the minimum.
      {kDecay, kSlotDecay, false, 0.2, -125.f, false},
      {kDecay, kSlotDecay, false, 0.2, 0.f, false},
      {kMix, kSlotMix, false, 50.0, -125.f, true},
      {kMix, kSlotMix, false, 50.0, 30.f, false},
      {kMix, kSlotMix, false, 100.0, 125.f, true},
      // Bipolar: the arc starts at the default (the middle for TONE).
      {kTone, kSlotTone, true, 50.0, -10.f, false},
      {kTone, kSlotTone, true, 50.0, 10.f, false},
      {kTone, kSlotTone, true, 50.0, -125.f, false},
      {kTone, kSlotTone, true, 80.0, 30.f, true},
      {kTone, kSlotTone, true, 80.0, -30.f, false},
      {kTone, kSlotTone, true, 20.0, -30.f, true},
      {kTone, kSlotTone, true, 20.0, 30.f, false},
      // OUTPUT's default 0 dB lies at two thirds of the range: 45 degrees.
      {kOutput, kSlotOutput, true, 0.0, 40.f, false},
      {kOutput, kSlotOutput, true, 0.0, 50.f, false},
      {kOutput, kSlotOutput, true, -12.0, 30.f, true},
  };
  for (const Case& c : cases) {
    // Removes the knob of the previous row, whose arc could otherwise lie under the probe. The
    // background panel goes with it and has to be attached again before the new knob, so that it
    // stays underneath.
    e.g->RemoveAllControls();
    e.Attach<IPanelControl>(IRECT(0, 0, 1000, 760), kIvory);
    e.SetPlain(c.param, c.plain);
    OzariKnob* k = knob(c.param, c.spec, c.bipolar);
    e.Frame();
    EXPECT_TRUE(ColourNear(track(*k, c.probeAngle), c.ember ? kEmber : kSand, 6))
        << "param " << c.param << " at " << c.plain << ", probe " << c.probeAngle;
  }
}

// Checks the arc, the pointer, the value and the caption of one knob before and after muting. All
// probes stay at the same places, so only the colours may differ.
TEST_F(KnobDrawing, muted_knob_uses_the_subdued_colours) {
  e.SetPlain(kReplace, 50.0);
  OzariKnob* k = knob(kReplace, DrawerKnobSlot(908.f), false, 11);
  const KnobSlotSpec& s = k->GetSpec();
  // The pointer runs from 0.3 of the radius to 7 units inside the edge, and half the sum of both
  // ends is its middle. With a radius of 40 the ends would be 12 and 33 and the probe 22.75 above
  // the centre. The extra 0.25 is half a pixel at scale 2.
  auto pointer = [&] {
    // Halfway along the pointer, which points straight up at 50 %.
    return e.At(s.cx, s.cy - 0.5f * (s.knobRadius * 0.3f + s.knobRadius - 7.f) - 0.25f);
  };
  e.Frame();
  EXPECT_TRUE(ColourNear(track(*k, -60.f), kEmber, 6));
  EXPECT_TRUE(ColourNear(pointer(), kIvory, 10));
  EXPECT_TRUE(ColourNear(darkest(s.valueRect), kCharcoal, 12));
  // The negative top padding cuts one caption line, the font size plus 2, off the top of the
  // two-line rectangle. "CAPTION" has no space and so fills a single line, which is looked for in
  // the rest.
  EXPECT_TRUE(ColourNear(darkest(s.captionRect.GetPadded(0, -(s.captionSize + 2), 0, 0)), kLichen, 12));

  // SetMuted returns whether the state changed, so the second call with the same value must return
  // false.
  EXPECT_TRUE(k->SetMuted(true));
  EXPECT_FALSE(k->SetMuted(true));
  // Requests a redraw; passing false keeps the knob from sending its value on as if the user had
  // edited it.
  k->SetDirty(false);
  e.Frame();
  EXPECT_TRUE(ColourNear(track(*k, -60.f), MixColour(kEmber, kCharcoal, 0.45), 6));
  // The same pixel is compared with the mix and with its written-out result. The literal also
  // catches a change in the theme colours or in MixColour, which would move both sides of the
  // first check together.
  EXPECT_TRUE(ColourNear(track(*k, -60.f), IColor(255, 106, 51, 44), 6));
  EXPECT_TRUE(ColourNear(pointer(), kStone, 10));
  EXPECT_TRUE(ColourNear(darkest(s.valueRect), kOlive, 12));
  EXPECT_TRUE(ColourNear(darkest(s.captionRect.GetPadded(0, -(s.captionSize + 2), 0, 0)), kOlive, 12));
}

// The knob has two hover zones. Over its body the arc brightens and the caption turns ember while
// the value keeps its colour; over the value text the value lights up too. Leaving the editor must
// undo both.
TEST_F(KnobDrawing, hover_lights_the_arc_and_the_value_text) {
  e.SetPlain(kMix, 50.0);
  OzariKnob* k = knob(kMix, kSlotMix);
  const KnobSlotSpec& s = k->GetSpec();
  e.Frame();
  EXPECT_TRUE(ColourNear(darkest(s.valueRect), kCharcoal, 12));

  // A move without a button held is a hover. At 50 % the arc covers -135 to 0 degrees, so the
  // probe at -90 lies on its lit part.
  e.g->OnMouseMove(s.cx, s.cy, IMouseMod());
  e.Frame();
  EXPECT_TRUE(ColourNear(track(*k, -90.f), kEmberBright, 6));
  EXPECT_TRUE(ColourNear(darkest(s.captionRect), kEmber, 14));
  EXPECT_TRUE(ColourNear(darkest(s.valueRect), kCharcoal, 12));

  e.g->OnMouseMove(s.valueRect.MW(), s.valueRect.MH(), IMouseMod());
  e.Frame();
  const IColor value = darkest(s.valueRect);
  EXPECT_GT(value.R, value.G + 60) << uitest::Describe(value);  // ember, not charcoal

  e.g->OnMouseOut();
  e.Frame();
  EXPECT_TRUE(ColourNear(track(*k, -90.f), kEmber, 6));
  EXPECT_TRUE(ColourNear(darkest(s.valueRect), kCharcoal, 12));
}

// ---- gestures --------------------------------------------------------------------------

class KnobGestures : public ::testing::Test {
 protected:
  // The editor comes first because the two knobs attach to it while the fixture is being
  // initialised. Two knobs are needed: DECAY for drags, wheel and double click, PRE-DELAY for the
  // value text and typed entries.
  uitest::Editor e;
  OzariKnob* decay = e.Attach<OzariKnob>(kDecay, "DECAY", kSlotDecay);
  OzariKnob* preDelay = e.Attach<OzariKnob>(kPreDelay, "PRE-DELAY", kSlotPreDelay);

  // Drag distances are measured in heights of this rectangle, so the tests derive their travel
  // from it instead of fixing a number of units.
  float height(const OzariKnob* k) const { return k->GetTargetRECT().H(); }
  // Drags from the knob's centre straight up by `travel` units in steps of `step`.
  void dragUp(OzariKnob* k, float travel, IMouseMod mod = IMouseMod(true), float step = 5.f) {
    const float x = k->GetSpec().cx, y0 = k->GetSpec().cy;
    e.Press(x, y0, mod);
    float moved = 0.f;
    while (moved < travel) {
      // The last step is cut short so that the drag ends exactly at the requested travel: 50 units
      // in steps of 7 make seven full moves and one of 1. The release happens at the last point
      // and adds no travel.
      moved = std::min(travel, moved + step);
      e.MoveHeld(x, y0 - moved, mod);
    }
    e.Release(x, y0 - moved, mod);
  }
};

TEST_F(KnobGestures, dragging_up_raises_and_down_lowers) {
  const double start = decay->GetValue();
  dragUp(decay, 20.f);
  const double raised = decay->GetValue();
  EXPECT_GT(raised, start);
  EXPECT_DOUBLE_EQ(e.plug.GetParam(kDecay)->GetNormalized(), raised);
  // Every step of the drag reaches the host inside one gesture.
  EXPECT_EQ(e.host.gestures(), "B3 P3 P3 P3 P3 E3");
  const float x = decay->GetSpec().cx, y = decay->GetSpec().cy;
  e.Click(x, y);  // no travel, no change
  EXPECT_DOUBLE_EQ(decay->GetValue(), raised);

  e.Press(x, y);
  e.MoveHeld(x, y + 10.f);
  e.Release(x, y + 10.f);
  EXPECT_LT(decay->GetValue(), raised);
}

// A normal drag covers the whole range in four heights of the knob. Shift or Ctrl, the third and
// fourth arguments of IMouseMod, slows it down tenfold.
TEST_F(KnobGestures, full_sweep_takes_four_heights_or_forty_when_fine) {
  struct Case {
    IMouseMod mod;
    double heights;
  };
  const Case cases[] = {{IMouseMod(true), 4.0},
                        {IMouseMod(true, false, true), 40.0},
                        {IMouseMod(true, false, false, true), 40.0}};
  for (const Case& c : cases) {
    const float h = height(decay);
    // 0.2 s is the lowest DECAY, normalised 0. The parameter and the knob are both set back,
    // because the previous row left them at the top.
    e.SetPlain(kDecay, 0.2);
    decay->SetValueFromDelegate(0.0);
    dragUp(decay, static_cast<float>(0.9 * c.heights * h), c.mod, 7.f);
    EXPECT_NEAR(decay->GetValue(), 0.9, 1e-4) << c.heights;
    // The 2 extra units make up for rounding in the float travel, so the knob surely reaches the
    // top. The value must then stop at exactly 1.0.
    dragUp(decay, static_cast<float>(0.1 * c.heights * h) + 2.f, c.mod, 7.f);
    EXPECT_DOUBLE_EQ(decay->GetValue(), 1.0) << c.heights;
    dragUp(decay, 50.f, c.mod);
    EXPECT_DOUBLE_EQ(decay->GetValue(), 1.0) << "never beyond the top";
  }
}

TEST_F(KnobGestures, value_text_click_opens_the_entry_and_four_units_start_a_drag) {
  struct Case {
    float dx, dy;  // total travel, made in two equal moves
    bool opensEntry;
  };
  // The travel that counts is the sum of both directions. 2 across and 2 up make 4 and start a
  // drag, although the straight distance is only about 2.8; 1 and 2 make 3 and still open the
  // entry.
  const Case cases[] = {{0.f, 0.f, true},   {1.f, -2.f, true},  {-3.9f, 0.f, true},
                        {0.f, -4.f, false}, {2.f, -2.f, false}, {0.f, 6.f, false}};
  for (const Case& c : cases) {
    // Closes the entry left open by the previous row, which would otherwise still be there when
    // IsTextEntryOpen is checked.
    e.g->CancelUserInput();
    e.SetPlain(kPreDelay, 20.0);
    // Brings the knob itself to the parameter's value, so every row starts from 20 ms and the
    // difference below is that of this drag alone.
    preDelay->SetValueFromDelegate(e.plug.GetParam(kPreDelay)->GetNormalized());
    const double before = preDelay->GetValue();
    const IRECT v = preDelay->GetSpec().valueRect;
    const float x = v.MW(), y = v.MH();
    e.Press(x, y);
    e.MoveHeld(x + 0.5f * c.dx, y + 0.5f * c.dy);
    e.MoveHeld(x + c.dx, y + c.dy);
    e.Release(x + c.dx, y + c.dy);
    EXPECT_EQ(e.g->IsTextEntryOpen(), c.opensEntry) << c.dx << ", " << c.dy;
    if (c.opensEntry) {
      EXPECT_DOUBLE_EQ(preDelay->GetValue(), before);
      // The entry is the value's rectangle widened by 6 units at each side and by 2 above and
      // below.
      EXPECT_EQ(e.g->GetTextEntryRECT(), IRECT(v.L - 6, v.T - 2, v.R + 6, v.B + 2));
    } else if (c.dy != 0.f) {
      // Only the move that crossed the dead zone counts, half the travel.
      EXPECT_NEAR(preDelay->GetValue() - before,
                  -0.5 * c.dy / height(preDelay) / OzariKnob::kDefaultGearing, 1e-9);
    }
  }
}

// The dead zone belongs to the value text alone. On the knob's body a single unit already changes
// the value by 1 / height / 4.
TEST_F(KnobGestures, a_drag_outside_the_value_text_moves_from_the_first_unit) {
  const double before = decay->GetValue();
  const float x = decay->GetSpec().cx, y = decay->GetSpec().cy;
  e.Press(x, y);
  e.MoveHeld(x, y - 1.f);
  EXPECT_NEAR(decay->GetValue() - before, 1.0 / height(decay) / 4.0, 1e-9);
  e.Release(x, y - 1.f);
  EXPECT_FALSE(e.g->IsTextEntryOpen());
}

TEST_F(KnobGestures, typed_values_are_read_in_plain_units) {
  const IRECT v = preDelay->GetSpec().valueRect;
  struct Case {
    const char* typed;
    double expected;
    bool edits;
  };
  // The rows build on each other: a refused text leaves the value of the row before it. "300" is
  // held at the top of the range, 250. A comma serves as decimal point, a matching unit is
  // accepted, and "0,1 s" is converted to 100 ms. A foreign unit such as dB or a second decimal
  // point refuses the whole text.
  const Case cases[] = {{"12.5", 12.5, true},   {"abc", 12.5, false},    {"", 12.5, false},
                        {"300", 250.0, true},   {"1,5", 1.5, true},      {"2.5ms", 2.5, true},
                        {"3 dB", 2.5, false},   {"4.5.6", 2.5, false},   {"0,1 s", 100.0, true},
                        {"7", 7.0, true}};
  for (const Case& c : cases) {
    e.host.events.clear();
    e.Click(v.MW(), v.MH());
    ASSERT_TRUE(e.g->IsTextEntryOpen());
    // Cleared again after the click, so that the gesture check below sees only what the typed text
    // caused. A refused text must not even open a gesture.
    e.host.events.clear();
    e.Type(c.typed);
    EXPECT_FALSE(e.g->IsTextEntryOpen());
    EXPECT_DOUBLE_EQ(e.Value(kPreDelay), c.expected) << c.typed;
    EXPECT_EQ(e.host.gestures(), c.edits ? "B1 P1 E1" : "") << c.typed;
  }
  EXPECT_EQ(preDelay->ValueText(), "7.0 ms");
}

TEST_F(KnobGestures, right_click_opens_a_text_box_that_holds_the_longest_value) {
  // The text box opens holding the value; it must show it whole, at the entry's font, with
  // room for the unit typed after it.
  OzariKnob* output = e.Attach<OzariKnob>(kOutput, "OUTPUT", kSlotOutput, true);
  OzariKnob* gravityFreq =
      e.Attach<OzariKnob>(kGravityFreq, "GRAVITY FREQ", DrawerKnobSlot(511.f));
  struct Case {
    OzariKnob* knob;
    int param;
    double plain;
    const char* longest;
  };
  // The last column is the longest text a user may want to see or type, not what the knob shows:
  // GRAVITY FREQ at 1200 reads "1.20 kHz" on the knob but may be typed as "1200 Hz".
  const Case cases[] = {
      {decay, kDecay, 12.0, "30.00 s"},
      {preDelay, kPreDelay, 250.0, "250.0 ms"},
      {output, kOutput, -24.0, "-24.0 dB"},
      {gravityFreq, kGravityFreq, 1200.0, "1200 Hz"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.longest);
    e.SetPlain(c.param, c.plain);
    const float x = c.knob->GetSpec().cx, y = c.knob->GetSpec().cy;
    // The second argument of IMouseMod is the right button. The click lands on the knob's centre,
    // so the box belongs to the whole control and is centred on its rectangle, not on the value
    // text.
    e.Press(x, y, IMouseMod(false, true));
    e.Release(x, y, IMouseMod(false, true));
    ASSERT_TRUE(e.g->IsTextEntryOpen());
    const IRECT box = e.g->GetTextEntryRECT();
    EXPECT_EQ(box, c.knob->RightClickEntryRECT());
    const IRECT r = c.knob->GetRECT();
    EXPECT_FLOAT_EQ(box.MW(), r.MW());
    EXPECT_FLOAT_EQ(box.MH(), r.MH());
    const IText style = c.knob->GetTextEntryText();
    IRECT line;
    const float wide = e.g->MeasureText(style, c.longest, line);
    EXPECT_GT(box.W(), wide + 4.f);
    EXPECT_GE(box.H(), line.H());
    // Not scrolled: the text starts at the box's left padding.
    IRECT shown;
    EXPECT_LT(e.g->MeasureText(style, e.g->GetTextEntryString().c_str(), shown), box.W() - 6.f);
    // Closes the box without taking its text, so the next knob opens one of its own.
    e.g->CancelUserInput();
  }
  // A value typed into the box of a right click must reach the parameter just as one typed at the
  // value text does.
  e.Press(decay->GetSpec().cx, decay->GetSpec().cy, IMouseMod(false, true));
  e.Release(decay->GetSpec().cx, decay->GetSpec().cy, IMouseMod(false, true));
  e.Type("4.5");
  EXPECT_DOUBLE_EQ(e.Value(kDecay), 4.5);
}

TEST_F(KnobGestures, wheel_steps_stay_within_the_range) {
  struct Case {
    double start;
    float delta;
    IMouseMod mod;
    double expected;
  };
  // One wheel step moves the value by 0.01, or by 0.001 with Shift or Ctrl. From 0.995 a full step
  // would reach 1.005 and is held at 1.0.
  const Case cases[] = {{0.5, 1.f, IMouseMod(), 0.51},
                        {0.5, -3.f, IMouseMod(), 0.47},
                        {0.5, 1.f, IMouseMod(false, false, true), 0.501},
                        {0.5, 2.f, IMouseMod(false, false, false, true), 0.502},
                        {0.995, 1.f, IMouseMod(), 1.0},
                        {1.0, 40.f, IMouseMod(), 1.0},
                        {0.004, -1.f, IMouseMod(), 0.0},
                        {0.0, -40.f, IMouseMod(), 0.0}};
  for (const Case& c : cases) {
    decay->SetValueFromDelegate(c.start);
    e.host.events.clear();
    e.g->OnMouseWheel(decay->GetSpec().cx, decay->GetSpec().cy, c.mod, c.delta);
    EXPECT_NEAR(decay->GetValue(), c.expected, 1e-9) << c.start << " + " << c.delta;
    EXPECT_GE(e.plug.GetParam(kDecay)->GetNormalized(), 0.0);
    EXPECT_LE(e.plug.GetParam(kDecay)->GetNormalized(), 1.0);
    // Also expected at the ends of the range, where the value stays as it is: each wheel event is
    // one complete gesture.
    EXPECT_EQ(e.host.gestures(), "B3 P3 E3");
  }
}

TEST_F(KnobGestures, double_click_returns_to_the_default_in_one_gesture) {
  // A plain click and a drag come first, so the double click has to undo a real change.
  e.Click(decay->GetSpec().cx, decay->GetSpec().cy);
  dragUp(decay, 30.f);
  ASSERT_NE(e.Value(kDecay), kParamDefs[kDecay].defaultValue);
  e.host.events.clear();
  e.g->OnMouseDblClick(decay->GetSpec().cx, decay->GetSpec().cy, IMouseMod(true));
  EXPECT_DOUBLE_EQ(e.Value(kDecay), kParamDefs[kDecay].defaultValue);
  EXPECT_EQ(e.host.gestures(), "B3 P3 E3");
  // Event 1 is the performed value between begin and end. The host receives normalised values,
  // hence GetDefault(true).
  EXPECT_DOUBLE_EQ(e.host.events[1].value, e.plug.GetParam(kDecay)->GetDefault(true));
}

}  // namespace
