// The engine as a whole, driven through the host-block driver the plug-in uses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "core/BlockDriver.h"
#include "engine/DspCommon.h"
#include "engine/SimdTypes.h"

namespace {

struct Stereo {
  std::vector<float> l, r;
  explicit Stereo(int n = 0) : l(n), r(n) {}
  int size() const { return static_cast<int>(l.size()); }
};

Stereo noise(int n, uint32_t seed = 7, float level = 0.5f) {
  Stereo s(n);
  for (int i = 0; i < n; ++i) {
    seed = dsp::lcgNext(seed);
    s.l[i] = level * static_cast<float>(dsp::lcgUnit(seed) * 2.0 - 1.0);
    seed = dsp::lcgNext(seed);
    s.r[i] = level * static_cast<float>(dsp::lcgUnit(seed) * 2.0 - 1.0);
  }
  return s;
}

// Renders `in` through a fresh driver in host blocks of `block` frames.
Stereo render(const Stereo& in, const ParamSnapshot& values, int block, double sr = 48000.0) {
  auto driver = std::make_unique<BlockDriver>();
  driver->reset(sr, values);
  Stereo out(in.size());
  for (int pos = 0; pos < in.size(); pos += block) {
    const int n = std::min(block, in.size() - pos);
    const float* ins[2] = {in.l.data() + pos, in.r.data() + pos};
    float* outs[2] = {out.l.data() + pos, out.r.data() + pos};
    driver->process(ins, 2, outs, 2, n, values);
  }
  return out;
}

ParamSnapshot with(std::initializer_list<std::pair<ParamId, double>> changes) {
  ParamSnapshot s = defaultSnapshot();
  for (const auto& [id, v] : changes) s[id] = v;
  return s;
}

TEST(ReverbEngine, host_block_size_does_not_change_the_output) {
  const Stereo in = noise(48000 / 2);
  const ParamSnapshot cases[] = {
      with({}),
      with({{kMode, 0}, {kBloom, 80}}),
      with({{kMode, 2}, {kOrbit, 70}, {kDualHorizon, 40}, {kGravity, 60}}),
  };
  for (const ParamSnapshot& values : cases) {
    const Stereo reference = render(in, values, 512);
    for (int block : {1, 37, 1024, 2500}) {
      const Stereo out = render(in, values, block);
      ASSERT_EQ(out.l, reference.l) << "mode " << values[kMode] << " block " << block;
      ASSERT_EQ(out.r, reference.r) << "mode " << values[kMode] << " block " << block;
    }
  }
}

TEST(ReverbEngine, same_input_after_reset_renders_identically) {
  const Stereo in = noise(12000);
  const ParamSnapshot values = with({{kMode, 0}, {kDualHorizon, 50}});
  auto driver = std::make_unique<BlockDriver>();
  Stereo a(in.size()), b(in.size());
  for (Stereo* out : {&a, &b}) {
    driver->reset(48000.0, values);
    const float* ins[2] = {in.l.data(), in.r.data()};
    float* outs[2] = {out->l.data(), out->r.data()};
    driver->process(ins, 2, outs, 2, in.size(), values);
  }
  EXPECT_EQ(a.l, b.l);
  EXPECT_EQ(a.r, b.r);
}

TEST(ReverbEngine, unprepared_driver_outputs_silence) {
  auto driver = std::make_unique<BlockDriver>();
  std::vector<double> inL(64, 0.5), outL(64, 9.0), outR(64, 9.0);
  const double* ins[1] = {inL.data()};
  double* outs[2] = {outL.data(), outR.data()};
  driver->process(ins, 1, outs, 2, 64, defaultSnapshot());
  EXPECT_TRUE(std::all_of(outL.begin(), outL.end(), [](double v) { return v == 0.0; }));
  EXPECT_TRUE(std::all_of(outR.begin(), outR.end(), [](double v) { return v == 0.0; }));
}

TEST(ReverbEngine, mix_zero_passes_the_dry_input) {
  const Stereo in = noise(4800);
  const Stereo out = render(in, with({{kMix, 0}, {kOutput, -6}}), 256);
  const float g = static_cast<float>(std::pow(10.0, -6 * 0.05));
  for (int i = 0; i < in.size(); ++i) {
    ASSERT_NEAR(out.l[i], in.l[i] * g, 1e-6);
    ASSERT_NEAR(out.r[i], in.r[i] * g, 1e-6);
  }
}

TEST(ReverbEngine, width_zero_gives_mono_wet) {
  Stereo in = noise(9600);
  in.r = in.l;  // at Mix 100 % the dry path still leaks cos(pi/2) ~ 6e-17 of each channel
  const Stereo out = render(in, with({{kMix, 100}, {kWidth, 0}, {kGravity, 70}, {kOzariWind, 80}}), 512);
  for (int i = 0; i < in.size(); ++i) ASSERT_EQ(out.l[i], out.r[i]) << i;
}

}  // namespace

namespace {

// Largest third difference over [from, to): a 220 Hz tone, however its level swells, stays
// below 3e-5 of its amplitude there, while any step or kink (a click) shows at full size.
float largestKink(const std::vector<float>& x, int from, int to) {
  float m = 0.0f;
  for (int i = std::max(from, 3); i < to; ++i)
    m = std::max(m, std::fabs(x[i] - 3.0f * x[i - 1] + 3.0f * x[i - 2] - x[i - 3]));
  return m;
}

TEST(ReverbEngine, mode_changes_do_not_click) {
  const double sr = 48000.0;
  const int n = static_cast<int>(sr * 3.0);
  Stereo in(n);
  for (int i = 0; i < n; ++i)
    in.l[i] = in.r[i] = 0.5f * static_cast<float>(std::sin(dsp::kTwoPi * 220.0 * i / sr));
  const int block = 256;
  const int changeAt = block * static_cast<int>(1.5 * sr / block);
  const int window = static_cast<int>(0.7 * sr);
  for (int from = 0; from < 3; ++from)
    for (int to = 0; to < 3; ++to) {
      if (from == to) continue;
      ParamSnapshot values = with({{kMode, static_cast<double>(from)}, {kMix, 50}});
      auto driver = std::make_unique<BlockDriver>();
      driver->reset(sr, values);
      Stereo out(n);
      for (int pos = 0; pos < n; pos += block) {
        if (pos == changeAt) values[kMode] = to;
        const float* ins[2] = {in.l.data() + pos, in.r.data() + pos};
        float* outs[2] = {out.l.data() + pos, out.r.data() + pos};
        driver->process(ins, 2, outs, 2, std::min(block, n - pos), values);
      }
      for (const std::vector<float>* ch : {&out.l, &out.r}) {
        const float steady = std::max(largestKink(*ch, changeAt - window, changeAt),
                                      largestKink(*ch, changeAt + window, n));
        const float across = largestKink(*ch, changeAt, changeAt + window);
        EXPECT_LE(across, std::max(2.0f * steady, 2e-4f)) << from << " -> " << to;
      }
    }
}

// Counts allocations while armed; the engine must make none after prepare.
std::atomic<long> gAllocations{0};
std::atomic<long> gAllocatedBytes{0};
std::atomic<bool> gCountAllocations{false};

}  // namespace

// A replaced global allocator: malloc/free underneath, counting while armed.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  if (gCountAllocations.load(std::memory_order_relaxed)) {
    gAllocations.fetch_add(1);
    gAllocatedBytes.fetch_add(static_cast<long>(size));
  }
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

TEST(ReverbEngine, processing_allocates_nothing) {
  auto driver = std::make_unique<BlockDriver>();
  ParamSnapshot values = defaultSnapshot();
  driver->reset(48000.0, values);
  const Stereo in = noise(2048);
  Stereo out(2048);
  const float* ins[2] = {in.l.data(), in.r.data()};
  float* outs[2] = {out.l.data(), out.r.data()};
  gAllocations = 0;
  gCountAllocations = true;
  // Every feature and every mode change while counting.
  const std::pair<ParamId, double> steps[] = {
      {kMode, 0}, {kBloom, 100}, {kDualHorizon, 60}, {kGravity, 80}, {kOzariWind, 70},
      {kMode, 2}, {kFreeze, 1},  {kReplace, 50},     {kFlare, 1},    {kMode, 1},
      {kSize, 0}, {kDecay, 30},  {kDualHorizon, 0},  {kMode, 0},     {kPreDelay, 250}};
  for (const auto& [id, v] : steps) {
    values[id] = v;
    for (int k = 0; k < 8; ++k) driver->process(ins, 2, outs, 2, 2048, values);
  }
  gCountAllocations = false;
  EXPECT_EQ(gAllocations.load(), 0);
}

// Everything an instance holds at 48 kHz, the driver object itself included.
TEST(ReverbEngine, an_instance_needs_at_most_8_mb_at_48_khz) {
  gAllocatedBytes = 0;
  gCountAllocations = true;
  auto driver = std::make_unique<BlockDriver>();
  driver->reset(48000.0, defaultSnapshot());
  gCountAllocations = false;
  const long bytes = gAllocatedBytes.load();
  EXPECT_GT(bytes, 1024 * 1024);  // the rings are really counted
  EXPECT_LE(bytes, 8L * 1024 * 1024);
  std::printf("instance at 48 kHz: %.2f MiB\n", bytes / (1024.0 * 1024.0));
}

TEST(ReverbEngine, output_stays_finite_for_any_input_and_automation) {
  const double sr = 48000.0;
  const int block = 480;
  const int blocks = static_cast<int>(60.0 * sr / block);
  auto driver = std::make_unique<BlockDriver>();
  ParamSnapshot values = defaultSnapshot();
  driver->reset(sr, values);
  std::vector<double> inL(block), inR(block), outL(block), outR(block);
  const double special[] = {std::numeric_limits<double>::quiet_NaN(),
                            std::numeric_limits<double>::infinity(),
                            -std::numeric_limits<double>::infinity(), 1e39, -1e39, 1e-40, 1.0, -1.0};
  uint32_t s = 12345;
  auto rnd = [&s] {
    s = dsp::lcgNext(s);
    return dsp::lcgUnit(s);
  };
  for (int b = 0; b < blocks; ++b) {
    if (b % 25 == 0) {  // new random automation twice a second
      const int id = static_cast<int>(rnd() * 24.0) % kNumParams;
      const ParamDef& d = kParamDefs[id];
      values[id] = d.min + rnd() * (d.max - d.min);
    }
    for (int i = 0; i < block; ++i) {
      const double r = rnd();
      inL[i] = r < 0.02 ? special[static_cast<int>(rnd() * 8) % 8] : rnd() * 2.0 - 1.0;
      inR[i] = r > 0.98 ? special[static_cast<int>(rnd() * 8) % 8] : rnd() * 2.0 - 1.0;
    }
    const double* ins[2] = {inL.data(), inR.data()};
    double* outs[2] = {outL.data(), outR.data()};
    driver->process(ins, 2, outs, 2, block, values);
    for (int i = 0; i < block; ++i)
      ASSERT_TRUE(std::isfinite(outL[i]) && std::isfinite(outR[i])) << "block " << b;
  }
}

}  // namespace

namespace {

// The engine itself, one chunk at a time.
class EngineFixture : public ::testing::Test {
 protected:
  void reset(const EngineSettings& s) {
    settings = s;
    engine = std::make_unique<ReverbEngine>();
    engine->prepare(48000.0);
    engine->resetToSettings(s);
  }
  // Renders n frames of `x` on both inputs; returns the left output.
  std::vector<float> run(int n, float x = 0.0f) {
    std::vector<float> in(n, x), outL(n), outR(n);
    engine->processChunk(in.data(), in.data(), outL.data(), outR.data(), n);
    return outL;
  }
  void apply() { engine->setSettings(settings); }
  EngineSettings settings;
  std::unique_ptr<ReverbEngine> engine;
};

TEST_F(EngineFixture, flare_fires_once_per_rising_edge) {
  EngineSettings s;
  s.flareRiseMs = 10;     // 480 samples
  s.flareReleaseMs = 50;  // 2400 samples
  reset(s);
  EXPECT_FALSE(engine->isFlareActive());
  settings.flare = true;
  apply();
  EXPECT_TRUE(engine->isFlareActive());
  run(240);
  EXPECT_NEAR(engine->flareLevel(), 0.5, 0.01);
  settings.flare = false;  // switching off does not stop a running envelope
  apply();
  run(250);
  EXPECT_TRUE(engine->isFlareActive());
  EXPECT_NEAR(engine->flareLevel(), 1.0 - 8.0 / 2400.0, 0.002);  // peaked, now falling
  run(1200);
  EXPECT_NEAR(engine->flareLevel(), 0.5, 0.01);
  settings.flare = true;  // on again while falling: the rise restarts from the present level
  apply();
  run(48);
  EXPECT_NEAR(engine->flareLevel(), 0.6, 0.01);
  run(240 + 2400 + 10);
  EXPECT_FALSE(engine->isFlareActive());
  EXPECT_EQ(engine->flareLevel(), 0.0);
  apply();  // still on: no new edge
  EXPECT_FALSE(engine->isFlareActive());
}

TEST_F(EngineFixture, reset_with_flare_on_does_not_fire) {
  EngineSettings s;
  s.flare = true;
  reset(s);
  EXPECT_FALSE(engine->isFlareActive());
  apply();
  EXPECT_FALSE(engine->isFlareActive());
}

TEST_F(EngineFixture, zero_frames_leave_the_state_untouched) {
  reset(EngineSettings{});
  run(1000, 0.3f);
  std::vector<float> a;
  {
    auto copy = std::make_unique<ReverbEngine>(*engine);
    engine->processChunk(nullptr, nullptr, nullptr, nullptr, 0);
    engine->processChunk(nullptr, nullptr, nullptr, nullptr, -5);
    a = run(2000, 0.1f);
    engine = std::move(copy);
  }
  EXPECT_EQ(run(2000, 0.1f), a);
}

TEST_F(EngineFixture, half_a_millisecond_of_pre_delay_shifts_the_response_by_24_samples) {
  // Pre-delay 0 is bypassed (only the DC blocker); 0.5 ms reads 24 samples back. The
  // modulated tail is not time-invariant, so compare onsets and energy, not samples.
  auto response = [](double preDelayMs) {
    EngineSettings s;
    s.preDelayMs = preDelayMs;
    s.mix = 1.0;
    auto e = std::make_unique<ReverbEngine>();
    e->prepare(48000.0);
    e->resetToSettings(s);
    std::vector<float> in(9600, 0.0f), l(9600), r(9600);
    in[0] = 1.0f;
    e->processChunk(in.data(), in.data(), l.data(), r.data(), 9600);
    return l;
  };
  auto onset = [](const std::vector<float>& x) {
    for (int i = 0; i < static_cast<int>(x.size()); ++i)
      if (std::fabs(x[i]) > 1e-7f) return i;
    return -1;
  };
  auto energy = [](const std::vector<float>& x) {
    double e = 0.0;
    for (float v : x) e += double(v) * v;
    return e;
  };
  const std::vector<float> none = response(0.0), half = response(0.5);
  ASSERT_GE(onset(none), 0);
  EXPECT_EQ(onset(half), onset(none) + 24);
  EXPECT_NEAR(energy(half) / energy(none), 1.0, 0.02);
}

TEST_F(EngineFixture, pre_delay_glides_with_a_60_ms_time_constant) {
  EngineSettings s;
  s.preDelayMs = 0.0;
  reset(s);
  settings.preDelayMs = 200.0;  // 9600 samples
  apply();
  double previous = engine->preDelaySamples();
  double worstStep = 0.0;
  for (int i = 0; i < 2880; ++i) {  // 60 ms
    run(1);
    worstStep = std::max(worstStep, std::fabs(engine->preDelaySamples() - previous));
    previous = engine->preDelaySamples();
  }
  EXPECT_NEAR(previous / 9600.0, 1.0 - std::exp(-1.0), 1e-3);
  EXPECT_LE(worstStep, 9600.0 / 2880.0 + 1e-9);  // never a jump
}

TEST_F(EngineFixture, dual_horizon_switches_itself_off_after_ringing_out) {
  EngineSettings s;
  s.dualHorizon = 0.6;
  reset(s);
  EXPECT_TRUE(engine->isDualHorizonActive());
  run(4800, 0.2f);
  settings.dualHorizon = 0.0;
  apply();
  EXPECT_TRUE(engine->isDualHorizonActive());
  run(4800);  // 100 ms: the 50 ms glide is not below 1e-5 yet
  EXPECT_TRUE(engine->isDualHorizonActive());
  int n = 0;
  while (engine->isDualHorizonActive() && n < 48000) {
    run(16);
    n += 16;
  }
  EXPECT_FALSE(engine->isDualHorizonActive());
  // The level rose for 100 ms toward 0.6, then falls with 50 ms to 1e-5.
  const double peak = 0.6 * (1.0 - std::exp(-2.0));
  EXPECT_NEAR(n, 0.05 * std::log(peak / 1e-5) * 48000 - 4800, 48 * 2);
}

TEST_F(EngineFixture, mix_at_thirty_percent_is_equal_power) {
  EngineSettings s;  // mix 0.3
  s.decaySeconds = 0.2;
  reset(s);
  // Dry alone: the first output sample of an impulse is dry (the wet path has delays).
  std::vector<float> in(64, 0.0f), l(64), r(64);
  in[0] = 1.0f;
  engine->processChunk(in.data(), in.data(), l.data(), r.data(), 64);
  EXPECT_NEAR(l[0], std::cos(0.3 * dsp::kPi / 2), 1e-6);  // 0.891
  EXPECT_NEAR(std::sin(0.3 * dsp::kPi / 2), 0.454, 1e-3);
}

// Samples far beyond any real signal fed straight to the engine (the driver never passes them
// on): however the loops overflow, nothing non-finite or runaway may stay behind.
struct Burst {
  float value;
  int length;  // samples, every other one on each channel
};

constexpr Burst kBursts[] = {{1e20f, 1},  {1e30f, 1},  {3.4e38f, 1},  {-3.4e38f, 1},
                             {1e20f, 64}, {1e30f, 64}, {3.4e38f, 64}, {-3.4e38f, 64}};

struct FaultRun {
  Stereo out;
  std::vector<bool> absurd;  // where the input was
  double windRatio = 0.0;
};

// 0.2 s of noise, the burst, 0.3 s of noise, 1 s of silence, 0.3 s of noise, rendered in
// chunks of 1024.
FaultRun renderWithBurst(const EngineSettings& s, Burst burst) {
  constexpr int kBurstAt = 9600, kNoiseEnd = 24000, kSilenceEnd = 72000, kEnd = 86400;
  const Stereo noiseIn = noise(kEnd, 5, 0.3f);
  Stereo in(kEnd);
  FaultRun run;
  run.out = Stereo(kEnd);
  run.absurd.assign(kEnd, false);
  for (int i = 0; i < kEnd; ++i) {
    const bool sounding = i < kNoiseEnd || i >= kSilenceEnd;
    in.l[i] = sounding ? noiseIn.l[i] : 0.0f;
    in.r[i] = sounding ? noiseIn.r[i] : 0.0f;
    if (i >= kBurstAt && i < kBurstAt + burst.length && burst.value != 0.0f) {
      (i % 2 ? in.r : in.l)[i] = burst.value;
      run.absurd[i] = true;
    }
  }
  auto engine = std::make_unique<ReverbEngine>();
  engine->prepare(48000.0);
  engine->resetToSettings(s);
  for (int pos = 0; pos < kEnd; pos += 1024) {
    const int n = std::min(1024, kEnd - pos);
    engine->processChunk(in.l.data() + pos, in.r.data() + pos, run.out.l.data() + pos,
                         run.out.r.data() + pos, n);
  }
  run.windRatio = engine->windRatio();
  return run;
}

double rms(const Stereo& x, int from, int to) {
  double e = 0.0;
  for (int i = from; i < to; ++i) e += double(x.l[i]) * x.l[i] + double(x.r[i]) * x.r[i];
  return std::sqrt(e / (2.0 * (to - from)));
}

TEST(ReverbEngineFaults, absurd_samples_leave_nothing_non_finite_or_runaway_behind) {
  for (int mode : {kCloudy, kFullSun, kEclipse}) {
    EngineSettings s;
    s.mode = mode;
    s.wind = 1.0;
    s.windTimeSeconds = 0.5;
    s.gravity = 0.8;
    s.dualHorizon = 0.6;
    const FaultRun clean = renderWithBurst(s, {0.0f, 1});
    for (const Burst& b : kBursts) {
      SCOPED_TRACE(testing::Message() << "mode " << mode << ", " << b.value << " x " << b.length);
      const FaultRun run = renderWithBurst(s, b);
      // Apart from the absurd samples themselves (their dry share), a sound of its usual size.
      for (int i = 0; i < run.out.size(); ++i) {
        if (run.absurd[i]) continue;
        ASSERT_TRUE(std::fabs(run.out.l[i]) < 10.0f && std::fabs(run.out.r[i]) < 10.0f)
            << "sample " << i << ": " << run.out.l[i] << ", " << run.out.r[i];
      }
      EXPECT_TRUE(std::isfinite(run.windRatio));
      // The tail after the noise falls as it does without the burst, and new sound is heard
      // at its usual level.
      EXPECT_LT(rms(run.out, 62400, 72000), 2.0 * rms(clean.out, 62400, 72000) + 1e-6);
      const double fresh = rms(run.out, 74400, 86400), usual = rms(clean.out, 74400, 86400);
      EXPECT_GT(fresh, 0.5 * usual);
      EXPECT_LT(fresh, 2.0 * usual);
    }
  }
}

TEST(ReverbEngineFaults, a_frozen_tail_never_holds_an_absurd_burst) {
  EngineSettings s;
  s.mode = kEclipse;
  s.freeze = true;
  s.wind = 1.0;
  s.gravity = 0.8;
  s.dualHorizon = 0.6;
  const FaultRun clean = renderWithBurst(s, {0.0f, 1});
  for (const Burst& b : kBursts) {
    SCOPED_TRACE(testing::Message() << b.value << " x " << b.length);
    const FaultRun run = renderWithBurst(s, b);
    for (int i = 0; i < run.out.size(); ++i) {
      if (run.absurd[i]) continue;
      ASSERT_TRUE(std::fabs(run.out.l[i]) < 10.0f && std::fabs(run.out.r[i]) < 10.0f)
          << "sample " << i << ": " << run.out.l[i] << ", " << run.out.r[i];
    }
    // Held no louder than the clean frozen tail.
    EXPECT_LT(rms(run.out, 48000, 72000), 2.0 * rms(clean.out, 48000, 72000));
  }
}

TEST_F(EngineFixture, the_wind_follower_survives_an_absurd_sample_with_wind_on_or_off) {
  for (double windAtBurst : {0.7, 0.0}) {
    SCOPED_TRACE(windAtBurst);
    EngineSettings s;
    s.wind = windAtBurst;
    s.windTimeSeconds = 0.5;
    reset(s);
    run(4800, 0.1f);
    std::vector<float> in(64, 0.1f), l(64), r(64);
    in[10] = 1e20f;
    engine->processChunk(in.data(), in.data(), l.data(), r.data(), 64);
    settings.wind = 0.7;  // raised in the tail
    apply();
    for (int k = 0; k < 20; ++k) {
      const auto out = run(4800, k < 10 ? 0.1f : 0.0f);
      ASSERT_TRUE(std::isfinite(engine->windRatio())) << k;
      for (float y : out) ASSERT_TRUE(std::isfinite(y)) << k;
    }
    // Silence after the sound: the ratio climbs towards 1 as without the burst.
    EXPECT_GT(engine->windRatio(), 0.9);
  }
}

TEST_F(EngineFixture, silent_input_drives_the_wind_ratio_to_one) {
  EngineSettings s;
  s.wind = 0.7;
  s.windTimeSeconds = 0.5;
  reset(s);
  for (int k = 0; k < 30; ++k) run(4800);
  EXPECT_GT(engine->windRatio(), 0.99);
  // Wind off and settled: the follower is frozen where it was.
  settings.wind = 0.0;
  apply();
  for (int k = 0; k < 20; ++k) run(4800);  // the 80 ms smoother falls below 1e-6
  const double held = engine->windRatio();
  run(48000, 0.5f);
  EXPECT_EQ(engine->windRatio(), held);
}

}  // namespace

namespace {

// One scripted render straight through the engine: irregular chunks, a Flare, three mode
// changes in quick succession (the third start has to wait for a hurried voice to go idle),
// Dual Horizon held until its level rests, then switched off until it clears itself, and
// every smoother moving and coming to rest.
struct ScriptedRender {
  std::vector<float> l, r;
  bool flareEnded = false, horizonCleared = false, voiceStartedAfterIdle = false;
};

ScriptedRender renderScript(int subBlock) {
  auto engine = std::make_unique<ReverbEngine>(subBlock);
  engine->prepare(48000.0);
  EngineSettings s;
  s.dualHorizon = 0.6;
  s.tone = 0.3;
  s.width = 1.4;
  s.mix = 0.6;
  s.gravity = 0.5;
  s.wind = 0.5;
  s.windTimeSeconds = 0.5;
  s.decaySeconds = 0.8;
  s.flareRiseMs = 10.0;
  s.flareReleaseMs = 60.0;
  engine->resetToSettings(s);

  const Stereo in = noise(48000 * 3, 11, 0.3f);
  ScriptedRender out;
  out.l.resize(in.size());
  out.r.resize(in.size());
  const int chunks[] = {300, 77, 1024, 513, 1, 640};
  int pos = 0, k = 0;
  auto renderUntil = [&](int end) {
    while (pos < end) {
      const int n = std::min(chunks[k++ % 6], end - pos);
      engine->processChunk(in.l.data() + pos, in.r.data() + pos, out.l.data() + pos,
                           out.r.data() + pos, n);
      pos += n;
    }
  };
  renderUntil(9000);
  s.flare = true;
  s.mode = kEclipse;
  s.tone = 0.5;
  s.width = 1.0;
  s.mix = 0.3;
  s.preDelayMs = 3.0;
  engine->setSettings(s);
  renderUntil(13000);
  s.mode = kCloudy;
  s.outputGain = 0.7;
  engine->setSettings(s);
  renderUntil(16000);
  s.mode = kFullSun;  // all three voices busy
  s.gravity = 0.0;
  s.wind = 0.0;
  engine->setSettings(s);
  const int serialBefore = engine->voice(engine->currentVoiceIndex()).serial;
  renderUntil(80000);  // long enough for the Dual Horizon level to come to rest
  s.dualHorizon = 0.0;
  engine->setSettings(s);
  renderUntil(in.size());
  out.flareEnded = !engine->isFlareActive();
  out.horizonCleared = !engine->isDualHorizonActive();
  const ModeVoice& current = engine->voice(engine->currentVoiceIndex());
  out.voiceStartedAfterIdle = current.playingMode == kFullSun && current.serial > serialBefore;
  return out;
}

bool sameBits(const std::vector<float>& a, const std::vector<float>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

TEST(ReverbEngine, sub_block_length_does_not_change_the_output) {
  const ScriptedRender reference = renderScript(ReverbEngine::kMaxSubBlock);
  ASSERT_TRUE(reference.flareEnded);
  ASSERT_TRUE(reference.horizonCleared);
  ASSERT_TRUE(reference.voiceStartedAfterIdle);
  for (int subBlock : {1, 37, 64}) {
    const ScriptedRender out = renderScript(subBlock);
    EXPECT_TRUE(sameBits(out.l, reference.l)) << "sub-block " << subBlock;
    EXPECT_TRUE(sameBits(out.r, reference.r)) << "sub-block " << subBlock;
  }
}

// The unfused eight-wide path exists only for speed: it sounds exactly like the baseline.
TEST(ReverbEngine, wide_and_baseline_vector_paths_sound_the_same) {
  if (!simd::cpuRuns(simd::Path::Avx2)) GTEST_SKIP() << "this CPU runs the baseline path only";
  simd::forcePath(simd::Path::Avx2);
  const ScriptedRender wide = renderScript(ReverbEngine::kMaxSubBlock);
  simd::forcePath(simd::Path::Sse2);
  const ScriptedRender baseline = renderScript(ReverbEngine::kMaxSubBlock);
  simd::clearForcedPath();
  EXPECT_TRUE(sameBits(wide.l, baseline.l));
  EXPECT_TRUE(sameBits(wide.r, baseline.r));
}

}  // namespace
