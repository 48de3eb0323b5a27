// The drawer button, the drawer panel with its headings, and the Eclipse-only veil.

#include <cstring>

#include "UiTestSupport.h"
#include "core/ParamTable.h"
#include "ui/KnobSlotSpec.h"
#include "ui/OzariDisclosure.h"
#include "ui/OzariDrawerPanel.h"
#include "ui/OzariEclipseOnlyVeil.h"
#include "ui/OzariKnob.h"

using namespace ozariui;
using namespace ozariui::Theme;
using uitest::ColourNear;

namespace {

// The action given to the button just counts its calls, and the button reads the drawer's state
// through a pointer to the fixture's flag. A test can therefore tell a click from a change of
// state. Members initialise in declaration order, so the editor has to stand before the button
// that is attached to it.
class Disclosure : public ::testing::Test {
 protected:
  uitest::Editor e{2.f};
  int toggles = 0;
  bool open = false;
  OzariDisclosure* button = e.AttachTagged<OzariDisclosure>(9, [this] { ++toggles; }, &open);
  IRECT r = OzariDisclosure::kBounds;
};

TEST_F(Disclosure, only_a_left_click_runs_the_action) {
  e.Click(r.MW(), r.MH(), IMouseMod(false, true));
  EXPECT_EQ(toggles, 0);
  e.g->OnMouseDblClick(r.MW(), r.MH(), IMouseMod(true));
  EXPECT_EQ(toggles, 0);
  e.Click(r.MW(), r.MH());
  EXPECT_EQ(toggles, 1);
  EXPECT_FALSE(open) << "the button itself changes nothing";
}

// Hover is produced by real mouse events, while the drawer's state is written straight into the
// flag.
TEST_F(Disclosure, fill_follows_hover_and_chevron_follows_the_drawer) {
  const float a = r.R - 14.f, my = r.MH();
  struct Case {
    bool open, hovered;
  };
  for (const Case c : {Case{false, false}, Case{true, false}, Case{false, true}}) {
    open = c.open;
    if (c.hovered)
      e.g->OnMouseMove(r.MW(), r.MH(), IMouseMod());
    else
      e.g->OnMouseOut();
    // Writing the flag does not tell the button anything, so it is marked for redrawing by hand
    // before the frame.
    button->SetDirty(false);
    e.Frame();
    const IColor fill = c.hovered ? kEmberBright : kEmber;
    EXPECT_TRUE(ColourNear(e.At(r.L + 1.f, r.T + 1.f), fill, 0));
    // Half a unit in from the left arm's outer end, that arm lies above the middle while
    // closed (a downward chevron) and below it while open.
    const float x = a - 2.25f + 0.1f;
    // The samples lie at my - 0.9 and my + 0.6. Closed, the upper one must be ivory and the lower
    // one fill; open, the two swap, so a chevron that never turned would fail.
    const float above = my - 0.75f - 0.15f, below = my + 0.75f - 0.15f;
    EXPECT_TRUE(ColourNear(e.At(x, c.open ? below : above), kIvory, 30)) << c.open;
    EXPECT_TRUE(ColourNear(e.At(x, c.open ? above : below), fill, 30)) << c.open;
    EXPECT_EQ(e.g->GetMouseCursor(), c.hovered ? ECursor::Hand : ECursor::Arrow);
  }
}

TEST(DrawerHeadings, squeezed_spacing_never_goes_below_zero) {
  struct Case {
    float w;
    int n;
    float x0, x1;
    float expected;
  };
  // The column is 119 wide and 15 glyphs leave 14 gaps. A width of 110.6 plus 14 * 0.6 is exactly
  // 119; 112 leaves 7 / 14 = 0.5; 130 would give -11 / 14 and is held at 0. With one glyph the gap
  // count is zero, so there must be no division by it.
  const Case cases[] = {
      {100.f, 15, 849.f, 968.f, 0.6f},     // fits with the normal spacing
      {110.6f, 15, 849.f, 968.f, 0.6f},    // exactly fills the column
      {112.f, 15, 849.f, 968.f, 0.5f},     // squeezed
      {119.f, 15, 849.f, 968.f, 0.f},      // the glyphs alone fill it
      {130.f, 15, 849.f, 968.f, 0.f},      // wider than the column: 0, not negative
      {200.f, 1, 0.f, 100.f, 0.6f},        // one glyph has no gaps to squeeze
  };
  for (const Case& c : cases)
    EXPECT_FLOAT_EQ(DrawerHeadingSpacing(c.w, c.n, c.x0, c.x1), c.expected) << c.w << " " << c.n;
}

class Panel : public ::testing::Test {
 protected:
  uitest::Editor e{2.f};
  OzariDrawerPanel* panel = e.Attach<OzariDrawerPanel>();
};

TEST_F(Panel, ramp_runs_from_bone_to_ivory_between_its_ends) {
  e.Frame();
  // At scale 2 a pixel is half a unit high, so the ramp is evaluated at the pixel's centre, y +
  // 0.25.
  for (float y : {550.f, 560.f, 648.f, 700.f, 745.f})
    for (float x : {200.f, 500.f, 940.f})
      EXPECT_TRUE(ColourNear(e.At(x, y), BackgroundAt(y + 0.25f), 4)) << x << ", " << y;
  EXPECT_TRUE(ColourNear(e.At(500.f, 748.25f), kSand, 6)) << "outline";
  EXPECT_EQ(e.At(500.f, 546.f).A, 0) << "nothing above the panel";
  EXPECT_EQ(e.At(5.f, 650.f).A, 0) << "nothing beside the panel";
}

TEST_F(Panel, headings_stay_in_their_columns_with_underlines) {
  e.Frame();
  const float s = e.g->GetPixelScale();
  for (const DrawerHeading& h : kDrawerHeadings) {
    // If no ink is found, these start values pass both column checks, but right - left is then
    // hugely negative and the width check fails.
    float left = 1e9f, right = -1e9f;
    // The scan reaches 10 units past each side of the column so that spilled ink is seen.
    for (int y = static_cast<int>(558 * s); y < static_cast<int>(574 * s); ++y)
      for (int x = static_cast<int>((h.x0 - 10) * s); x < static_cast<int>((h.x1 + 10) * s); ++x) {
        const IColor p = e.g->GetPixel(x, y);
        if (p.R < 160) {  // lichen ink on the pale panel
          left = std::min(left, x / s);
          right = std::max(right, (x + 1) / s);
        }
      }
    EXPECT_GE(left, h.x0 - 0.5f) << h.caption;
    EXPECT_LE(right, h.x1 + 1.f) << h.caption;
    EXPECT_GT(right - left, 5.f * static_cast<float>(std::strlen(h.caption))) << h.caption;
    EXPECT_TRUE(ColourNear(e.At(h.x0 + 2.f, 578.25f), kSand, 8)) << h.caption;
    EXPECT_TRUE(ColourNear(e.At(h.x1 - 2.f, 578.25f), kSand, 8)) << h.caption;
  }
}

TEST(Veil, covers_with_the_panel_ramp_at_its_alpha) {
  uitest::Editor e(2.f);
  auto* veil = e.Attach<OzariEclipseOnlyVeil>();
  e.Frame();
  const IRECT cover = veil->CoverRECT();
  for (float y : {cover.T + 1.f, cover.MH(), cover.B - 1.f}) {
    const IColor p = e.At(cover.MW(), y);
    EXPECT_NEAR(p.A, OzariEclipseOnlyVeil::kAlpha, 1) << y;
    // The veil is alone on an empty surface here, so its own colour can be read back; the alpha is
    // replaced because the ramp is opaque.
    EXPECT_TRUE(ColourNear(p.WithAlpha(255), BackgroundAt(y + 0.25f), 2)) << y;
  }
  EXPECT_EQ(e.At(cover.L - 1.f, cover.MH()).A, 0);
  // The words below the cover, in ember.
  bool ember = false;
  // Half-unit steps visit each pixel at scale 2, and a single ember pixel is enough.
  for (float x = cover.L; x < cover.R; x += 0.5f)
    for (float y = 720.f; y < 734.f; y += 0.5f)
      ember = ember || ColourNear(e.At(x, y), kEmber, 6);
  EXPECT_TRUE(ember);
}

TEST(Veil, frosts_the_knob_below_it) {
  uitest::Editor e(2.f);
  e.Attach<OzariDrawerPanel>();
  e.SetPlain(kReplace, 50.0);
  const KnobSlotSpec spec = DrawerKnobSlot(908.f);
  e.Attach<OzariKnob>(kReplace, "REPLACE", spec);
  e.Frame();
  // A point on the knob's body beside the pointer.
  const float x = spec.cx + 10.f, y = spec.cy + 6.f;
  // The bare knob has to be read before the veil is attached, as it is the lower layer of the
  // expected mix.
  const IColor knob = e.At(x, y);
  e.Attach<OzariEclipseOnlyVeil>();
  e.Frame();
  const IColor veiled = e.At(x, y);
  const float a = OzariEclipseOnlyVeil::kAlpha / 255.f;
  const IColor bg = BackgroundAt(y + 0.25f);
  // Ordinary source-over blending per channel: an alpha of 204, for instance, would turn 100 under
  // 200 into 20 + 160 = 180.
  auto mix = [&](int under, int over) {
    return static_cast<int>(std::lround(under * (1.f - a) + over * a));
  };
  EXPECT_TRUE(ColourNear(veiled, IColor(255, mix(knob.R, bg.R), mix(knob.G, bg.G), mix(knob.B, bg.B)), 3))
      << "knob " << uitest::Describe(knob);
}

}  // namespace
