/*
 * Drives AllpassChain4, four allpass sections in series, with impulses and seeded noise. Energy
 * and spectrum of the impulse response show that the chain is flat; with the gain at 0 it becomes
 * a pure delay, so the place of the single 1 shows which delays are in force. Other tests compare
 * two runs bit for bit, after a reset or between sample and block processing. A chain has to be
 * allocated before its delays are set.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <vector>

#include "engine/AllpassChain4.h"
#include "engine/DspCommon.h"
#include "engine/PathsHere.h"

namespace {

// The list must hold exactly four values: std::copy fills d without a bound, and a shorter list
// would leave the rest of d unset. Allocation comes first because without it setDelays leaves the
// chain a wire.
AllpassChain4 chain(int maxDelay, std::initializer_list<int> delays, float gain) {
  AllpassChain4 c;
  c.allocate(maxDelay);
  int d[4];
  std::copy(delays.begin(), delays.end(), d);
  c.setDelays(d, gain);
  return c;
}

// This is the impulse response only if the chain is silent at the start. Widening float to double
// is exact, so tests may compare the samples with ==.
std::vector<double> impulseResponse(AllpassChain4& c, int n) {
  std::vector<double> h(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) h[i] = c.process(i == 0 ? 1.0f : 0.0f);
  return h;
}

}  // namespace

TEST(AllpassChain4, chains_have_a_flat_magnitude_response) {
  struct Case {
    int d[4];
    float gain;
    // Long enough for the tail to die out. A section repeats every delay + 1 samples, g times
    // quieter: in the third case the longest one makes 240000 / 2108, about 113, passes, and
    // 0.75^113 is near 1e-14.
    int length;
  };
  // The diffuser delays of the three modes at 48 kHz, plus short and negative-gain chains.
  const Case cases[] = {{{648, 926, 1300, 1713}, 0.72f, 200000},
                        {{350, 523, 724, 1022}, 0.62f, 60000},
                        {{820, 1185, 1598, 2107}, 0.75f, 240000},
                        {{1, 2, 3, 5}, 0.95f, 40000},
                        {{7, 11, 13, 17}, -0.7f, 4000}};
  for (const Case& k : cases) {
    AllpassChain4 c = chain(2408, {k.d[0], k.d[1], k.d[2], k.d[3]}, k.gain);
    const auto h = impulseResponse(c, k.length);
    double e = 0.0;
    for (double v : h) e += v * v;
    EXPECT_NEAR(e, 1.0, 1e-4) << "delay " << k.d[0] << " gain " << k.gain;
    // The sums below take h for the whole response, so a tail cut off early would distort the
    // magnitudes even for a correct chain.
    ASSERT_LT(std::fabs(h.back()), 1e-6) << "response not finished for delay " << k.d[0];
    for (int f = 1; f <= 60; ++f) {
      const double omega = dsp::kPi * (f * 0.0163 + 0.0011);  // spread over 0..~pi
      std::complex<double> sum = 0.0;
      // Multiplying z by rot once per sample steps it through e^(-i omega n), so sum ends as the
      // Fourier transform of h at omega.
      const std::complex<double> rot = std::polar(1.0, -omega);
      std::complex<double> z = 1.0;
      for (double v : h) {
        sum += v * z;
        z *= rot;
      }
      ASSERT_NEAR(std::abs(sum), 1.0, 1e-3) << "delay " << k.d[0] << " at " << omega;
    }
  }
}

TEST(AllpassChain4, each_section_delays_by_its_delay_plus_one) {
  AllpassChain4 c = chain(100, {3, 10, 20, 40}, 0.0f);
  const auto h = impulseResponse(c, 200);
  for (int n = 0; n < 200; ++n) EXPECT_EQ(h[n], n == 4 + 11 + 21 + 41 ? 1.0 : 0.0) << n;
}

TEST(AllpassChain4, first_sections_echo_carries_the_allpass_gains) {
  // One section: -g now, then (1 - g^2) g^k every delay + 1 samples; the other three sections
  // at gain 0 add two samples each.
  AllpassChain4 c = chain(100, {9, 1, 1, 1}, 0.5f);
  c.sections[1].gain = c.sections[2].gain = c.sections[3].gain = 0.0f;
  const auto h = impulseResponse(c, 40);
  EXPECT_EQ(h[6], -0.5);
  EXPECT_EQ(h[6 + 10], 0.75);
  EXPECT_EQ(h[6 + 20], 0.75 * 0.5);
  EXPECT_EQ(h[5], 0.0);
  EXPECT_EQ(h[15], 0.0);
}

TEST(AllpassChain4, delays_and_gains_are_clamped) {
  struct Case {
    int in;
    int expect;
  };
  const Case cases[] = {{50, 50}, {100, 100}, {101, 100}, {100000, 100}, {0, 1}, {-7, 1}, {1, 1}};
  for (const Case& k : cases) {
    AllpassChain4 c = chain(100, {k.in, k.in, k.in, k.in}, 0.3f);
    for (const Allpass& a : c.sections) EXPECT_EQ(a.delay, k.expect) << k.in;
    // The clamped delay is the one heard.
    c.setGain(0.0f);
    // Four equal sections delay by 4 * (delay + 1) samples. With the largest clamped delay, 100,
    // the 1 arrives at 404, still inside these 408 samples.
    const auto h = impulseResponse(c, 4 * 102);
    EXPECT_EQ(h[4 * (k.expect + 1)], 1.0) << k.in;
  }
  struct GainCase {
    float in;
    float expect;
  };
  const GainCase gains[] = {{0.5f, 0.5f}, {0.95f, 0.95f}, {1.5f, 0.95f}, {-3.0f, -0.95f}};
  for (const GainCase& g : gains) {
    AllpassChain4 c = chain(100, {1, 2, 3, 4}, g.in);
    for (const Allpass& a : c.sections) EXPECT_EQ(a.gain, g.expect) << g.in;
    c.setGain(g.in);
    EXPECT_EQ(c.sections[3].gain, g.expect);
  }
  AllpassChain4 c = chain(100, {1, 2, 3, 4}, 0.5f);
  // NaN is neither above nor below a limit, so clamping alone may let it through; the earlier 0.5
  // has to stay.
  c.setGain(std::nanf(""));
  EXPECT_EQ(c.sections[0].gain, 0.5f);
}

TEST(AllpassChain4, rings_are_powers_of_two_with_room_for_the_longest_delay) {
  struct Case {
    int maxDelay;
    int expectMax;
    size_t expectSize;
  };
  // The step from 6 to 7 pins the spare room: a delay of 7 would itself fit in 16 samples, yet the
  // ring must already grow to 32. Zero and negative maxima count as 1.
  const Case cases[] = {{1, 1, 16}, {0, 1, 16}, {-5, 1, 16},     {2, 2, 16},
                        {6, 6, 16}, {7, 7, 32}, {100, 100, 128}, {2408, 2408, 4096}};
  for (const Case& k : cases) {
    AllpassChain4 c;
    c.allocate(k.maxDelay);
    for (const Allpass& a : c.sections) {
      EXPECT_EQ(a.maxDelay, k.expectMax) << k.maxDelay;
      EXPECT_EQ(a.delay, k.expectMax) << k.maxDelay;
      EXPECT_EQ(a.ring.size(), k.expectSize) << k.maxDelay;
      EXPECT_EQ(a.mask, static_cast<int>(k.expectSize) - 1);
    }
    // The longest delay is still exact after the ring wraps.
    c.setGain(0.0f);
    const auto h = impulseResponse(c, 4 * (k.expectMax + 1) + 1);
    EXPECT_EQ(h.back(), 1.0) << k.maxDelay;
  }
}

TEST(AllpassChain4, reset_then_same_input_gives_identical_output) {
  AllpassChain4 c = chain(2408, {648, 926, 1300, 1713}, 0.72f);
  std::vector<float> in(5000);
  uint32_t s = 17;
  for (float& x : in) {
    s = dsp::lcgNext(s);
    x = static_cast<float>(dsp::lcgUnit(s) - 0.5);
  }
  std::vector<float> first, second;
  for (float x : in) first.push_back(c.process(x));
  // Reset has to silence the rings but keep delays and gain, which are not set again before the
  // second run.
  c.reset();
  for (float x : in) second.push_back(c.process(x));
  EXPECT_EQ(first, second);
}

TEST(AllpassChain4, unallocated_chain_is_a_wire) {
  AllpassChain4 c;
  EXPECT_EQ(c.process(0.25f), 0.25f);
  int d[4] = {5, 5, 5, 5};
  c.setDelays(d, 0.5f);
  EXPECT_EQ(c.process(-0.5f), -0.5f);
}

TEST(AllpassChain4, block_processing_matches_sample_by_sample_exactly) {
  for (simd::Path path : unfusedPathsHere()) {
    const ForcedPath forced(path);
    SCOPED_TRACE(simd::pathName(path));
    struct Case {
      int d[4];
      float gain;
    };
    const Case cases[] = {
        {{648, 926, 1300, 1713}, 0.72f}, {{1, 2, 3, 5}, -0.9f}, {{2408, 1, 17, 600}, 0.5f},
        // The shortest delays that still run four samples at a time, and one just below.
        {{3, 3, 4, 2408}, 0.7f}, {{600, 2, 3, 9}, 0.6f}};
    for (const Case& k : cases) {
      AllpassChain4 bySample = chain(2408, {k.d[0], k.d[1], k.d[2], k.d[3]}, k.gain);
      AllpassChain4 byBlock = bySample;
      uint32_t s = 5;
      // Seven sizes against an alternation of two make each size run both in place and between
      // buffers, for instance 1024 in rounds 1, 8 and 15. The 15291 samples in total also wrap a
      // ring of 4096 three times.
      const int sizes[] = {1, 1024, 7, 3000, 64, 2, 999};
      for (int round = 0; round < 21; ++round) {
        std::vector<float> block(static_cast<size_t>(sizes[round % 7]));
        for (float& x : block) {
          s = dsp::lcgNext(s);
          x = static_cast<float>(dsp::lcgUnit(s) - 0.5);
        }
        std::vector<float> expect;
        for (float x : block) expect.push_back(bySample.process(x));
        // Every other round from one buffer into another, the input left as it was.
        if (round % 2 == 0) {
          byBlock.processBlock(block.data(), static_cast<int>(block.size()));
        } else {
          const std::vector<float> in = block;
          std::fill(block.begin(), block.end(), 9.0f);  // what is there must not be read
          byBlock.processBlock(in.data(), block.data(), static_cast<int>(block.size()));
        }
        ASSERT_EQ(block, expect) << "delay " << k.d[0] << " round " << round;
      }
    }
    // Without allocation both block forms must still deliver the input: in place nothing changes,
    // and with two buffers it is copied.
    AllpassChain4 idle;
    float x[3] = {0.1f, 0.2f, 0.3f}, y[3] = {};
    idle.processBlock(x, 3);
    EXPECT_EQ(x[2], 0.3f);
    idle.processBlock(x, y, 3);
    EXPECT_EQ(y[2], 0.3f);
  }
}
