// The reverb's measured decay (T30 in the 1 kHz octave) against the Decay setting, in every
// mode and at the common sample rates.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <tuple>
#include <vector>

#include "core/BlockDriver.h"
#include "tools/render/Rt60.h"

namespace {

// The impulse response of the whole plug-in path at Mix 100 %, in host blocks of 512.
std::vector<std::vector<float>> impulseResponse(const ParamSnapshot& values, double sr,
                                                double seconds) {
  const int n = static_cast<int>(seconds * sr);
  std::vector<std::vector<float>> out(2, std::vector<float>(n));
  std::vector<float> in(n, 0.0f);
  // One unit sample followed by silence; both input channels read this same buffer.
  in[0] = 1.0f;
  auto driver = std::make_unique<BlockDriver>();
  driver->reset(sr, values);
  for (int pos = 0; pos < n; pos += 512) {
    // The last block may be shorter than 512 frames, which keeps the pointers inside the buffers
    // when n is no multiple of 512.
    const int len = std::min(512, n - pos);
    const float* ins[2] = {in.data() + pos, in.data() + pos};
    float* outs[2] = {out[0].data() + pos, out[1].data() + pos};
    driver->process(ins, 2, outs, 2, len, values);
  }
  return out;
}

using DecayCase = std::tuple<int, double, double>;  // mode, sample rate, decay seconds

class DecayTime : public ::testing::TestWithParam<DecayCase> {};

TEST_P(DecayTime, octave_t30_tracks_the_decay_setting) {
  const auto [mode, sr, decay] = GetParam();
  ParamSnapshot values = defaultSnapshot();
  values[kMode] = mode;
  values[kDecay] = decay;
  values[kMix] = 100;
  values[kPreDelay] = 0;
  // T30 extrapolates a 30 dB stretch of the decay to 60 dB, so the recording can be shorter than
  // the decay itself: 11.2 s for 12 s. The fixed 0.4 s gives short decays extra room: 0.85 s for
  // 0.5 s.
  const auto ir = impulseResponse(values, sr, decay * 0.9 + 0.4);
  const double t30 = rt60::measureOctave1k(ir, sr);
  // Dividing by the setting makes the tolerance relative: 5 % of 1.8 s accepts 1.71 to 1.89 s.
  EXPECT_NEAR(t30 / decay, 1.0, 0.05) << kModeTexts[mode] << " at " << sr << " Hz, Decay " << decay
                                      << " s: T30 " << t30 << " s";
}

// Test names may hold just letters, digits and underscores, so the decay is given in whole
// milliseconds, without a decimal point: "FullSun_48000Hz_1800ms".
std::string caseName(const ::testing::TestParamInfo<DecayCase>& info) {
  const char* names[3] = {"Cloudy", "FullSun", "Eclipse"};
  return std::string(names[std::get<0>(info.param)]) + "_" +
         std::to_string(static_cast<int>(std::get<1>(info.param))) + "Hz_" +
         std::to_string(static_cast<int>(std::get<2>(info.param) * 1000)) + "ms";
}

// Combine forms the full product: 3 modes x 3 rates x 4 decays = 36 tests. Mode numbers also index
// the three names in caseName.
INSTANTIATE_TEST_SUITE_P(EveryModeRateAndDecay, DecayTime,
                         ::testing::Combine(::testing::Values(0, 1, 2),
                                            ::testing::Values(44100.0, 48000.0, 96000.0),
                                            ::testing::Values(0.5, 1.8, 4.0, 12.0)),
                         caseName);

}  // namespace
