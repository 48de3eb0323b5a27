// Shared DSP helpers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/DspCommon.h"

namespace {

// The Orbit sine over a fine sweep of phases, the turning points of its folding and the
// ends of [0, 1): within a few float ulps of sin(2 pi p) x depth.
TEST(DspCommon, orbit_sine_follows_the_true_sine_to_float_precision) {
  std::vector<double> phase;
  for (int i = 0; i < 400000; ++i) phase.push_back(i / 400000.0);
  for (double turn : {0.25, 0.5, 0.75})
    for (int d = -20; d <= 20; ++d) phase.push_back(turn + d * 1e-12);
  phase.push_back(std::nextafter(1.0, 0.0));
  for (float depth : {1.0f, 0.45f}) {
    std::vector<float> out(phase.size());
    dsp::orbitSines(phase.data(), depth, out.data(), static_cast<int>(phase.size()));
    double worst = 0.0;
    for (size_t i = 0; i < phase.size(); ++i) {
      const double want = std::sin(dsp::kTwoPi * phase[i]) * depth;
      worst = std::max(worst, std::fabs(out[i] - want));
    }
    EXPECT_LT(worst, 3e-7 * depth) << "depth " << depth;
  }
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
