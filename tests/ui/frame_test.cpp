// The main panel's frame and wordmark, and the mode caption.

#include <vector>

#include "UiTestSupport.h"
#include "core/ParamTable.h"
#include "ui/OzariFrame.h"
#include "ui/OzariModeCaption.h"
#include "ui/OzariWordmark.h"

using namespace ozariui;
using namespace ozariui::Theme;
using uitest::ColourNear;
using uitest::Lerp;

namespace {

// Pixels are listed row by row, so equal vectors stand for equal pictures only when the widths
// match too.
std::vector<IColor> pixels(const IGraphics& g) {
  std::vector<IColor> px;
  for (int y = 0; y < g.BackingHeight(); ++y)
    for (int x = 0; x < g.BackingWidth(); ++x) px.push_back(g.GetPixel(x, y));
  return px;
}

TEST(Frame, header_band_ramp_and_rules) {
  uitest::Editor e(2.f, 1000, 550);
  e.Attach<OzariFrame>();
  e.Frame();
  for (const auto& [x, y] : std::vector<std::pair<float, float>>{{14, 14}, {500, 44}, {986, 74.4f}, {150, 20}})
    EXPECT_EQ(e.At(x, y), kInk) << x << ", " << y;
  // The ramp from kBone at the top edge (12) to kIvory at the bottom edge (538).
  for (float y : {80.f, 200.f, 300.f, 450.f, 536.f})
    for (float x : {40.f, 500.f, 900.f}) {
      // At scale 2 a backing pixel covers half a unit, so its centre lies 0.25 below y. For y =
      // 300 the ramp position is (300.25 - 12) / 526, about 0.548.
      const float py = y + 0.25f;
      EXPECT_TRUE(ColourNear(e.At(x, y), Lerp(kBone, kIvory, (py - 12.f) / 526.f), 4)) << x << ", " << y;
    }
  EXPECT_TRUE(ColourNear(e.At(12.25f, 300.f), kSand, 4)) << "outline";
  EXPECT_TRUE(ColourNear(e.At(500.f, 75.25f), kBasalt, 4)) << "header rule";
  EXPECT_TRUE(ColourNear(e.At(151.25f, 40.f), kBasalt, 4)) << "wordmark divider";
  EXPECT_TRUE(ColourNear(e.At(751.25f, 300.f), kSand, 4)) << "knob divider";
  // Alpha 0 shows that the frame paints nothing in the margin, which a colour comparison alone
  // could not tell.
  EXPECT_EQ(e.At(6.f, 300.f).A, 0) << "outside the panel";
}

TEST(Frame, layer_is_rebuilt_at_a_new_scale) {
  uitest::Editor resized(1.f, 1000, 550);
  resized.Attach<OzariFrame>();
  resized.Frame();
  // The first frame was drawn at scale 1, so a layer kept from it would be too coarse here. The
  // result has to match an editor that never had another scale.
  resized.g->Resize(1000, 550, 2.f);
  resized.Frame();

  uitest::Editor fresh(2.f, 1000, 550);
  fresh.Attach<OzariFrame>();
  fresh.Frame();
  ASSERT_EQ(resized.g->BackingWidth(), 2000);
  EXPECT_TRUE(pixels(*resized.g) == pixels(*fresh.g));
}

TEST(Wordmark, ivory_letters_in_the_header) {
  uitest::Editor e(2.f, 1000, 550);
  e.Attach<OzariFrame>();
  e.Attach<OzariWordmark>();
  e.Frame();
  // Bright pixels: the maker's mark around x 86, the name from x 170.
  float markLeft = 1e9f, markRight = -1e9f, nameLeft = 1e9f, nameRight = -1e9f;
  const float s = e.g->GetPixelScale();
  for (int y = static_cast<int>(14 * s); y < static_cast<int>(74 * s); ++y)
    for (int x = static_cast<int>(14 * s); x < static_cast<int>(986 * s); ++x) {
      const IColor p = e.g->GetPixel(x, y);
      // The ink background and the divider stay below this limit; otherwise they would be counted
      // as letters and push the name's edges to 151 and 986.
      if (p.R < 200) continue;
      const float lx = x / s;
      if (lx < 151) {
        markLeft = std::min(markLeft, lx);
        markRight = std::max(markRight, lx);
      } else {
        nameLeft = std::min(nameLeft, lx);
        nameRight = std::max(nameRight, lx);
      }
    }
  // With no bright pixel the starting values remain and their midpoint is 0, so a mark that was
  // not drawn fails here.
  EXPECT_NEAR(0.5f * (markLeft + markRight), 86.f, 2.f);
  EXPECT_NEAR(nameLeft, 170.f, 6.f);
  EXPECT_GT(nameRight, 400.f);
  EXPECT_LT(nameRight, 520.f);
  EXPECT_TRUE(ColourNear(e.At(500.f, 44.f), kInk, 0)) << "beyond the name";
}

TEST(ModeCaption, mode_rounds_half_away_from_zero) {
  uitest::Editor e;
  auto* caption = e.Attach<OzariModeCaption>(kMode);
  struct Case {
    double normalised;
    int mode;
  };
  // The expected mode is twice the normalised value, rounded: 0.2499 gives 0.4998 and mode 0, 0.25
  // gives 0.5 and mode 1, 0.75 gives 1.5 and mode 2. Rounding halves to even would turn 0.25 into
  // mode 0.
  for (const Case c : {Case{0.0, 0}, Case{0.2499, 0}, Case{0.25, 1}, Case{0.5, 1},
                       Case{0.7499, 1}, Case{0.75, 2}, Case{1.0, 2}}) {
    caption->SetValueFromDelegate(c.normalised);
    EXPECT_EQ(caption->Mode(), c.mode) << c.normalised;
  }
  EXPECT_TRUE(caption->GetIgnoreMouse());
}

TEST(ModeCaption, draws_rule_accent_and_texts_of_the_mode) {
  std::vector<std::vector<IColor>> pictures;
  for (double mode : {0.0, 1.0, 2.0}) {
    // A new editor for each mode keeps earlier drawing out of the pictures compared at the end.
    uitest::Editor e(2.f, 1000, 550);
    e.Attach<IPanelControl>(IRECT(0, 0, 1000, 550), kIvory);
    e.SetPlain(kMode, mode);
    e.Attach<OzariModeCaption>(kMode);
    e.Frame();
    EXPECT_TRUE(ColourNear(e.At(600.f, 453.25f), kSand, 4));
    EXPECT_TRUE(ColourNear(e.At(393.5f, 480.f), kEmber, 0));
    // Title in charcoal, subtitle in lichen.
    IColor title = kWhite, subtitle = kWhite;
    const float s = e.g->GetPixelScale();
    for (int y = static_cast<int>(462 * s); y < static_cast<int>(510 * s); ++y)
      for (int x = static_cast<int>(408 * s); x < static_cast<int>(700 * s); ++x) {
        const IColor p = e.g->GetPixel(x, y);
        // Text edges blend with the ivory behind them, so the darkest pixel comes closest to the
        // pure text colour. The split at 489 units, row 978 at scale 2, keeps the two lines apart.
        IColor& best = y < 489 * s ? title : subtitle;
        if (p.R + p.G + p.B < best.R + best.G + best.B) best = p;
      }
    EXPECT_TRUE(ColourNear(title, kCharcoal, 10)) << mode;
    EXPECT_TRUE(ColourNear(subtitle, kLichen, 16)) << mode;
    pictures.push_back(pixels(*e.g));
  }
  EXPECT_FALSE(pictures[0] == pictures[1]);
  EXPECT_FALSE(pictures[1] == pictures[2]);
}

}  // namespace
