// Tone tilt, side lift and the Gravity crossover.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/OutputStage.h"

namespace {

// Checks three per-sample filters in two ways: seeded noise, the same on each run, where output
// must match input, and sine gains, where a band must rise, fall or stay level. Filters are
// prepared for a sample rate before they process anything; the Gravity tests get theirs from a
// fixture, tuned to 250 Hz. State fields are read and set directly, so a test can start from a
// settled state or see that a bypass left the filter untouched.
std::vector<float> noise(int n, uint32_t seed = 1) {
  std::vector<float> x(n);
  for (float& v : x) {
    seed = dsp::lcgNext(seed);
    v = static_cast<float>(dsp::lcgUnit(seed) * 2.0 - 1.0);
  }
  return x;
}

// Steady-state gain of a processor for a sine of `hz`.
template <typename F>
double sineGain(double sr, double hz, F&& process) {
  const int n = static_cast<int>(sr);  // one second
  double in2 = 0.0, out2 = 0.0;
  for (int i = 0; i < n; ++i) {
    const float x = static_cast<float>(std::sin(dsp::kTwoPi * hz * i / sr));
    const float y = process(x);
    // The first half is run but not measured, so the start-up transient stays out of the ratio. At
    // 48 kHz and 20 Hz the measured half holds 10 whole cycles.
    if (i >= n / 2) {
      in2 += double(x) * x;
      out2 += double(y) * y;
    }
  }
  return std::sqrt(out2 / in2);
}

TEST(ToneTilt, half_tone_is_transparent) {
  ToneTilt t;
  t.prepare(48000.0);
  t.setTone(0.5);
  for (float x : noise(4800)) EXPECT_NEAR(t.process(x), x, 1e-6f);
}

TEST(ToneTilt, crossover_follows_the_rate) {
  ToneTilt t;
  EXPECT_EQ(t.crossoverHz, 12000.0);  // before prepare
  t.prepare(44100.0);
  EXPECT_EQ(t.crossoverHz, 900.0);
  t.prepare(1000.0);
  // At this rate 900 Hz would lie above the 500 Hz Nyquist limit, so the crossover is held to 0.49
  // of the rate.
  EXPECT_DOUBLE_EQ(t.crossoverHz, 490.0);
}

TEST(ToneTilt, extremes_tilt_low_against_high) {
  struct Row {
    double tone, lowGain, highGain;
  };
  // In each band the two extremes average to 1, (1.6 + 0.4) / 2 and (0.2 + 1.8) / 2, which fits
  // the transparent half tone.
  for (const Row& r : {Row{0.0, 1.6, 0.2}, Row{1.0, 0.4, 1.8}}) {
    ToneTilt t;
    t.prepare(48000.0);
    t.setTone(r.tone);
    EXPECT_NEAR(sineGain(48000.0, 20.0, [&](float x) { return t.process(x); }), r.lowGain, 0.02);
    // setTone is not called again, so the tone must survive reset.
    t.reset();
    EXPECT_NEAR(sineGain(48000.0, 18000.0, [&](float x) { return t.process(x); }), r.highGain,
                0.1);
  }
}

TEST(SideLift, zero_amount_passes_and_freezes_state) {
  SideLift s;
  s.prepare(48000.0);
  EXPECT_NEAR(s.alpha, 1.0 / (2 * dsp::kPi * 300 / 48000 + 1), 1e-7);
  for (float x : noise(100)) EXPECT_EQ(s.process(x, 0.0f), x);
  EXPECT_EQ(s.x1, 0.0f);
  EXPECT_EQ(s.y2, 0.0f);
}

TEST(SideLift, lifts_highs_not_lows) {
  SideLift s;
  s.prepare(48000.0);
  // The expected 1.6 is the input plus 0.6 of its highs.
  EXPECT_NEAR(sineGain(48000.0, 8000.0, [&](float x) { return s.process(x, 0.6f); }), 1.6, 0.04);
  s.reset();
  EXPECT_NEAR(sineGain(48000.0, 20.0, [&](float x) { return s.process(x, 0.6f); }), 1.0, 0.01);
}

class GravityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g.prepare(48000.0);
    g.setFrequency(250.0);
  }
  GravityFilter g;
};

TEST_F(GravityTest, bypassed_without_amount) {
  for (float x : noise(1000)) EXPECT_EQ(g.process(x), x);
  EXPECT_EQ(g.fade, 0.0);
  EXPECT_EQ(g.lp1.z1, 0.0);
}

TEST_F(GravityTest, full_amount_removes_side_lows_and_lifts_highs) {
  // Setting target, amount and fade together skips the ramps, so the gains are those of the
  // settled filter.
  g.amountTarget = 1.0;
  g.amount = 1.0;
  g.fade = 1.0;
  EXPECT_LT(sineGain(48000.0, 30.0, [&](float x) { return g.process(x); }), 0.01);
  EXPECT_NEAR(sineGain(48000.0, 5000.0, [&](float x) { return g.process(x); }), 1.35, 0.01);
}

TEST_F(GravityTest, complementary_pair_at_zero_amount_is_flat) {
  // Faded in but at zero amount, low + high of the Linkwitz-Riley pair is allpass.
  g.fade = 1.0;
  g.amountTarget = 1e-9;  // keeps it faded in
  for (double hz : {40.0, 250.0, 2000.0})
    EXPECT_NEAR(sineGain(48000.0, hz, [&](float x) { return g.process(x); }), 1.0, 0.01) << hz;
}

TEST_F(GravityTest, fades_in_over_30_ms_then_out_to_bypass) {
  g.amountTarget = 0.8;
  const int fadeSamples = static_cast<int>(0.03 * 48000.0);
  for (int i = 0; i < fadeSamples - 1; ++i) g.process(0.1f);
  EXPECT_LT(g.fade, 1.0);
  // Full fade is due at sample 1440; the second call allows one sample for rounding.
  g.process(0.1f);
  g.process(0.1f);
  EXPECT_EQ(g.fade, 1.0);
  g.amountTarget = 0.0;
  int n = 0;
  while (g.fade > 0.0 && n < 48000) {
    g.process(0.1f);
    ++n;
  }
  EXPECT_EQ(g.fade, 0.0);
  EXPECT_LT(n, 48000 / 2);
  EXPECT_EQ(g.designedHz, -1.0);  // reset: redesigned by the next settings
  EXPECT_EQ(g.process(0.25f), 0.25f);
}

TEST_F(GravityTest, small_frequency_moves_do_not_redesign) {
  const double b0 = g.lp1.b0;
  g.setFrequency(250.0 * 1.0019);
  EXPECT_EQ(g.designedHz, 250.0);
  EXPECT_EQ(g.lp1.b0, b0);
  // Still measured from the designed 250 Hz: 0.19 % was ignored, 0.21 % is not.
  g.setFrequency(250.0 * 1.0021);
  EXPECT_NE(g.lp1.b0, b0);
}

}  // namespace
