/*
 * Checks BloomCloud, a stereo cloud of delay taps whose gains depend on one Bloom value. Build
 * lays out the taps, setBloom only stores a target, and the target takes effect through startAt,
 * which jumps to it, or startRamp, which moves the gains there over one chunk. Process and
 * processBlock then write the input to a ring and sum the taps read from it, or pass the input
 * through while the cloud is inactive. The tests compare this with hand-made references, with a
 * second run after reset, and between sample, block and split-block rendering.
 */
#include "engine/BloomCloud.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/DspCommon.h"
#include "engine/PathsHere.h"

namespace {

constexpr double kRate = 48000.0;
constexpr int kTaps = BloomCloud::kTaps;

// Building alone does not start the cloud: it passes its input through until startAt or startRamp
// puts a Bloom into force.
BloomCloud built(double rate = kRate) {
  BloomCloud c;
  c.build(rate);
  return c;
}

// A cloud running at the given Bloom, as a voice start leaves it.
BloomCloud startedAt(double bloom) {
  BloomCloud c = built();
  c.setBloom(bloom);
  c.startAt();
  return c;
}

double energy(const float* g) {
  double e = 0.0;
  for (int i = 0; i < kTaps; ++i) e += double(g[i]) * g[i];
  return e;
}

std::vector<float> whiteNoise(int n, uint32_t seed) {
  std::vector<float> x(static_cast<size_t>(n));
  for (float& v : x) {
    seed = dsp::lcgNext(seed);
    v = static_cast<float>(dsp::lcgUnit(seed) * 2.0 - 1.0);
  }
  return x;
}

}  // namespace

TEST(BloomCloud, taps_sit_one_per_slot_from_the_seeded_generators) {
  const BloomCloud c = built();
  // Tap times stay below 0.4 s, or 19200 samples at 48 kHz, and 32768 is the next power of two,
  // which lets a mask wrap the index.
  EXPECT_EQ(c.mask + 1, 32768);
  EXPECT_EQ(c.mask, 32767);
  EXPECT_EQ(c.tapDelayL[0], 0);
  EXPECT_EQ(c.tapSignL[0], 1.0f);
  EXPECT_EQ(c.tapDelayR[0], 0);
  // First taps and last tap of each channel from the seeds.
  struct Row {
    int tap;
    double secondsL;
    int delayL;
    float signL;
    double secondsR;
    int delayR;
    float signR;
  };
  const Row rows[] = {{1, 0.002492, 119, 1, 0.004469, 214, -1},
                      {2, 0.006917, 332, -1, 0.008350, 400, 1},
                      {3, 0.016724, 802, 1, 0.014394, 690, -1},
                      {4, 0.019877, 954, 1, 0.023601, 1132, -1},
                      {64, 0.397781, 19093, 1, 0.398101, 19108, 1}};
  for (const Row& row : rows) {
    EXPECT_NEAR(c.tapSecondsL[row.tap], row.secondsL, 1e-6) << row.tap;
    EXPECT_EQ(c.tapDelayL[row.tap], row.delayL) << row.tap;
    EXPECT_EQ(c.tapSignL[row.tap], row.signL) << row.tap;
    EXPECT_NEAR(c.tapSecondsR[row.tap], row.secondsR, 1e-6) << row.tap;
    EXPECT_EQ(c.tapDelayR[row.tap], row.delayR) << row.tap;
    EXPECT_EQ(c.tapSignR[row.tap], row.signR) << row.tap;
  }
  // Tap i stays within the middle 90% of slot i, each slot being 6.25 ms. Neighbours are therefore
  // at least 0.1 slot, or 30 samples at 48 kHz, apart, so the delays rise strictly. Delays are
  // truncated, not rounded: 0.002492 s is 119.6 samples and gives 119.
  for (int i = 1; i < kTaps; ++i) {
    const double slot = 0.4 / 64.0;
    EXPECT_GE(c.tapSecondsL[i], (i - 0.95) * slot) << i;
    EXPECT_LE(c.tapSecondsL[i], (i - 0.05) * slot) << i;
    EXPECT_EQ(c.tapDelayL[i], static_cast<int>(c.tapSecondsL[i] * kRate)) << i;
    EXPECT_GT(c.tapDelayL[i], c.tapDelayL[i - 1]) << i;
    EXPECT_GT(c.tapDelayR[i], c.tapDelayR[i - 1]) << i;
  }
}

TEST(BloomCloud, built_cloud_is_a_wire_until_started) {
  BloomCloud c = built();
  EXPECT_FALSE(c.active);
  // The target already holds a default Bloom, yet it must stay unheard as long as nothing has
  // started the cloud.
  EXPECT_EQ(c.bloomTarget, 0.4);
  const auto noise = whiteNoise(500, 3);
  for (float x : noise) {
    float l, r;
    c.process(x, -x, l, r);
    ASSERT_EQ(l, x);
    ASSERT_EQ(r, -x);
  }
}

TEST(BloomCloud, gains_are_normalised_and_windowed_by_bloom) {
  struct Case {
    double bloom;
    float direct;  // expected direct-tap gain, or a negative value for "some nonzero gain"
  };
  const Case cases[] = {{1.0, 0.0f}, {0.25, -1.0f}, {0.5, -1.0f}, {0.1, -1.0f}, {0.002, -1.0f}};
  const BloomCloud c = built();
  for (const Case& k : cases) {
    float gL[kTaps], gR[kTaps];
    c.computeGains(k.bloom, gL, gR);
    EXPECT_NEAR(energy(gL), 1.0, 1e-6) << k.bloom;
    EXPECT_NEAR(energy(gR), 1.0, 1e-6) << k.bloom;
    if (k.direct >= 0.0f) {
      EXPECT_EQ(gL[0], k.direct);
      EXPECT_EQ(gR[0], k.direct);
    } else {
      EXPECT_GT(gL[0], 0.0f) << k.bloom;
    }
    // Only taps earlier than this may sound. Bloom 0.25 gives 0.1 s, which is 16 slots of 6.25 ms;
    // Bloom 0.002 gives 0.8 ms, before the first tap on either side, so the direct tap alone
    // carries the energy.
    const double window = 0.4 * k.bloom;
    int inside = 0;
    for (int i = 1; i < kTaps; ++i) {
      if (c.tapSecondsL[i] < window) {
        ++inside;
        EXPECT_NE(gL[i], 0.0f) << k.bloom << " tap " << i;
        EXPECT_EQ(std::signbit(gL[i]), c.tapSignL[i] < 0.0f) << k.bloom << " tap " << i;
      } else {
        EXPECT_EQ(gL[i], 0.0f) << k.bloom << " tap " << i;
      }
      if (c.tapSecondsR[i] >= window) {
        EXPECT_EQ(gR[i], 0.0f) << k.bloom << " tap " << i;
      }
    }
    if (k.bloom == 0.25) {
      EXPECT_NEAR(inside, 16, 1);  // the taps under 0.1 s
    }
  }
}

TEST(BloomCloud, full_bloom_swells_towards_the_window_peak) {
  const BloomCloud c = built();
  float gL[kTaps], gR[kTaps];
  c.computeGains(1.0, gL, gR);
  int loudest = 1;
  for (int i = 1; i < kTaps; ++i)
    if (std::fabs(gL[i]) > std::fabs(gL[loudest])) loudest = i;
  // sin^2(pi r^1.4) peaks where r^1.4 = 0.5: 0.244 s; the jitter moves taps up to a slot.
  EXPECT_NEAR(c.tapSecondsL[loudest], 0.4 * std::pow(0.5, 1 / 1.4), 0.4 / 64.0);
}

TEST(BloomCloud, below_the_threshold_only_the_direct_tap_is_left) {
  const BloomCloud c = built();
  // The threshold is 0.002, which itself still counts as a running cloud elsewhere in these tests.
  // NaN and negative values must end on the wire side.
  for (double bloom : {0.0, 0.001, 0.0019, -1.0, std::nan("")}) {
    float gL[kTaps], gR[kTaps];
    c.computeGains(bloom, gL, gR);
    EXPECT_EQ(gL[0], 1.0f);
    EXPECT_EQ(gR[0], 1.0f);
    for (int i = 1; i < kTaps; ++i) ASSERT_EQ(gL[i], 0.0f);
  }
}

TEST(BloomCloud, full_bloom_response_has_no_direct_sound_and_ends_before_0_4_s) {
  BloomCloud c = startedAt(1.0);
  ASSERT_TRUE(c.active);
  const int n = static_cast<int>(0.5 * kRate);
  double eL = 0.0, eR = 0.0;
  for (int i = 0; i < n; ++i) {
    float l, r;
    c.process(i == 0 ? 1.0f : 0.0f, i == 0 ? 1.0f : 0.0f, l, r);
    if (i == 0) {
      EXPECT_EQ(l, 0.0f);
      EXPECT_EQ(r, 0.0f);
    }
    // The last slot ends at 0.4 s, sample 19200, and the final taps lie at 19093 and 19108, so
    // from here on the output must be exactly zero and not merely small.
    if (i >= static_cast<int>(0.4 * kRate)) {
      ASSERT_EQ(l, 0.0f) << i;
      ASSERT_EQ(r, 0.0f) << i;
    }
    eL += double(l) * l;
    eR += double(r) * r;
  }
  // Each tap puts its gain on a sample of its own, so the output energy of an impulse equals the
  // sum of the squared gains, which is normalised to 1.
  EXPECT_NEAR(eL, 1.0, 1e-6);
  EXPECT_NEAR(eR, 1.0, 1e-6);
}

TEST(BloomCloud, impulse_lands_on_the_tap_delays_with_the_tap_gains) {
  BloomCloud c = startedAt(0.6);
  std::vector<float> expectL(20000, 0.0f), expectR(20000, 0.0f);
  for (int i = 0; i < kTaps; ++i) {
    expectL[static_cast<size_t>(c.tapDelayL[i])] += c.gainL[i];
    expectR[static_cast<size_t>(c.tapDelayR[i])] += c.gainR[i];
  }
  // Exact equality is fair here: the ring holds a single 1 among zeros, so at most one tap adds to
  // each output and the order of summing cannot change the rounding.
  for (int i = 0; i < 20000; ++i) {
    float l, r;
    c.process(i == 0 ? 1.0f : 0.0f, i == 0 ? 1.0f : 0.0f, l, r);
    ASSERT_EQ(l, expectL[i]) << i;
    ASSERT_EQ(r, expectR[i]) << i;
  }
}

TEST(BloomCloud, output_matches_a_masked_ring_read_across_many_wraps) {
  BloomCloud c = built();
  const auto noise = whiteNoise(3 * 32768 + 777, 11);
  std::vector<float> refL(32768, 0.0f), refR(32768, 0.0f);
  int w = 0;
  int started = 0;
  for (size_t n = 0; n < noise.size(); ++n) {
    // Start mid-ring, so the read split is found from an arbitrary write index.
    if (n == 12345) {
      c.setBloom(0.8);
      c.startAt();
      started = 1;
    }
    // The right channel takes the noise in another order, so swapped or mixed channels would show.
    const float x = noise[n], y = noise[(n * 7) % noise.size()];
    refL[w] = x;
    refR[w] = y;
    float l, r;
    c.process(x, y, l, r);
    float eL = x, eR = y;
    if (started) {
      eL = eR = 0.0f;
      for (int i = 0; i < kTaps; ++i) {
        // The mask wraps negative positions too: w = 5 with delay 119 gives -114, and -114 & 32767
        // is 32654, the slot written 119 samples earlier.
        eL += refL[(w - c.tapDelayL[i]) & 32767] * c.gainL[i];
        eR += refR[(w - c.tapDelayR[i]) & 32767] * c.gainR[i];
      }
    }
    // Same taps, summed in another order.
    ASSERT_NEAR(l, eL, 1e-5) << n;
    ASSERT_NEAR(r, eR, 1e-5) << n;
    w = (w + 1) & 32767;
  }
}

TEST(BloomCloud, bloom_change_ramps_linearly_over_exactly_one_chunk) {
  BloomCloud c = startedAt(0.2);
  float from[kTaps], to[kTaps], unused[kTaps];
  std::copy(c.gainL, c.gainL + kTaps, from);
  c.computeGains(0.8, to, unused);

  c.setBloom(0.8);
  const int n = 300;
  c.startRamp(n);
  EXPECT_EQ(c.rampRemaining, n);
  // The current Bloom takes the new value as soon as the ramp starts, while the gains need all n
  // samples to follow.
  EXPECT_EQ(c.bloomCurrent, 0.8);
  for (int k = 1; k <= n; ++k) {
    float l, r;
    c.process(0.1f, 0.1f, l, r);
    for (int i = 0; i < kTaps; ++i) {
      const double linear = from[i] + (double(to[i]) - from[i]) * k / n;
      ASSERT_NEAR(c.gainL[i], linear, 1e-5) << "sample " << k << " tap " << i;
    }
  }
  for (int i = 0; i < kTaps; ++i) {
    // Adding up 300 float steps leaves a small rounding error, so the ramp has to finish on the
    // target gains themselves for this to hold exactly.
    EXPECT_EQ(c.gainL[i], to[i]) << i;
    EXPECT_EQ(c.gainL[i], c.gainTargetL[i]);
    EXPECT_EQ(c.gainR[i], c.gainTargetR[i]);
  }
  EXPECT_EQ(c.rampRemaining, 0);
  EXPECT_TRUE(c.active);
}

TEST(BloomCloud, output_during_a_ramp_uses_the_gains_before_each_step) {
  BloomCloud c = startedAt(0.0);  // a wire, inactive
  ASSERT_FALSE(c.active);
  c.setBloom(1.0);
  c.startRamp(4);
  ASSERT_TRUE(c.active);
  // The step is (0 - 1) / 4 = -0.25, so the two outputs are 1 and 0.75. The other taps add nothing
  // yet: they reach back over 100 samples into a silent ring.
  const float step = c.gainStepL[0];  // direct gain falls from 1 to 0
  float l, r;
  c.process(1.0f, 1.0f, l, r);
  EXPECT_EQ(l, 1.0f);
  c.process(1.0f, 1.0f, l, r);
  EXPECT_EQ(l, 1.0f + step);
}

TEST(BloomCloud, unchanged_bloom_starts_no_ramp) {
  BloomCloud c = startedAt(0.5);
  c.setBloom(0.5 + 5e-6);
  c.startRamp(1024);
  // A change of 5e-6 counts as none, which spares the cloud a ramp that nobody could hear.
  EXPECT_EQ(c.rampRemaining, 0);
  c.setBloom(0.6);
  c.startRamp(0);  // an empty chunk changes nothing
  EXPECT_EQ(c.rampRemaining, 0);
  EXPECT_EQ(c.bloomCurrent, 0.5);
}

TEST(BloomCloud, ramp_down_to_a_tiny_bloom_ends_as_a_wire) {
  BloomCloud c = startedAt(0.5);
  const auto noise = whiteNoise(2000, 5);
  float l, r;
  // Fills the ring with sound first, so that a tap still running after the ramp would be noticed.
  for (int n = 0; n < 1000; ++n) c.process(noise[n], noise[n], l, r);
  c.setBloom(0.001);
  c.startRamp(256);
  for (int n = 0; n < 256; ++n) {
    ASSERT_TRUE(c.active) << n;  // the ramp itself still runs the taps
    c.process(noise[n], noise[n], l, r);
  }
  // The flag drops inside the 256th call, no sooner: the loop finds the cloud active before every
  // sample of the ramp.
  EXPECT_FALSE(c.active);
  for (int n = 1000; n < 2000; ++n) {
    c.process(noise[n], -noise[n], l, r);
    ASSERT_EQ(l, noise[n]);
    ASSERT_EQ(r, -noise[n]);
  }
}

TEST(BloomCloud, voice_start_jumps_straight_to_the_bloom_design) {
  struct Case {
    double bloom;
    bool active;
  };
  // The pair 0.002 and 0.0019 marks the threshold from both sides, and 3.0 starts the cloud as
  // Bloom 1 because setBloom limits its range.
  const Case cases[] = {{0.4, true}, {0.002, true}, {0.0019, false}, {0.0, false}, {3.0, true}};
  for (const Case& k : cases) {
    BloomCloud c = built();
    c.setBloom(k.bloom);
    c.startAt();
    EXPECT_EQ(c.active, k.active) << k.bloom;
    EXPECT_EQ(c.bloomCurrent, c.bloomTarget);
    EXPECT_EQ(c.rampRemaining, 0);
    float gL[kTaps], gR[kTaps];
    c.computeGains(c.bloomTarget, gL, gR);
    for (int i = 0; i < kTaps; ++i) ASSERT_EQ(c.gainL[i], gL[i]);
  }
  BloomCloud c = built();
  c.setBloom(3.0);
  EXPECT_EQ(c.bloomTarget, 1.0);
  c.setBloom(-1.0);
  EXPECT_EQ(c.bloomTarget, 0.0);
}

TEST(BloomCloud, reset_then_same_input_gives_identical_output) {
  BloomCloud c = built();
  const auto noise = whiteNoise(40000, 21);
  auto render = [&](std::vector<float>& out) {
    c.setBloom(0.7);
    c.startAt();
    out.clear();
    for (int n = 0; n < 40000; ++n) {
      // A chunk start sets a slightly lower Bloom, from 0.7 down to about 0.3, so the run covers
      // ramps as well as the end of the ring, which 40000 samples pass once.
      if (n % 1024 == 0) {
        c.setBloom(0.7 - n * 1e-5);
        c.startRamp(1024);
      }
      float l, r;
      c.process(noise[n], noise[(n + 1) % 40000], l, r);
      out.push_back(l);
      out.push_back(r);
    }
  };
  std::vector<float> first, second;
  render(first);
  // Old sound has to leave the ring as well, because startAt would make it audible. The gains
  // return to those of a wire: direct tap 1, the others 0.
  c.reset();
  EXPECT_FALSE(c.active);
  EXPECT_EQ(c.bloomCurrent, 0.0);
  EXPECT_EQ(c.gainL[0], 1.0f);
  EXPECT_EQ(c.gainL[1], 0.0f);
  render(second);
  EXPECT_EQ(first, second);
}

TEST(BloomCloud, unbuilt_cloud_is_a_wire_and_odd_rates_fall_back) {
  BloomCloud c;
  c.setBloom(1.0);
  c.startAt();
  float l, r;
  c.process(0.5f, -0.5f, l, r);
  EXPECT_EQ(l, 0.5f);
  EXPECT_EQ(r, -0.5f);
  for (double rate : {0.0, -1.0, std::nan("")}) {
    // Rates that are zero, negative or NaN must still give the same ring size as 48 kHz.
    BloomCloud b = built(rate);
    EXPECT_EQ(b.mask + 1, 32768) << rate;
  }
  BloomCloud low = built(1000.0);  // slots shorter than a sample still give valid delays
  for (int i = 1; i < kTaps; ++i) {
    EXPECT_GE(low.tapDelayL[i], 1);
    EXPECT_GE(low.tapDelayL[i], low.tapDelayL[i - 1]);
  }
}

TEST(BloomCloud, block_processing_matches_sample_by_sample_exactly) {
  for (simd::Path path : unfusedPathsHere()) {
    const ForcedPath forced(path);
    SCOPED_TRACE(simd::pathName(path));
    // Chunks of odd sizes across ring wraps, ramps up and down, a ramp that ends the cloud and
    // one that restarts it, and in-place buffers.
    BloomCloud bySample = built(), byBlock = built();
    const auto noise = whiteNoise(120000, 8);
    const int sizes[] = {1, 1024, 7, 300, 4096, 33, 999, 64, 2, 5000};
    const double blooms[] = {0.4, 0.4, 1.0, 0.001, 0.0, 0.3, 0.3, 0.75, 0.0019, 0.5};
    for (BloomCloud* c : {&bySample, &byBlock}) {
      c->setBloom(0.4);
      c->startAt();
    }
    size_t at = 0;
    // The margin of 5000 is the largest chunk, so a slice never runs past the noise. Sizes and
    // Blooms share the index: the 0.001 ramp, for example, always lasts 300 samples.
    for (int round = 0; at + 5000 < noise.size(); ++round) {
      const int n = sizes[round % 10];
      for (BloomCloud* c : {&bySample, &byBlock}) {
        c->setBloom(blooms[round % 10]);
        c->startRamp(n);
      }
      std::vector<float> l(noise.begin() + at, noise.begin() + at + n);
      std::vector<float> r(l.rbegin(), l.rend());
      std::vector<float> expectL(n), expectR(n);
      // This must run before processBlock, which writes its output over l and r.
      for (int k = 0; k < n; ++k) bySample.process(l[k], r[k], expectL[k], expectR[k]);
      byBlock.processBlock(l.data(), r.data(), l.data(), r.data(), n);
      ASSERT_EQ(l, expectL) << "round " << round;
      ASSERT_EQ(r, expectR) << "round " << round;
      ASSERT_EQ(byBlock.active, bySample.active) << "round " << round;
      // Equal output is not enough: a write index that drifted apart would spoil later chunks.
      ASSERT_EQ(byBlock.writeIndex, bySample.writeIndex);
      at += static_cast<size_t>(n);
    }
    // Mixing the two paths keeps them in step.
    float l1, r1, l2, r2;
    // Both clouds now run sample by sample, so byBlock goes on from the state its last block left
    // behind.
    for (int k = 0; k < 5000; ++k) {
      bySample.process(noise[k], noise[k], l1, r1);
      byBlock.process(noise[k], noise[k], l2, r2);
      ASSERT_EQ(l1, l2) << k;
    }
  }
}

TEST(BloomCloud, moving_bloom_renders_alike_however_a_chunk_is_split) {
  // Every chunk ramps to a new Bloom; one cloud takes each chunk whole, the other in pieces of
  // odd sizes, so runs start and end at other places (and reads cross the ring end at other
  // points). Both must give the same bits on every path, the fused ones too.
  for (simd::Path path : pathsHere()) {
    const ForcedPath forced(path);
    for (double rate : {44100.0, 96000.0}) {
      SCOPED_TRACE(std::string(simd::pathName(path)) + " at " + std::to_string(rate));
      BloomCloud whole = built(rate), split = built(rate);
      for (BloomCloud* c : {&whole, &split}) {
        c->setBloom(0.3);
        c->startAt();
      }
      // The length follows the ring because the ring grows with the rate: at 96 kHz the taps reach
      // back almost 38400 samples, more than 32768. Two full turns make the reads cross its end.
      const int total = 2 * (whole.mask + 1) + 4321;
      const auto noise = whiteNoise(total, 17);
      const int chunks[] = {512, 1000, 64, 333, 2048, 1};
      const double blooms[] = {0.6, 1.0, 0.95, 0.0, 0.45, 0.45, 0.001, 0.8};
      const int pieces[] = {1, 37, 5, 200, 64, 3};
      int at = 0, piece = 0;
      for (int round = 0; at < total; ++round) {
        // The last chunk is cut to what is left, and the ramp gets the cut length so that it still
        // ends with the chunk.
        const int n = std::min(chunks[round % 6], total - at);
        // Both clouds start one ramp over the full n. Starting another for each piece would give
        // the split cloud different gains.
        for (BloomCloud* c : {&whole, &split}) {
          c->setBloom(blooms[round % 8]);
          c->startRamp(n);
        }
        std::vector<float> l(noise.begin() + at, noise.begin() + at + n);
        std::vector<float> r(l.rbegin(), l.rend());
        std::vector<float> wholeL(n), wholeR(n), splitL(n), splitR(n);
        // Output goes to separate buffers because the split cloud still needs the same l and r.
        whole.processBlock(l.data(), r.data(), wholeL.data(), wholeR.data(), n);
        for (int k = 0; k < n;) {
          // The piece counter runs on from chunk to chunk, so the cuts fall at different places
          // each time.
          const int m = std::min(pieces[piece++ % 6], n - k);
          split.processBlock(l.data() + k, r.data() + k, splitL.data() + k, splitR.data() + k, m);
          k += m;
        }
        ASSERT_EQ(wholeL, splitL) << "round " << round;
        ASSERT_EQ(wholeR, splitR) << "round " << round;
        ASSERT_EQ(whole.active, split.active) << "round " << round;
        at += n;
      }
    }
  }
}
