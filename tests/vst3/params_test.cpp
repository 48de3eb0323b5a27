// Parameters as the host sees them: infos, curves between normalised and plain values,
// display strings both ways, clamping, and ids that do not exist.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

#include "host_fakes.h"

namespace {

using namespace vst3test;

// Neither v < 0 nor v > 1 holds for a NaN, so a clamp built on such comparisons lets it through;
// the tests below expect an explicit refusal.
const double nan = std::numeric_limits<double>::quiet_NaN();

TEST(Vst3Params, infos_give_names_units_steps_defaults_and_flags) {
  // Flags are compared for equality further down, so an extra flag fails as surely as a missing
  // one.
  constexpr int32 kAuto = kCanAutomate, kList = kCanAutomate | kIsList;
  const struct {
    const char* title;
    const char* units;
    // One less than the number of values: Mode has 2 steps for its three names, an on/off switch
    // has 1, and 0 means continuous.
    int32 steps;
    // On the 0..1 scale, not in plain units: 0.08 of Pre-Delay's 250 ms is 20 ms, and Output's
    // 0.666667 is 0 dB, since (0 + 24) / 36 = 2/3.
    double defaultNormalised;
    int32 flags;
  } expected[] = {
      {"Mode", "", 2, 0.5, kList},
      {"Pre-Delay", "", 0, 0.08, kAuto},
      {"Size", "", 0, 0.5, kAuto},
      {"Decay", "", 0, 0.377255, kAuto},
      {"Tone", "", 0, 0.5, kAuto},
      {"Width", "", 0, 0.5, kAuto},
      {"Mix", "", 0, 0.3, kAuto},
      {"Output", "", 0, 0.666667, kAuto},
      {"Bloom", "", 0, 0.4, kAuto},
      {"Drift", "", 0, 0.3, kAuto},
      {"Radiance", "", 0, 0.0, kAuto},
      {"Definition", "", 0, 0.5, kAuto},
      {"Orbit", "", 0, 0.4, kAuto},
      {"Freeze", "", 1, 0.0, kList},
      {"Ozari Wind", "", 0, 0.0, kAuto},
      {"Wind Time", "", 0, 0.466252, kAuto},
      {"Replace", "", 0, 0.0, kAuto},
      {"Gravity", "", 0, 0.0, kAuto},
      {"Gravity Freq", "", 0, 0.488359, kAuto},
      {"Flare", "", 1, 0.0, kList},
      {"Flare Rise", "", 0, 0.417326, kAuto},
      {"Flare Release", "", 0, 0.526237, kAuto},
      {"Dual Horizon", "", 0, 0.0, kAuto},
      {"Horizon Ratio", "", 0, 0.376229, kAuto},
      {"Bypass", "", 1, 0.0, kCanAutomate | kIsBypass},
  };
  Instance inst;
  ASSERT_EQ(inst.controller->getParameterCount(), 25);
  std::set<ParamID> ids;
  for (int32 i = 0; i < 25; ++i) {
    ParameterInfo info{};
    ASSERT_EQ(inst.controller->getParameterInfo(i, info), kResultOk);
    const auto& e = expected[i];
    // Row order is part of the check: rows 0 to 23 must have their index as id, while bypass sits
    // at index 24 under an id of its own.
    EXPECT_EQ(info.id, i < 24 ? ParamID(i) : kBypassParamId) << "the index is the id";
    EXPECT_EQ(text(info.title), e.title);
    EXPECT_FALSE(text(info.shortTitle).empty()) << e.title;
    EXPECT_EQ(text(info.units), e.units) << e.title << ": the value texts carry the unit";
    EXPECT_EQ(info.stepCount, e.steps) << e.title;
    // The table rounds to six decimals (2/3 is written 0.666667), hence the tolerance.
    EXPECT_NEAR(info.defaultNormalizedValue, e.defaultNormalised, 1e-6) << e.title;
    EXPECT_EQ(info.flags, e.flags) << e.title;
    EXPECT_EQ(info.unitId, kRootUnitId);
    EXPECT_EQ(inst.controller->getParamNormalized(info.id), info.defaultNormalizedValue)
        << e.title << ": a new instance stands at its defaults";
    EXPECT_LT(info.id, 0x80000000u) << "ids above are the host's";
    ids.insert(info.id);
  }
  // A set drops duplicates, so a size of 25 proves that no two parameters share an id.
  EXPECT_EQ(ids.size(), 25u);

  ParameterInfo info{};
  info.id = 12345;
  // One below the range, the first index past the end, and one far outside.
  for (int32 bad : {-1, 25, 1000})
    EXPECT_EQ(inst.controller->getParameterInfo(bad, info), kInvalidArgument) << bad;
}

TEST(Vst3Params, normalised_and_plain_values_follow_each_curve_and_clamp) {
  // The rows for id 3 fit a cubic: 0.2 + 29.8 * 0.5^3 = 3.925. Stepped parameters round to the
  // nearest step, so for Mode 0.2 * 2 = 0.4 gives 0 and 0.3 * 2 = 0.6 gives 1. Inputs outside 0..1
  // land on the end of the range.
  const struct {
    ParamID id;
    double normalised;
    double plain;
  } curve[] = {
      {0, 0.0, 0},        {0, 0.5, 1},         {0, 1.0, 2},         {0, 0.2, 0},
      {0, 0.3, 1},        {3, 0.0, 0.2},       {3, 0.5, 3.925},     {3, 1.0, 30},
      {15, 0.5, 3.375},   {18, 0.5, 261.5254},  {20, 0.5, 508.75},   {21, 0.5, 1293.75},
      {23, 0.5, 3.798097}, {7, 0.0, -24},      {7, 1.0, 12},        {13, 0.49, 0},
      {13, 0.51, 1},      {1, -0.5, 0},        {1, 1.5, 250},       {3, 7.0, 30},
      {kBypassParamId, 0.2, 0}, {kBypassParamId, 0.8, 1},
  };
  Instance inst;
  for (const auto& c : curve)
    EXPECT_NEAR(inst.controller->normalizedParamToPlain(c.id, c.normalised), c.plain, 1e-4)
        << c.id << " at " << c.normalised;

  // The way back clamps and rounds too: 300 ms is held at 250 and gives 1.0, and Mode 1.4 becomes
  // step 1 of 2, so 0.5. Size must not round to whole percents: 50.04 has to come back as 0.5004.
  const struct {
    ParamID id;
    double plain;
    double normalised;
  } back[] = {
      {3, 3.925, 0.5},  {1, 300, 1.0},  {3, 0.1, 0.0},  {7, 0, 2.0 / 3.0},  {0, 1.4, 0.5},
      {13, 0.6, 1.0},   {2, 50.04, 0.5004}, {21, 1293.75, 0.5},
  };
  for (const auto& c : back)
    EXPECT_NEAR(inst.controller->plainParamToNormalized(c.id, c.plain), c.normalised, 1e-9)
        << c.id << " at " << c.plain;
}

TEST(Vst3Params, host_values_are_clamped_and_bad_ones_refused) {
  Instance inst;
  const struct {
    ParamID id;
    double sent;
    tresult result;
    // What must be read back afterwards; -1 marks a refused value, where the parameter has to keep
    // what it had.
    double stored;
  } cases[] = {
      {6, 0.25, kResultOk, 0.25},   {6, 1.5, kResultOk, 1.0},     {6, -3.0, kResultOk, 0.0},
      {0, 0.3, kResultOk, 0.5},     {13, 0.7, kResultOk, 1.0},    {3, nan, kInvalidArgument, -1},
      {kBypassParamId, 0.7, kResultOk, 1.0},
      {kBypassParamId, std::numeric_limits<double>::infinity(), kInvalidArgument, -1},
  };
  for (const auto& c : cases) {
    // Read before each send because the rows share one instance: the first bypass row leaves 1.0
    // stored, and the infinity sent next must leave that 1.0 in place.
    const double before = inst.controller->getParamNormalized(c.id);
    EXPECT_EQ(inst.controller->setParamNormalized(c.id, c.sent), c.result) << c.id << " " << c.sent;
    EXPECT_EQ(inst.controller->getParamNormalized(c.id), c.stored < 0 ? before : c.stored)
        << c.id << " " << c.sent;
  }
  // 24 is the index of bypass but not its id, so a lookup that mixed up the two would show here.
  for (ParamID unknown : {24u, 999u, 1001u, 0x7FFFFFFFu, kNoParamId}) {
    EXPECT_EQ(inst.controller->setParamNormalized(unknown, 0.5), kInvalidArgument) << unknown;
    // This call has no result code to report an error with, so an unknown id reads as 0.0.
    EXPECT_EQ(inst.controller->getParamNormalized(unknown), 0.0) << unknown;
    String128 s;
    EXPECT_NE(inst.controller->getParamStringByValue(unknown, 0.5, s), kResultOk) << unknown;
    ParamValue v = 0;
    // A valid number, so that only the id can be the reason for the refusal; an array because the
    // method takes a non-const pointer.
    char16 digits[] = u"1";
    EXPECT_NE(inst.controller->getParamValueByString(unknown, digits, v), kResultOk) << unknown;
  }
}

TEST(Vst3Params, display_strings_read_back_to_their_values) {
  // Display text drops digits, so only values whose text is exact can make the round trip: "20 ms"
  // gives 20 / 250 = 0.08 again, and "1.20 kHz" has to be read as 1200 Hz to return to 1.0.
  const struct {
    ParamID id;
    double normalised;
    const char* shown;
  } cases[] = {
      {0, 0.0, "Cloudy"},   {0, 0.5, "Full Sun"}, {0, 1.0, "Eclipse"}, {13, 0.0, "off"},
      {13, 1.0, "on"},      {19, 1.0, "on"},      {1, 0.08, "20 ms"},  {1, 0.02, "5.0 ms"},
      {3, 1.0, "30.0 s"},   {3, 0.0, "0.20 s"},   {7, 0.0, "-24.0 dB"}, {7, 2.0 / 3.0, "0.0 dB"},
      {7, 1.0, "+12.0 dB"}, {18, 1.0, "1.20 kHz"}, {18, 0.0, "60 Hz"},  {23, 0.0, "1.50x"},
      {6, 0.3, "30 %"},     {21, 1.0, "10.00 s"}, {20, 0.0, "10 ms"},  {kBypassParamId, 1.0, "on"},
      {kBypassParamId, 0.0, "off"},
  };
  Instance inst;
  for (const auto& c : cases) {
    String128 s{};
    ASSERT_EQ(inst.controller->getParamStringByValue(c.id, c.normalised, s), kResultOk);
    EXPECT_EQ(text(s), c.shown) << c.id;
    // Starts outside 0..1, so a call that reports success without writing a value fails the
    // comparison.
    ParamValue n = -1;
    EXPECT_EQ(inst.controller->getParamValueByString(c.id, s, n), kResultOk) << c.shown;
    EXPECT_NEAR(n, c.normalised, 1e-9) << c.shown;
  }

  // Typed text: with or without its unit, out of range clamped; not a number refused.
  const struct {
    ParamID id;
    // A unit may scale the number: "0.125 s" is 125 ms, so 0.5. A comma works as the decimal
    // point: 12.5 / 250 = 0.05. A unit of another kind, or one with letters left over such as
    // "msec", refuses the whole text.
    const char16_t* typed;
    tresult result;
    double normalised;
  } typed[] = {
      {1, u"20 ms", kResultOk, 0.08},   {1, u"125", kResultOk, 0.5},  {1, u"999", kResultOk, 1.0},
      {7, u"-30 dB", kResultOk, 0.0},   {0, u"Eclipse", kResultOk, 1.0},
      {1, u"0.125 s", kResultOk, 0.5},  {6, u"30%", kResultOk, 0.3},  {1, u"12,5 ms", kResultOk, 0.05},
      {1, u"soon", kResultFalse, 0},    {1, u"", kResultFalse, 0},    {1, u"20 Hz", kResultFalse, 0},
      {1, u"20 msec", kResultFalse, 0},
  };
  for (const auto& t : typed) {
    // The method wants a writable buffer and the literal is const, so each text is copied first.
    std::u16string buffer(t.typed);
    ParamValue n = -1;
    EXPECT_EQ(inst.controller->getParamValueByString(t.id, buffer.data(), n), t.result)
        << toUtf8(buffer.c_str());
    if (t.result == kResultOk) {
      EXPECT_NEAR(n, t.normalised, 1e-9) << toUtf8(buffer.c_str());
    }
  }

  String128 s{};
  // Showing a value clamps as setting one does, here 4.0 to 1.0, but a NaN has no nearest end and
  // is refused.
  EXPECT_EQ(inst.controller->getParamStringByValue(1, 4.0, s), kResultOk);
  EXPECT_EQ(text(s), "250 ms") << "out of range shows the end of the range";
  EXPECT_NE(inst.controller->getParamStringByValue(1, nan, s), kResultOk);
  ParamValue n = 0;
  EXPECT_NE(inst.controller->getParamValueByString(1, nullptr, n), kResultOk);
}

}  // namespace
