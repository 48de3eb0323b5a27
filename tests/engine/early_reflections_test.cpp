#include "engine/EarlyReflections.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/DspCommon.h"
#include "engine/SimdTypes.h"

namespace {

constexpr double kRate = 48000.0;

// The size scale the voice derives from Size 0..1.
double sizeScale(double size) { return (size * size * 0.5 + size * 0.5) * 1.7 + 0.3; }

EarlyReflections prepared(double rate = kRate) {
  EarlyReflections er;
  er.prepare(rate);
  return er;
}

std::vector<float> whiteNoise(int n, uint32_t seed) {
  std::vector<float> x(static_cast<size_t>(n));
  for (float& v : x) {
    seed = dsp::lcgNext(seed);
    v = static_cast<float>(dsp::lcgUnit(seed) * 2.0 - 1.0);
  }
  return x;
}

// The flags are kept per group of taps and per channel; one group still gliding makes the whole
// result false.
bool allSettled(const EarlyReflections& er) {
  for (int g = 0; g < EarlyReflections::kGroups; ++g)
    if (!er.settledL[g] || !er.settledR[g]) return false;
  return true;
}

// Renders an impulse on both channels followed by silence.
void impulseResponse(EarlyReflections& er, int n, std::vector<float>& l, std::vector<float>& r) {
  l.assign(static_cast<size_t>(n), 0.0f);
  r.assign(static_cast<size_t>(n), 0.0f);
  for (int i = 0; i < n; ++i) er.process(i == 0 ? 1.0f : 0.0f, i == 0 ? 1.0f : 0.0f, l[i], r[i]);
}

}  // namespace

TEST(EarlyReflections, tap_tables_match_the_published_times_and_signs) {
  const double msL[16] = {5.036,  7.479,  11.113, 12.920, 16.699, 21.705, 25.781, 32.465,
                          35.988, 41.613, 44.131, 48.449, 56.246, 61.008, 66.117, 69.608};
  const double msR[16] = {6.365,  7.884,  11.979, 13.643, 17.708, 23.268, 26.174, 33.117,
                          36.381, 40.206, 43.821, 51.036, 57.462, 60.240, 67.499, 72.264};
  const char* signsL = "+----+--++-++-++";
  const char* signsR = "+-++++---+++-++-";
  const EarlyReflections er = prepared();
  for (int i = 0; i < 16; ++i) {
    EXPECT_NEAR(er.tapMsL[i], msL[i], 0.0005) << "left tap " << i;
    EXPECT_NEAR(er.tapMsR[i], msR[i], 0.0005) << "right tap " << i;
    EXPECT_EQ(er.signL[i], signsL[i] == '+' ? 1.0f : -1.0f) << "left tap " << i;
    EXPECT_EQ(er.signR[i], signsR[i] == '+' ? 1.0f : -1.0f) << "right tap " << i;
  }
}

TEST(EarlyReflections, ring_holds_the_longest_tap_at_the_largest_size) {
  const EarlyReflections er = prepared();
  // At 48 kHz and the largest scale, 2.6, the longest tap is 72.264 ms x 2.6^0.85 x 48, about 7814
  // samples. The arrays have four slots more than the ring: the mirror slots for reads that
  // straddle its end.
  EXPECT_EQ(er.ringSize, 16384);
  EXPECT_EQ(er.mask, 16383);
  EXPECT_EQ(er.ringL.size(), 16388u);
  EXPECT_EQ(er.ringR.size(), 16388u);
}

TEST(EarlyReflections, size_scales_tap_times_with_the_0_85_exponent) {
  struct Case {
    double scale;
    double rate;
  };
  const Case cases[] = {{sizeScale(0.5), 48000.0}, {sizeScale(0.0), 48000.0},
                        {sizeScale(1.0), 48000.0}, {sizeScale(0.5), 44100.0},
                        {sizeScale(0.25), 96000.0}, {5.0, 48000.0} /* clamps to 2.6 */};
  for (const Case& c : cases) {
    EarlyReflections er = prepared(c.rate);
    er.setTimeScale(c.scale);
    // Turns base milliseconds into samples, scale included. For scale 0.9375 at 48 kHz it is about
    // 45.44, so the left tap at 5.036 ms gives 228.8 and rounds to 229. Adding 0.5 before the
    // floor does the rounding, and 4 is the smallest delay.
    const double a = std::pow(std::min(c.scale, 2.6), 0.85) * 0.001 * c.rate;
    for (int i = 0; i < 16; ++i) {
      EXPECT_EQ(er.targetL[i], std::max(4.0, std::floor(a * er.tapMsL[i] + 0.5)))
          << "scale " << c.scale << " rate " << c.rate << " tap " << i;
      EXPECT_EQ(er.targetR[i], std::max(4.0, std::floor(a * er.tapMsR[i] + 0.5)))
          << "scale " << c.scale << " rate " << c.rate << " tap " << i;
    }
  }
}

TEST(EarlyReflections, size_half_puts_the_first_left_tap_at_229_samples) {
  EXPECT_DOUBLE_EQ(sizeScale(0.5), 0.9375);
  EarlyReflections er = prepared();
  er.setTimeScale(sizeScale(0.5));
  EXPECT_EQ(er.targetL[0], 229.0);
  er.snapTaps();
  // posL holds the delay with 16 fraction bits, so a settled tap has only zeros below bit 16.
  EXPECT_EQ(er.posL[0], 229 << 16);
}

TEST(EarlyReflections, smallest_size_never_reads_closer_than_four_samples) {
  for (double rate : {48000.0, 8000.0, 1000.0}) {
    EarlyReflections er = prepared(rate);
    er.setTimeScale(sizeScale(0.0));
    er.snapTaps();
    for (int i = 0; i < 16; ++i) {
      EXPECT_GE(er.targetL[i], 4.0) << rate;
      EXPECT_GE(er.targetR[i], 4.0) << rate;
      EXPECT_GE(er.posL[i] >> 16, 4) << rate;
    }
    if (rate == 1000.0) {
      EXPECT_EQ(er.targetL[0], 4.0);  // 0.359 x 5.036 ms is under 2 samples
    }
  }
}

TEST(EarlyReflections, first_scale_after_prepare_snaps_and_later_ones_glide) {
  EarlyReflections er = prepared();
  EXPECT_TRUE(er.timesInitialised);  // prepare() installs scale 1 and snaps
  const double before = er.currentL[5];
  er.setTimeScale(2.0);
  EXPECT_EQ(er.currentL[5], before);
  EXPECT_GT(er.targetL[5], before);
  float l, r;
  er.process(0.0f, 0.0f, l, r);  // the first sample runs a glide update
  EXPECT_FALSE(er.settledL[1]);
}

TEST(EarlyReflections, impulse_lands_on_every_tap_with_its_gain) {
  EarlyReflections er = prepared();
  er.setDecay(28.0);
  std::vector<float> l, r;
  impulseResponse(er, 4000, l, r);
  std::vector<float> expectL(4000, 0.0f), expectR(4000, 0.0f);
  ASSERT_LT(er.targetR[15], 4000);
  for (int i = 0; i < 16; ++i) {
    expectL[static_cast<size_t>(er.targetL[i])] += er.gainL[i];
    expectR[static_cast<size_t>(er.targetR[i])] += er.gainR[i];
  }
  for (int n = 0; n < 4000; ++n) {
    ASSERT_EQ(l[n], expectL[n]) << "left sample " << n;
    ASSERT_EQ(r[n], expectR[n]) << "right sample " << n;
  }
  EXPECT_EQ(l[static_cast<size_t>(er.targetL[0])], er.gainL[0]);
  EXPECT_EQ(er.targetL[0], std::floor(48.0 * 5.036 + 0.5));  // tap times in milliseconds
}

TEST(EarlyReflections, tap_energy_is_one_for_any_decay_constant) {
  struct Case {
    double ms;
    double expectDecay;
  };
  const Case cases[] = {{28.0, 28.0}, {55.0, 55.0}, {35.0, 35.0}, {1.0, 5.0}, {1000.0, 400.0}};
  for (const Case& c : cases) {
    EarlyReflections er = prepared();
    // The decay works on the base times: with 28 ms the last left tap falls to exp(-(69.608 -
    // 5.036) / 28), about 0.1 of the first. The gains of each channel are scaled to unit energy as
    // well, which leaves that ratio alone.
    er.setDecay(c.ms);
    EXPECT_EQ(er.decayMs, c.expectDecay);
    double eL = 0.0, eR = 0.0;
    for (int i = 0; i < 16; ++i) {
      eL += double(er.gainL[i]) * er.gainL[i];
      eR += double(er.gainR[i]) * er.gainR[i];
      EXPECT_EQ(std::signbit(er.gainL[i]), er.signL[i] < 0.0f);
      // Exponential decay over the base (unscaled) tap times.
      EXPECT_NEAR(std::fabs(er.gainL[i] / er.gainL[0]),
                  std::exp(-(er.tapMsL[i] - er.tapMsL[0]) / c.expectDecay), 1e-5);
    }
    EXPECT_NEAR(eL, 1.0, 1e-6) << c.ms;
    EXPECT_NEAR(eR, 1.0, 1e-6) << c.ms;
  }
}

TEST(EarlyReflections, decay_constant_moves_energy_between_early_and_late_taps) {
  EarlyReflections cloudy = prepared(), fullSun = prepared();
  cloudy.setDecay(28.0);
  fullSun.setDecay(55.0);
  // Both sets have unit energy, so a faster decay has to make up for weaker late taps with
  // stronger early ones.
  EXPECT_GT(std::fabs(cloudy.gainL[0]), std::fabs(fullSun.gainL[0]));
  EXPECT_LT(std::fabs(cloudy.gainL[15]), std::fabs(fullSun.gainL[15]));
}

TEST(EarlyReflections, size_jump_glides_slowly_then_settles_to_integer_reads) {
  EarlyReflections er = prepared();
  er.setTimeScale(sizeScale(0.5));
  er.snapTaps();
  er.setTimeScale(sizeScale(0.7));

  const auto noise = whiteNoise(16, 7);
  int32_t lastPos[16];
  double lastCurrent[16];
  for (int i = 0; i < 16; ++i) {
    lastPos[i] = er.posL[i];
    lastCurrent[i] = er.currentL[i];
  }
  bool sawGlide = false;
  int n = 0;
  float l, r;
  // n > 0 lets one sample through first, as the flags can still stand from snapTaps until a glide
  // update has run. The last left tap moves by about 1044 samples at no more than 0.02 per sample,
  // so the glide takes over a second; 10 s is the limit against an endless loop.
  for (; n < 10 * 48000 && !(n > 0 && allSettled(er)); ++n) {
    er.process(noise[n % 16], noise[(n + 5) % 16], l, r);
    ASSERT_TRUE(std::isfinite(l) && std::isfinite(r));
    if ((n + 1) % 16 == 0) {
      for (int i = 0; i < 16; ++i) {
        // At most 0.32 samples per 16 (2 % pitch); the fixed-point track may carry the
        // truncation rest of its last step.
        ASSERT_LE(std::fabs(er.currentL[i] - lastCurrent[i]), 0.32 + 1e-12) << "tap " << i;
        // 0.32 samples are 20971 units of posL; the 16 units on top allow for one unit per sample.
        ASSERT_LE(std::abs(er.posL[i] - lastPos[i]), int(0.32 * 65536) + 16) << "tap " << i;
        sawGlide = sawGlide || er.posL[i] != lastPos[i];
        lastPos[i] = er.posL[i];
        lastCurrent[i] = er.currentL[i];
      }
    }
  }
  EXPECT_TRUE(sawGlide);
  ASSERT_TRUE(allSettled(er)) << "still gliding after " << n << " samples";
  for (int i = 0; i < 16; ++i) {
    // The glide has to end on the target exactly. A leftover fraction would keep the tap
    // interpolating, and the comparison with whole-sample delays below would fail.
    EXPECT_EQ(er.currentL[i], er.targetL[i]);
    EXPECT_EQ(er.posL[i], static_cast<int32_t>(er.targetL[i]) << 16);
    EXPECT_EQ(er.posR[i], static_cast<int32_t>(er.targetR[i]) << 16);
    EXPECT_EQ(er.stepL[i], 0);
  }

  // Settled: the output is an exact integer-delay read at the new tap times.
  for (int k = 0; k < er.ringSize; ++k) er.process(0.0f, 0.0f, l, r);
  std::vector<float> outL, outR;
  const int length = 6000;
  ASSERT_LT(er.targetL[15], length);
  impulseResponse(er, length, outL, outR);
  std::vector<float> expectL(length, 0.0f);
  for (int i = 0; i < 16; ++i) expectL[static_cast<size_t>(er.targetL[i])] += er.gainL[i];
  for (int k = 0; k < length; ++k) ASSERT_EQ(outL[k], expectL[k]) << "sample " << k;
}

TEST(EarlyReflections, gliding_reads_keep_a_constant_input_constant_across_the_ring_wrap) {
  // Lagrange weights sum to one, so a DC input must come out as the sum of the gains even
  // while reads straddle the end of the ring (the mirror slots).
  EarlyReflections er = prepared();
  float sumL = 0.0f, sumR = 0.0f;
  for (int i = 0; i < 16; ++i) {
    sumL += er.gainL[i];
    sumR += er.gainR[i];
  }
  float l, r;
  // Fills more of the ring than scale 2.6 reads back, about 7814 samples, so no tap meets the
  // silence from before the start.
  for (int n = 0; n < 8000; ++n) er.process(1.0f, -1.0f, l, r);
  er.setTimeScale(2.6);
  int gliding = 0;
  // The last left tap has about 4186 samples to travel at no more than 0.02 per sample, at least
  // 209,000 samples, so it is still gliding when these 49152 end.
  for (int n = 0; n < 3 * er.ringSize; ++n) {
    er.process(1.0f, -1.0f, l, r);
    ASSERT_NEAR(l, sumL, 1e-5) << n;
    ASSERT_NEAR(r, -sumR, 1e-5) << n;
    if (!er.settledL[3]) ++gliding;
  }
  EXPECT_GT(gliding, 2 * er.ringSize);  // the long taps really were gliding the whole time
}

TEST(EarlyReflections, gliding_tap_interpolates_between_neighbouring_samples) {
  // A ramp input read at a fractional delay gives the ramp's value there exactly (cubic
  // interpolation reproduces straight lines).
  EarlyReflections er = prepared();
  er.setDecay(400.0);
  // From scale 1 to 1.5 the last left tap has about 1375 samples to go, which takes far longer
  // than the 9000 samples rendered, so the late taps are still gliding at the end.
  er.setTimeScale(1.5);
  float l, r;
  for (int n = 0; n < 9000; ++n) {
    const float x = static_cast<float>(n) * 0.001f;
    er.process(x, x, l, r);
    if (n < 6000) continue;  // until the longest tap reads the ramp
    double expect = 0.0;
    for (int i = 0; i < 16; ++i)
      expect += er.gainL[i] * (x - (er.posL[i] / 65536.0) * 0.001);
    ASSERT_NEAR(l, expect, 2e-4) << n;
  }
}

TEST(EarlyReflections, clear_then_same_input_gives_identical_output) {
  EarlyReflections er = prepared();
  const auto noise = whiteNoise(6000, 99);
  auto render = [&](std::vector<float>& out) {
    out.clear();
    float l, r;
    for (int n = 0; n < 6000; ++n) {
      if (n == 1000) er.setTimeScale(1.8);
      er.process(noise[n], -noise[n], l, r);
      out.push_back(l);
      out.push_back(r);
    }
  };
  std::vector<float> first, second;
  render(first);
  float l, r;
  er.setTimeScale(0.5);
  for (int n = 0; n < 21; ++n) er.process(0.3f, 0.3f, l, r);  // glide clock mid-block
  // After 6000 + 21 samples the glide clock stands 5 samples into a block of 16. clear has to
  // restart it, or the second render would update its glides at other samples than the first.
  // Going back to scale 1 with a snap then restores the delays that prepare left.
  er.clear();
  er.setTimeScale(1.0);
  er.snapTaps();
  render(second);
  EXPECT_EQ(first, second);
}

TEST(EarlyReflections, clear_silences_the_rings_and_snaps_the_taps) {
  EarlyReflections er = prepared();
  float l, r;
  for (int n = 0; n < 3000; ++n) er.process(1.0f, 1.0f, l, r);
  er.setTimeScale(2.0);
  er.process(1.0f, 1.0f, l, r);
  er.clear();
  EXPECT_TRUE(allSettled(er));
  EXPECT_EQ(er.currentL[7], er.targetL[7]);
  // At scale 2 even the first tap reads back over 400 samples, so these 100 outputs come from
  // slots filled before clear; had they kept their ones, the taps would sound here.
  for (int n = 0; n < 100; ++n) {
    er.process(0.0f, 0.0f, l, r);
    ASSERT_EQ(l, 0.0f);
    ASSERT_EQ(r, 0.0f);
  }
}

TEST(EarlyReflections, unusable_rates_fall_back_and_unprepared_use_is_silent) {
  EarlyReflections idle;
  // Starting from 1 shows that process writes zeros rather than leaving the outputs untouched.
  float l = 1.0f, r = 1.0f;
  idle.setTimeScale(1.0);
  idle.process(1.0f, 1.0f, l, r);
  EXPECT_EQ(l, 0.0f);
  EXPECT_EQ(r, 0.0f);

  for (double rate : {0.0, -44100.0, std::nan(""), double(INFINITY)}) {
    EarlyReflections er = prepared(rate);
    EXPECT_EQ(er.sampleRate, 48000.0) << rate;
    EXPECT_EQ(er.ringSize, 16384) << rate;
  }
}

TEST(EarlyReflections, non_numbers_leave_the_last_settings_in_place) {
  EarlyReflections er = prepared();
  er.setDecay(55.0);
  const float g = er.gainL[3];
  const double t = er.targetL[3];
  er.setDecay(std::nan(""));
  er.setTimeScale(std::nan(""));
  EXPECT_EQ(er.gainL[3], g);
  EXPECT_EQ(er.targetL[3], t);
}

TEST(EarlyReflections, high_rates_keep_fixed_point_delays_in_range) {
  for (double rate : {192000.0, 384000.0, 768000.0}) {
    EarlyReflections er = prepared(rate);
    er.setTimeScale(2.6);
    er.snapTaps();
    for (int i = 0; i < 16; ++i) {
      // posR is a 32-bit number with 16 fraction bits, so a delay of 32768 samples would already
      // turn it negative. Uncapped, 768 kHz would ask for about 125,000 samples; kMaxDelaySamples
      // holds that back.
      ASSERT_GT(er.posR[i], 0) << rate;
      ASSERT_LE(er.targetR[i], EarlyReflections::kMaxDelaySamples) << rate;
      ASSERT_LT(er.targetR[i] + 3, er.ringSize) << rate;
    }
    std::vector<float> l, r;
    impulseResponse(er, 200, l, r);  // reads stay in the ring
    EXPECT_TRUE(std::isfinite(l[199]) && std::isfinite(r[199]));
  }
  // 192 kHz still fits every tap at its true time.
  EarlyReflections er = prepared(192000.0);
  er.setTimeScale(2.6);
  // 192 is the number of samples per millisecond. The last right tap lands near 31257, just inside
  // the 32768 that the fixed-point position can hold.
  const double a = std::pow(2.6, 0.85) * 192.0;
  EXPECT_EQ(er.targetR[15], std::floor(a * er.tapMsR[15] + 0.5));
}

TEST(EarlyReflections, block_processing_matches_sample_by_sample_exactly) {
  // Odd chunk sizes, Size jumps that glide (also while other taps have settled), long settled
  // stretches and in-place buffers, at a low rate where the ring has little spare room too.
  // Both unfused instruction sets where the machine has the wider one (a fused path rounds
  // its products into the sums once, so it agrees with the per-sample sums only closely).
  struct Case {
    double rate;
    simd::Path path;
  };
  for (const Case c : {Case{48000.0, simd::Path::Avx2}, Case{48000.0, simd::Path::Sse2},
                       Case{1000.0, simd::Path::Avx2}, Case{1000.0, simd::Path::Sse2}}) {
    const double rate = c.rate;
    EarlyReflections bySample = prepared(rate), byBlock = prepared(rate);
    if (!simd::cpuRuns(c.path)) continue;
    byBlock.path = c.path;
    const auto noise = whiteNoise(200000, 4);
    const int sizes[] = {1, 1024, 7, 300, 4096, 33, 999, 64, 2, 5000, 15, 17};
    const double scales[] = {1.0, 2.6, 2.6, 2.6, 0.3, 0.3, 1.2, 1.2, 1.2, 0.1, 0.1, 2.0};
    size_t at = 0;
    for (int round = 0; at + 5000 < noise.size(); ++round) {
      const int n = sizes[round % 12];
      for (EarlyReflections* er : {&bySample, &byBlock}) er->setTimeScale(scales[round % 12]);
      std::vector<float> l(noise.begin() + at, noise.begin() + at + n);
      std::vector<float> r(l.rbegin(), l.rend());
      std::vector<float> expectL(n), expectR(n);
      for (int k = 0; k < n; ++k) bySample.process(l[k], r[k], expectL[k], expectR[k]);
      byBlock.processBlock(l.data(), r.data(), l.data(), r.data(), n);
      ASSERT_EQ(l, expectL) << "rate " << rate << " round " << round;
      ASSERT_EQ(r, expectR) << "rate " << rate << " round " << round;
      ASSERT_EQ(byBlock.blockCounter, bySample.blockCounter) << "round " << round;
      ASSERT_EQ(byBlock.glidesIdle, bySample.glidesIdle) << "round " << round;
      at += static_cast<size_t>(n);
    }
    float l1, r1, l2, r2;
    for (int k = 0; k < 3000; ++k) {
      bySample.process(noise[k], noise[k], l1, r1);
      byBlock.process(noise[k], noise[k], l2, r2);
      ASSERT_EQ(l1, l2) << k;
    }
  }
}

// A block whose every read falls on zeros is not read at all: silence after sound (a voice
// fading out), zeros of both signs, a Size glide in the silence, sound again. Block and
// per-sample processing agree bit for bit through all of it, on the baseline and the wide
// paths (the skipped reads give +0, as summed reads of zeros do).
TEST(EarlyReflections, silent_stretches_render_as_if_their_zeros_were_read) {
  struct Span {
    int frames;
    float level;  // 0: silence; negative: zeros of negative sign
    double scale;
  };
  const Span script[] = {{3000, 1.0f, 1.0},  {20000, 0.0f, 1.0}, {700, -1.0f, 1.0},
                         {5000, 0.0f, 1.0},  {300, 0.5f, 1.0},   {15000, 0.0f, 2.6},
                         {20000, -1.0f, 2.6}, {2000, 1.0f, 2.6}};
  const int chunks[] = {512, 700, 33, 4096};
  for (simd::Path path : {simd::Path::Sse2, simd::Path::Avx2}) {
    if (!simd::cpuRuns(path)) continue;
    EarlyReflections bySample = prepared(), byBlock = prepared();
    byBlock.path = path;
    const auto noise = whiteNoise(2000, 8);
    int chunk = 0;
    for (const Span& span : script) {
      for (EarlyReflections* er : {&bySample, &byBlock}) er->setTimeScale(span.scale);
      std::vector<float> l(static_cast<size_t>(span.frames));
      for (int k = 0; k < span.frames; ++k)
        l[k] = span.level > 0.0f ? span.level * noise[k % noise.size()] : (span.level < 0.0f ? -0.0f : 0.0f);
      std::vector<float> r = l, expectL(l.size()), expectR(l.size());
      for (int k = 0; k < span.frames; ++k) bySample.process(l[k], r[k], expectL[k], expectR[k]);
      for (int pos = 0; pos < span.frames;) {
        const int n = std::min(chunks[chunk++ % 4], span.frames - pos);
        byBlock.processBlock(l.data() + pos, r.data() + pos, l.data() + pos, r.data() + pos, n);
        pos += n;
      }
      ASSERT_EQ(std::memcmp(l.data(), expectL.data(), l.size() * sizeof(float)), 0)
          << simd::pathName(path) << ", span of " << span.frames;
      ASSERT_EQ(std::memcmp(r.data(), expectR.data(), r.size() * sizeof(float)), 0)
          << simd::pathName(path) << ", span of " << span.frames;
    }
    // One frame at a time after an impulse, every tap settled: the reads of the longest tap
    // reach it on the last frame before the silence would be long enough.
    bySample.snapTaps();
    byBlock.snapTaps();
    for (int k = 0; k < 12000; ++k) {
      float x = k == 0 ? 1.0f : 0.0f, y = x, wantL, wantR;
      bySample.process(x, y, wantL, wantR);
      byBlock.processBlock(&x, &y, &x, &y, 1);
      ASSERT_TRUE(x == wantL && y == wantR) << simd::pathName(path) << ", frame " << k;
    }
  }
}
