// Shared DSP helpers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/DspCommon.h"

namespace {

// The fast sine with its std::sin fallback, as the Orbit motion uses it.
std::vector<float> sinTimes(std::vector<double> x, double k) {
  std::vector<float> out(x.size());
  dsp::sinTimesToFloat(x.data(), k, out.data(), static_cast<int>(x.size()));
  for (size_t i = 0; i < x.size(); ++i)
    if (std::signbit(x[i])) out[i] = static_cast<float>(std::sin(-x[i]) * k);
  return out;
}

TEST(DspCommon, fast_sine_gives_the_bits_of_std_sin) {
  // A fine sweep of [0, 2 pi), the points where the reduction turns over, and the first
  // and last angles an Orbit phase in [0, 1) can give.
  std::vector<double> x;
  for (int i = 0; i < 400000; ++i) x.push_back(dsp::kTwoPi * (i / 400000.0));
  uint32_t seed = 99;
  for (int i = 0; i < 200000; ++i) {
    seed = dsp::lcgNext(seed);
    x.push_back(dsp::kTwoPi * dsp::lcgUnit(seed));
  }
  const size_t sweep = x.size();  // the fallback rate is counted over these
  for (double turn : {0.5, 1.0, 1.5, 2.0}) {
    const double at = turn * dsp::kPi;
    for (int d = -50; d <= 50; ++d) x.push_back(std::nextafter(at, d < 0 ? 0.0 : 7.0) + d * 1e-17);
  }
  // Angles whose product lands next to a float rounding midpoint, where a sloppy sine or a
  // thin margin would round the other way: midpoints spread over the range and crowded
  // near the peaks, where the reduced angle is longest.
  for (int i = 0; i < 4000; ++i) {
    const float f = i < 2000 ? static_cast<float>(-0.5 + i / 2000.0)
                             : std::nextafter(0.5f, 0.0f) - static_cast<float>(i - 2000) * 3e-8f;
    const double mid = 0.5 * (static_cast<double>(f) + std::nextafter(f, 1.0f));
    const double a = std::asin(mid / 0.5);
    for (double at : {a < 0.0 ? a + dsp::kTwoPi : a, dsp::kPi - a})
      for (int d = -3; d <= 3; ++d) {
        double y = at;
        for (int s = 0; s < (d < 0 ? -d : d); ++s) y = std::nextafter(y, d < 0 ? 0.0 : 7.0);
        x.push_back(y);
      }
  }
  x.push_back(0.0);
  x.push_back(dsp::kTwoPi * std::nextafter(1.0, 0.0));
  int fallbacks = 0;
  for (double k : {0.5, 0.2, 0.3700001, 0.001, 1.0, -0.25}) {
    const std::vector<float> got = sinTimes(x, k);
    for (size_t i = 0; i < x.size(); ++i) {
      const float want = static_cast<float>(std::sin(x[i]) * k);
      ASSERT_EQ(std::memcmp(&got[i], &want, sizeof want), 0)
          << "x " << x[i] << " k " << k << ": " << got[i] << " against " << want;
    }
    std::vector<double> probe = x;
    std::vector<float> scratch(x.size());
    const bool allSettled =
        dsp::sinTimesToFloat(probe.data(), k, scratch.data(), static_cast<int>(x.size()));
    int negated = 0;
    for (size_t i = 0; i < x.size(); ++i) negated += std::signbit(probe[i]);
    EXPECT_EQ(allSettled, negated == 0) << "k " << k;
    for (size_t i = 0; i < sweep; ++i) fallbacks += std::signbit(probe[i]);
  }
  // The fallback is the rare case, or the fast path saves nothing.
  EXPECT_LT(fallbacks, static_cast<int>(sweep * 6 / 1000));
  // A stretch the fast sine settles says so, and one value it cannot settle (0, where
  // every margin straddles a float) spoils the whole stretch's answer.
  std::vector<double> easy = {1.0, 2.0, 3.0, 4.0, 5.0, 6.0};
  std::vector<float> scratch(easy.size() + 1);
  EXPECT_TRUE(dsp::sinTimesToFloat(easy.data(), 0.5, scratch.data(), 6));
  easy.push_back(0.0);
  EXPECT_FALSE(dsp::sinTimesToFloat(easy.data(), 0.5, scratch.data(), 7));
}

// Blocks of any length and start give the bits of sample-by-sample steps, and both follow
// the plain recursion y = a y + x to within float rounding: a wrong history shift or lane
// shuffle shows as an echo of the input a few samples late.
TEST(DspCommon, four_step_pole_blocks_match_single_steps_and_the_plain_recursion) {
  const double a = std::exp(-2.0 * 3.14159265358979 * 900.0 / 44100.0);
  std::vector<float> x(4000);
  uint32_t seed = 7;
  for (float& v : x) {
    seed = dsp::lcgNext(seed);
    v = static_cast<float>(dsp::lcgUnit(seed) - 0.5);
  }
  x[1000] = 1.0f;  // an impulse among the noise

  dsp::FourStepPole single;
  single.setPole(a);
  std::vector<float> expect(x.size());
  double plain = 0.0, worst = 0.0;
  for (size_t i = 0; i < x.size(); ++i) {
    expect[i] = single.step(x[i]);
    plain = a * plain + x[i];
    worst = std::max(worst, std::fabs(expect[i] - plain));
  }
  EXPECT_LT(worst, 1e-5);

  // Both channels in blocks of every length from 1 to 13, so block starts fall on every
  // phase of the four-frame grouping; the right channel carries the input negated.
  dsp::FourStepPole l, r;
  l.setPole(a);
  r.setPole(a);
  std::vector<float> bl = x, br(x.size());
  for (size_t i = 0; i < x.size(); ++i) br[i] = -x[i];
  for (size_t i = 0, len = 1; i < x.size(); i += len, len = len % 13 + 1) {
    const int n = static_cast<int>(std::min(len, x.size() - i));
    dsp::runFourStepPoles(l, r, bl.data() + i, br.data() + i, n);
  }
  for (size_t i = 0; i < x.size(); ++i) {
    ASSERT_EQ(bl[i], expect[i]) << i;
    ASSERT_EQ(br[i], -expect[i]) << i;
  }
  EXPECT_EQ(l.last(), single.last());
}

}  // namespace
