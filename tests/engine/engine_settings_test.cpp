// Parameter values to engine settings: sanitising, clamping and unit conversion.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/EngineSettings.h"

namespace {

// Runs one snapshot through the mapping on a fresh record. The -99 lies outside the modes 0 to 2,
// so a mapping that skipped the mode would fail the comparisons.
EngineSettings mapped(ParamSnapshot s) {
  EngineSettings out;
  out.mode = -99;  // everything must be overwritten
  mapSnapshotToSettings(s, out);
  return out;
}

// Changes a single parameter and leaves the rest at their defaults, so a wrong result can be
// traced to that parameter alone.
EngineSettings mappedWith(ParamId id, double v) {
  ParamSnapshot s = defaultSnapshot();
  s[id] = v;
  return mapped(s);
}

TEST(EngineSettingsMapping, defaults_map_to_the_default_record) {
  const EngineSettings d;  // the record's own defaults
  const EngineSettings m = mapped(defaultSnapshot());
  EXPECT_EQ(m.mode, kFullSun);
  EXPECT_EQ(m.mode, d.mode);
  EXPECT_DOUBLE_EQ(m.preDelayMs, d.preDelayMs);
  EXPECT_DOUBLE_EQ(m.size, d.size);
  EXPECT_DOUBLE_EQ(m.decaySeconds, d.decaySeconds);
  EXPECT_DOUBLE_EQ(m.tone, d.tone);
  EXPECT_DOUBLE_EQ(m.width, d.width);
  EXPECT_DOUBLE_EQ(m.mix, d.mix);
  EXPECT_EQ(m.outputGain, 1.0);
  EXPECT_DOUBLE_EQ(m.bloom, d.bloom);
  EXPECT_DOUBLE_EQ(m.drift, d.drift);
  EXPECT_DOUBLE_EQ(m.radiance, d.radiance);
  EXPECT_DOUBLE_EQ(m.definition, d.definition);
  EXPECT_DOUBLE_EQ(m.orbit, d.orbit);
  EXPECT_EQ(m.freeze, d.freeze);
  EXPECT_DOUBLE_EQ(m.wind, d.wind);
  EXPECT_DOUBLE_EQ(m.windTimeSeconds, d.windTimeSeconds);
  EXPECT_DOUBLE_EQ(m.replace, d.replace);
  EXPECT_DOUBLE_EQ(m.gravity, d.gravity);
  EXPECT_DOUBLE_EQ(m.gravityFreqHz, d.gravityFreqHz);
  EXPECT_EQ(m.flare, d.flare);
  EXPECT_DOUBLE_EQ(m.flareRiseMs, d.flareRiseMs);
  EXPECT_DOUBLE_EQ(m.flareReleaseMs, d.flareReleaseMs);
  EXPECT_DOUBLE_EQ(m.dualHorizon, d.dualHorizon);
  EXPECT_DOUBLE_EQ(m.horizonRatio, d.horizonRatio);
  // The literals pin the record itself; the comparisons above would still pass if both sets of
  // defaults moved together.
  EXPECT_EQ(d.preDelayMs, 20.0);
  EXPECT_EQ(d.decaySeconds, 1.8);
  EXPECT_EQ(d.horizonRatio, 3.0);
}

// Values round to the nearest mode, 1.49 to 1 and 1.5 to 2, while -7 and 9 end at 0 and 2. NaN and
// 1e13 give the default mode 1; clamping alone would turn 1e13 into 2.
TEST(EngineSettingsMapping, mode_rounds_and_clamps) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    double in;
    int mode;
  } rows[] = {{1.49, 1}, {1.5, 2}, {0.49, 0}, {-7, 0}, {9, 2}, {nan, 1}, {2.0, 2}, {1e13, 1}};
  for (const auto& r : rows) EXPECT_EQ(mappedWith(kMode, r.in).mode, r.mode) << r.in;
}

TEST(EngineSettingsMapping, absurd_and_non_finite_values_become_defaults) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(mappedWith(kDecay, 1e13).decaySeconds, 1.8);
  EXPECT_EQ(mappedWith(kDecay, -1e13).decaySeconds, 1.8);
  EXPECT_EQ(mappedWith(kDecay, inf).decaySeconds, 1.8);
  EXPECT_EQ(mappedWith(kDecay, nan).decaySeconds, 1.8);
  EXPECT_EQ(mappedWith(kDecay, 50).decaySeconds, 30.0);  // finite: clamped, not reset
  // 1e12 still counts as a usable value and is held at the 30 s maximum, while 1e13 above falls
  // back to 1.8.
  EXPECT_EQ(mappedWith(kDecay, 1e12).decaySeconds, 30.0);
  EXPECT_EQ(mappedWith(kPreDelay, -5).preDelayMs, 0.0);
  EXPECT_EQ(mappedWith(kOutput, -inf).outputGain, 1.0);
}

// Output is in decibels and becomes 10^(dB/20): 12 dB gives 10^0.6, about 3.981. Percentages are
// divided by 100, so 62 becomes 0.62.
TEST(EngineSettingsMapping, unit_conversions) {
  EXPECT_NEAR(mappedWith(kOutput, -24).outputGain, 0.0631, 1e-4);
  EXPECT_NEAR(mappedWith(kOutput, 12).outputGain, 3.981, 1e-3);
  // 40 dB is held at the gain for 12 dB; unclamped it would be a gain of 100.
  EXPECT_NEAR(mappedWith(kOutput, 40).outputGain, 3.981, 1e-3);
  EXPECT_EQ(mappedWith(kWidth, 200).width, 2.0);
  // The switch threshold is strict: exactly 0.5 is still off.
  EXPECT_EQ(mappedWith(kFreeze, 0.5).freeze, false);
  EXPECT_EQ(mappedWith(kFreeze, 0.51).freeze, true);
  EXPECT_EQ(mappedWith(kFlare, 1).flare, true);
  EXPECT_EQ(mappedWith(kGravityFreq, 5000).gravityFreqHz, 1200.0);
  EXPECT_EQ(mappedWith(kFlareRise, 4000).flareRiseMs, 4000.0);
  EXPECT_DOUBLE_EQ(mappedWith(kDualHorizon, 62).dualHorizon, 0.62);
  EXPECT_DOUBLE_EQ(mappedWith(kOzariWind, 100).wind, 1.0);
}

}  // namespace
