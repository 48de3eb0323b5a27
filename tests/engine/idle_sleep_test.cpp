// An idle instance stops rendering after a long silence and wakes on the first sound.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "core/BlockDriver.h"
#include "engine/DspCommon.h"

namespace {

constexpr double kRate = 48000.0;

struct Stereo {
  std::vector<float> l, r;
  explicit Stereo(int n = 0) : l(n), r(n) {}
  int size() const { return static_cast<int>(l.size()); }
};

// Noise bursts at [from, to) frames; zeros elsewhere.
void addNoise(Stereo& s, int from, int to, uint32_t seed) {
  for (int i = from; i < to; ++i) {
    seed = dsp::lcgNext(seed);
    s.l[i] = 0.5f * static_cast<float>(dsp::lcgUnit(seed) * 2.0 - 1.0);
    seed = dsp::lcgNext(seed);
    s.r[i] = 0.5f * static_cast<float>(dsp::lcgUnit(seed) * 2.0 - 1.0);
  }
}

ParamSnapshot with(std::initializer_list<std::pair<ParamId, double>> changes) {
  ParamSnapshot s = defaultSnapshot();
  for (const auto& [id, v] : changes) s[id] = v;
  return s;
}

struct Render {
  Stereo out;
  std::vector<bool> asleep;  // per host block, after it
};

// Renders `in` from frame `from` on through a fresh driver in host blocks of `block`; the
// settings switch from `a` to `b` at frame `switchAt`.
Render render(const Stereo& in, int from, int block, const ParamSnapshot& a,
              const ParamSnapshot& b, int switchAt, bool sleep) {
  auto driver = std::make_unique<BlockDriver>();
  driver->setSleepAllowed(sleep);
  driver->reset(kRate, from >= switchAt ? b : a);
  Render r{Stereo(in.size() - from), {}};
  for (int pos = from; pos < in.size(); pos += block) {
    const int n = std::min(block, in.size() - pos);
    const float* ins[2] = {in.l.data() + pos, in.r.data() + pos};
    float* outs[2] = {r.out.l.data() + pos - from, r.out.r.data() + pos - from};
    driver->process(ins, 2, outs, 2, n, pos >= switchAt ? b : a);
    r.asleep.push_back(driver->isAsleep());
  }
  return r;
}

struct SleepCase {
  const char* name;
  ParamSnapshot before, during;  // settings before the gap and from late in it on
  int block;
};

TEST(IdleSleep, a_silent_gap_renders_as_without_sleep_except_below_minus_150_dbfs) {
  const int burst = 24000, gap = 6 * 48000;
  Stereo in(burst + gap + burst);
  addNoise(in, 0, burst, 11);
  const int wakeAt = burst + gap;
  addNoise(in, wakeAt, in.size(), 12);

  const SleepCase cases[] = {
      {"Full Sun", with({{kDecay, 0.6}}), with({{kDecay, 0.6}}), 512},
      {"Cloudy Bloom, odd blocks", with({{kMode, 0}, {kBloom, 100}, {kDecay, 0.6}}),
       with({{kMode, 0}, {kBloom, 100}, {kDecay, 0.6}}), 37},
      {"Eclipse with Dual Horizon", with({{kMode, 2}, {kDecay, 0.5}, {kDualHorizon, 40}}),
       with({{kMode, 2}, {kDecay, 0.5}, {kDualHorizon, 40}}), 1000},
      // Changes taken while asleep are in place, unsmoothed, when it wakes.
      {"settings changed while asleep", with({{kDecay, 0.6}}),
       with({{kMode, 0}, {kMix, 70}, {kSize, 80}, {kDecay, 0.6}}), 512},
  };
  for (const SleepCase& c : cases) {
    SCOPED_TRACE(c.name);
    const int switchAt = burst + gap * 5 / 6;
    const Render slept = render(in, 0, c.block, c.before, c.during, switchAt, true);
    const Render awake = render(in, 0, c.block, c.before, c.during, switchAt, false);

    // It fell asleep in the gap, only after the tail and a second of quiet output, and is
    // awake again at the end.
    const int firstAsleep = static_cast<int>(
        std::find(slept.asleep.begin(), slept.asleep.end(), true) - slept.asleep.begin());
    ASSERT_LT(firstAsleep, static_cast<int>(slept.asleep.size())) << "never slept";
    const int64_t asleepFrom = static_cast<int64_t>(firstAsleep + 1) * c.block;
    EXPECT_GT(asleepFrom - burst, tailLengthSamples(c.before, kRate));
    EXPECT_FALSE(slept.asleep.back());
    for (int i = static_cast<int>(asleepFrom - kRate); i < asleepFrom; ++i)
      ASSERT_LT(std::fabs(awake.out.l[i]), BlockDriver::kQuietLevel) << i;

    // Up to the block that wakes: the same bits, or zeros where the other is below -150 dBFS.
    const int wakeBlockStart = wakeAt / c.block * c.block;
    int zeros = 0;
    for (int i = 0; i < wakeBlockStart; ++i) {
      for (int ch = 0; ch < 2; ++ch) {
        const float a = ch ? slept.out.r[i] : slept.out.l[i];
        const float b = ch ? awake.out.r[i] : awake.out.l[i];
        if (a == b) continue;
        ASSERT_EQ(a, 0.0f) << i;
        ASSERT_LT(std::fabs(b), BlockDriver::kQuietLevel) << i;
        ++zeros;
      }
    }
    EXPECT_GT(zeros, 0);

    // From there on: what a freshly reset instance at the current settings renders.
    const Render fresh = render(in, wakeBlockStart, c.block, c.during, c.during, 0, false);
    for (int i = wakeBlockStart; i < in.size(); ++i) {
      ASSERT_EQ(slept.out.l[i], fresh.out.l[i - wakeBlockStart]) << i;
      ASSERT_EQ(slept.out.r[i], fresh.out.r[i - wakeBlockStart]) << i;
    }
  }
}

// Runs `values` on silence (after a short burst, if asked) and says whether the driver
// ever slept.
bool sleepsInSilence(const ParamSnapshot& values, bool burst, double seconds, double rate) {
  auto driver = std::make_unique<BlockDriver>();
  driver->reset(rate, values);
  const int block = 512;
  Stereo in(block), out(block);
  if (burst) addNoise(in, 0, block, 5);
  const float* ins[2] = {in.l.data(), in.r.data()};
  float* outs[2] = {out.l.data(), out.r.data()};
  driver->process(ins, 2, outs, 2, block, values);
  std::fill(in.l.begin(), in.l.end(), 0.0f);
  std::fill(in.r.begin(), in.r.end(), 0.0f);
  for (int b = 0; b < static_cast<int>(seconds * rate / block); ++b) {
    driver->process(ins, 2, outs, 2, block, values);
    if (driver->isAsleep()) return true;
  }
  return false;
}

TEST(IdleSleep, never_sleeps_with_an_infinite_tail_or_a_sounding_tail) {
  struct Case {
    const char* name;
    ParamSnapshot values;
    bool burst;
    double seconds;
    bool sleeps;
  };
  // 8 kHz keeps the minute-long renders short.
  const Case cases[] = {
      {"short decay", with({{kDecay, 0.4}}), true, 6.0, true},
      {"Eclipse, never frozen", with({{kMode, 2}}), false, 65.0, true},
      // Frozen from the start it holds nothing and its output is quiet, yet its tail is
      // infinite: it keeps rendering past the 60 s it reports.
      {"frozen Eclipse", with({{kMode, 2}, {kFreeze, 1}}), false, 65.0, false},
      {"Decay 10 s: output still above -150 dBFS", with({{kDecay, 10.0}}), true, 14.0, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(sleepsInSilence(c.values, c.burst, c.seconds, 8000.0), c.sleeps) << c.name;
}

TEST(IdleSleep, asleep_it_writes_zeros_and_wakes_on_a_sample_or_a_flare) {
  const ParamSnapshot values = with({{kDecay, 0.4}});
  auto driver = std::make_unique<BlockDriver>();
  driver->reset(kRate, values);
  const int block = 480;
  Stereo in(block), out(block);
  const float* ins[2] = {in.l.data(), in.r.data()};
  float* outs[2] = {out.l.data(), out.r.data()};
  auto untilAsleep = [&] {
    for (int b = 0; b < 1000 && !driver->isAsleep(); ++b)
      driver->process(ins, 2, outs, 2, block, values);
    ASSERT_TRUE(driver->isAsleep());
    std::fill(out.l.begin(), out.l.end(), 1.0f);
    driver->process(ins, 2, outs, 2, block, values);
    EXPECT_EQ(*std::max_element(out.l.begin(), out.l.end()), 0.0f);
  };

  untilAsleep();
  // One sample at the very end of a block; -0 and a non-finite sample are silence.
  in.l[3] = -0.0f;
  in.r[7] = std::nanf("");
  driver->process(ins, 2, outs, 2, block, values);
  EXPECT_TRUE(driver->isAsleep());
  in.r[block - 1] = 1e-30f;
  driver->process(ins, 2, outs, 2, block, values);
  EXPECT_FALSE(driver->isAsleep());
  in.r[block - 1] = 0.0f;

  untilAsleep();
  ParamSnapshot flare = values;
  flare[kFlare] = 1;
  driver->process(ins, 2, outs, 2, block, flare);
  EXPECT_FALSE(driver->isAsleep());
  EXPECT_TRUE(driver->isFlareActive());
}

}  // namespace
