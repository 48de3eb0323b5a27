// Value texts with their units, and reading texts back: what hosts show in their own
// controls and hand back when a user types there.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/ParamText.h"

namespace {

// Checks the text conversion of parameter values in both directions. The first test walks the rows
// of kParamDefs, formats values spread over the row's range with paramValueText, reads each text
// back with paramValueFromText and formats the result once more. The second feeds hand-written
// texts to the reader alone, with the expected outcome beside each, including the two indices just
// outside the table.
TEST(ParamText, every_text_reads_back_to_its_value_within_what_it_shows) {
  for (int i = 0; i < kNumParams; ++i) {
    const ParamDef& d = kParamDefs[i];
    for (double f : {0.0, 0.013, 0.25, 0.5, 0.77, 1.0}) {
      const double v = d.min + f * (d.max - d.min);
      const std::string text = paramValueText(i, v);
      SCOPED_TRACE(std::string(d.name) + " " + std::to_string(v) + " \"" + text + "\"");
      double back = -1e9;
      ASSERT_TRUE(paramValueFromText(i, text, back));
      // Texts round to a whole unit at most, or to three figures of a thousand-fold unit.
      const double shown = d.kind == ParamKind::kContinuous ? std::max(0.5, std::fabs(v) * 0.005) : 0.0;
      // Rows that are not continuous are compared with the rounded value and get no slack. A
      // continuous row may be off by 0.5 or by 0.5 % of its value, whichever is larger, so 1500
      // may come back up to 7.5 away.
      EXPECT_NEAR(back, d.kind == ParamKind::kContinuous ? v : std::round(v), shown + 1e-9);
      EXPECT_EQ(paramValueText(i, back), text) << "a value read back shows the same text";
    }
  }
}

// A unit converts into the row's own one: "0.02 s" gives 20 for kPreDelay, while "250 ms" gives
// 0.25 for kDecay.
TEST(ParamText, typed_texts_with_or_without_a_unit_of_the_rows_kind) {
  const struct {
    int param;
    const char* text;
    bool ok;
    double plain;
  } cases[] = {
      {kPreDelay, "13 ms", true, 13.0},     {kPreDelay, "13ms", true, 13.0},
      {kPreDelay, " 13 ", true, 13.0},      {kPreDelay, "0.02 s", true, 20.0},
      {kPreDelay, "12,5", true, 12.5},      {kPreDelay, "+7", true, 7.0},
      {kPreDelay, "400", true, 250.0},      {kDecay, "2.5s", true, 2.5},
      {kDecay, "250 ms", true, 0.25},       {kFlareRelease, "1.5 s", true, 1500.0},
      {kGravityFreq, "1.2 kHz", true, 1200.0}, {kGravityFreq, "300 Hz", true, 300.0},
      {kOutput, "-4.5 dB", true, -4.5},     {kOutput, "+3", true, 3.0},
      {kHorizonRatio, "3.00x", true, 3.0},  {kMix, "45 %", true, 45.0},
      {kMode, "eclipse", true, 2.0},        {kMode, "Full Sun", true, 1.0},
      {kMode, "1.4", true, 1.0},            {kFreeze, "on", true, 1.0},
      {kPreDelay, "", false, 0},            {kPreDelay, "ms", false, 0},
      {kPreDelay, "13 Hz", false, 0},       {kDecay, "2.5 dB", false, 0},
      {kMix, "45 % more", false, 0},        {kSize, "1.2.3", false, 0},
      {kSize, "nan", false, 0},             {kSize, "1e999", false, 0},
      {kMode, "Dusk", false, 0},            {kHorizonRatio, "3 times", false, 0},
      {-1, "1", false, 0},                  {kNumParams, "1", false, 0},
  };
  for (const auto& c : cases) {
    // This preset must survive a refused text, so the reader may write its output only on success.
    double plain = -123.0;
    EXPECT_EQ(paramValueFromText(c.param, c.text, plain), c.ok) << c.param << " \"" << c.text << "\"";
    EXPECT_DOUBLE_EQ(plain, c.ok ? c.plain : -123.0) << c.param << " \"" << c.text << "\"";
  }
}

}  // namespace
