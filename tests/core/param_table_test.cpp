// The parameter table bound to framework parameters: curves, constraining, display.
#include <gtest/gtest.h>

#include <cmath>

#include "core/ParamBinding.h"

namespace {

// A fresh set of all parameters, each built from the table row with its own index, so a ParamId
// picks the matching parameter and no test sees values another one stored.
struct BoundParams {
  IParam params[kNumParams];
  BoundParams() {
    for (int i = 0; i < kNumParams; ++i) initParamFromDef(params[i], i);
  }
  IParam& operator[](int i) { return params[i]; }
};

TEST(ParamTable, rows_are_complete_and_in_range) {
  // Factory sounds and preset files hold their values by position, so a row inserted before the
  // end would shift the meaning of each later value in files already saved.
  ASSERT_EQ(kNumParams, 24);
  for (int i = 0; i < kNumParams; ++i) {
    const ParamDef& d = kParamDefs[i];
    SCOPED_TRACE(d.name);
    EXPECT_LT(d.min, d.max);
    EXPECT_GE(d.defaultValue, d.min);
    EXPECT_LE(d.defaultValue, d.max);
    EXPECT_GE(d.shape, 1.0);
    EXPECT_TRUE(isValidParamValue(i, d.defaultValue));
  }
  // Named checks on the first and last rows catch a table that has slipped out of step with the
  // ParamId order, which the range checks above could miss.
  EXPECT_EQ(kParamDefs[kMode].defaultValue, 1.0);
  EXPECT_STREQ(kParamDefs[kHorizonRatio].name, "Horizon Ratio");
  for (int i = 0; i < kNumParams; ++i)
    if (i != kOutput) {
      EXPECT_GE(kParamDefs[i].min, 0.0) << kParamDefs[i].name;
    }
  EXPECT_EQ(kParamDefs[kOutput].min, -24.0);
}

TEST(ParamTable, power_curves_at_half_and_default_positions) {
  BoundParams p;
  struct Row {
    ParamId id;
    double plainAtHalf;
    double tolerance;
    double normalisedDefault;
  };
  // With exponent 3, position 0.5 covers 0.5 cubed, or one eighth, of the span: Decay starts at
  // 0.2, so 3.925 means a span of 29.8. Rows with a wide tolerance have a rounded expected value.
  const Row rows[] = {
      {kDecay, 3.925, 1e-9, 0.377},        {kWindTime, 3.375, 1e-9, 0.466},
      {kGravityFreq, 261.5, 0.05, 0.488},  {kFlareRise, 508.75, 1e-9, 0.417},
      {kFlareRelease, 1293.75, 1e-9, 0.526}, {kHorizonRatio, 3.80, 0.005, 0.376},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(kParamDefs[r.id].name);
    EXPECT_NEAR(p[r.id].FromNormalized(0.5), r.plainAtHalf, r.tolerance);
    EXPECT_NEAR(p[r.id].GetDefault(true), r.normalisedDefault, 0.0005);
  }
}

TEST(ParamTable, both_curve_directions_round_trip_and_hit_the_ends) {
  BoundParams p;
  for (int i = 0; i < kNumParams; ++i) {
    SCOPED_TRACE(kParamDefs[i].name);
    // The ends are compared exactly, without a tolerance, so rounding in the power curve may not
    // leave a full-scale position just short of the row's limit.
    EXPECT_EQ(p[i].FromNormalized(0.0), kParamDefs[i].min);
    EXPECT_EQ(p[i].FromNormalized(1.0), kParamDefs[i].max);
    EXPECT_EQ(p[i].ToNormalized(kParamDefs[i].min), 0.0);
    EXPECT_EQ(p[i].ToNormalized(kParamDefs[i].max), 1.0);
    // Mode and the switches are checked at their ends only; the positions below fall between their
    // steps.
    if (kParamDefs[i].kind != ParamKind::kContinuous) continue;
    for (double n : {0.1, 0.25, 0.5, 0.77, 0.93})
      EXPECT_NEAR(p[i].ToNormalized(p[i].FromNormalized(n)), n, 1e-12);
  }
  // Linear rows are exactly linear.
  EXPECT_DOUBLE_EQ(p[kOutput].FromNormalized(0.5), -6.0);
  // Pre-Delay runs from 0 to 250 ms, so 20 ms sits at 20 / 250 = 0.08.
  EXPECT_DOUBLE_EQ(p[kPreDelay].ToNormalized(20.0), 0.08);
}

TEST(ParamTable, storing_constrains_values) {
  BoundParams p;
  struct Row {
    ParamId id;
    double in, stored;
  };
  // Set clamps to the range first or last with the same outcome here, and stepped rows round with
  // halves going up: Mode 1.5 becomes 2. Continuous rows keep their full precision, so Size stays
  // 50.04 and is not snapped to its display step.
  const Row rows[] = {
      {kMode, 1.4, 1},      {kMode, 1.5, 2},         {kMode, -3, 0},      {kMode, 7, 2},
      {kFreeze, 0.6, 1},    {kFreeze, 0.4, 0},       {kFlare, 0.5, 1},    {kSize, 50.04, 50.04},
      {kDecay, 0.1, 0.2},   {kPreDelay, 300, 250},   {kOutput, -30, -24}, {kDecay, 12.345, 12.345},
  };
  for (const Row& r : rows) {
    p[r.id].Set(r.in);
    EXPECT_EQ(p[r.id].Value(), r.stored) << kParamDefs[r.id].name << " " << r.in;
  }
}

TEST(ParamTable, registration_follows_the_row_kind) {
  BoundParams p;
  EXPECT_EQ(p[kMode].Type(), IParam::kTypeEnum);
  EXPECT_TRUE(p[kMode].GetStepped());
  // Steps are the intervals between choices, not the choices: three modes give 2.
  EXPECT_EQ(p[kMode].NumSteps(), 2);
  EXPECT_EQ(p[kMode].GetDisplay(0), "Cloudy");
  EXPECT_EQ(p[kMode].GetDisplay(1), "Full Sun");
  EXPECT_EQ(p[kMode].GetDisplay(2), "Eclipse");
  for (ParamId id : {kFreeze, kFlare}) {
    EXPECT_EQ(p[id].Type(), IParam::kTypeBool);
    EXPECT_EQ(p[id].Value(), 0.0);
    EXPECT_EQ(p[id].GetDisplay(0), "off");
    EXPECT_EQ(p[id].GetDisplay(1), "on");
  }
  EXPECT_FALSE(p[kDecay].GetStepped());
  EXPECT_EQ(p[kDecay].GetShapeExponent(), 3.0);
  EXPECT_EQ(p[kSize].GetShapeExponent(), 1.0);
  EXPECT_STREQ(p[kGravityFreq].GetLabel(), "Hz");
}

TEST(ParamTable, display_precision_follows_the_step) {
  EXPECT_EQ(IParam::DisplayPrecisionForStep(1), 0);
  EXPECT_EQ(IParam::DisplayPrecisionForStep(0.1), 1);
  EXPECT_EQ(IParam::DisplayPrecisionForStep(0.01), 2);
  // Precision stops at six decimals, although this step would need seven.
  EXPECT_EQ(IParam::DisplayPrecisionForStep(0.0000001), 6);
  BoundParams p;
  EXPECT_EQ(p[kDecay].GetDisplay(1.8), "1.80");
  EXPECT_EQ(p[kSize].GetDisplay(50.04), "50.0");
  EXPECT_EQ(p[kGravityFreq].GetDisplay(250.4), "250");
}

// Unlike Set, this check refuses a bad value instead of repairing it: Mode 1.5 fails here but
// would be stored as 2. ParsePresetFile relies on that to reject a whole file for one bad number.
// An index outside the table is also refused, not read.
TEST(ParamTable, value_check_used_for_presets) {
  EXPECT_TRUE(isValidParamValue(kMode, 2));
  EXPECT_FALSE(isValidParamValue(kMode, 1.5));
  EXPECT_FALSE(isValidParamValue(kFreeze, 0.5));
  EXPECT_TRUE(isValidParamValue(kSize, 50.04));
  EXPECT_FALSE(isValidParamValue(kSize, 100.01));
  EXPECT_FALSE(isValidParamValue(kDecay, NAN));
  EXPECT_FALSE(isValidParamValue(kOutput, INFINITY));
  EXPECT_FALSE(isValidParamValue(-1, 0));
  EXPECT_FALSE(isValidParamValue(kNumParams, 0));
}

// Letter case, spaces, hyphens and underscores make no difference to the lookup, and an unknown
// name gives -1.
TEST(ParamTable, names_are_found_in_every_spelling) {
  struct Row {
    const char* name;
    int id;
  };
  const Row rows[] = {{"Pre-Delay", kPreDelay}, {"predelay", kPreDelay},   {"pre_delay", kPreDelay},
                      {"Dual Horizon", kDualHorizon}, {"dual_horizon", kDualHorizon},
                      {"ozari_wind", kOzariWind}, {"MODE", kMode}, {"nothing", -1}, {"", -1}};
  for (const Row& r : rows) EXPECT_EQ(findParamByName(r.name), r.id) << r.name;
}

}  // namespace

// What a host holding values as floats sends back for a value it was given: the normalised
// value rounded, or that taken through a rounded plain value and back.
TEST(ParamTable, float_echoes_of_the_held_value_are_recognised_and_real_changes_are_not) {
  BoundParams p;
  for (int i = 0; i < kNumParams; ++i) {
    const ParamDef& d = kParamDefs[i];
    const double span = d.max - d.min;
    // The points close to the ends matter most. On Decay's cubic curve, 1e-5 of the span sits at
    // position 0.0215, where the curve back to positions is so steep that a rounding error in the
    // plain value grows about 700 times.
    for (double plain : {d.min, d.max, d.defaultValue, d.min + span * 1e-5, d.min + span / 3,
                         d.max - span * 1e-4}) {
      IParam& param = p[i];
      param.Set(plain);
      // Read back because Set may alter the value: a third of Mode's span is 0.667, which is
      // stored as 1.
      const double held = param.Value();
      const double n = param.GetNormalized();
      const float direct = static_cast<float>(n);
      // The longer way round loses precision three times: in the position, in the plain value and
      // in the position computed from it.
      const float viaPlain = static_cast<float>(
          param.ToNormalized(static_cast<float>(param.FromNormalized(direct))));
      SCOPED_TRACE(std::string(d.name) + " at " + std::to_string(plain));
      EXPECT_TRUE(param.IsHostEcho(n));
      EXPECT_TRUE(param.IsHostEcho(direct));
      EXPECT_TRUE(param.IsHostEcho(viaPlain));
      // A step of the display resolution away is a change, whichever way is in range.
      const double other = held + (held + d.step <= d.max ? d.step : -d.step);
      EXPECT_FALSE(param.IsHostEcho(param.ToNormalized(other)));
      EXPECT_FALSE(param.IsHostEcho(std::nan("")));
      EXPECT_EQ(param.Value(), held) << "asking changes nothing";
    }
  }
  // A continuous change far below the display step but above float resolution counts.
  p[kSize].Set(50.0);
  // For Size this is 0.001 %, a hundredth of the 0.1 display step, yet well over a hundred times
  // the float spacing near 0.5, so it cannot be a rounding echo.
  EXPECT_FALSE(p[kSize].IsHostEcho(0.5 + 1e-5));
}
