/*
 * Drives the sixteen-line feedback network directly and checks both its public state and its
 * sound: delay layout, gain and damping design, measured decay, freeze, glides, reset and setters.
 * Many tests start from fullSunNetwork, which prepares, voices and resets a network; others
 * prepare one themselves and call snap() when they need the design without rendering. Design tests
 * combine the target line gain with the response of the damping filter, while decay and freeze
 * tests measure the power of rendered samples. Setters mark the design as out of date, and snap()
 * or a control update inside process() refreshes it.
 */
#include "engine/LateNetwork.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "engine/FeedbackNetworkMeasure.h"

namespace {

// Literal sample counts below, such as the allpass lengths 69 and 320, hold at this rate.
constexpr double kSr = 48000.0;

// A late network voiced as Full Sun voices it.
std::unique_ptr<LateNetwork> fullSunNetwork(double decaySeconds, double sr = kSr) {
  auto net = std::make_unique<LateNetwork>();
  net->prepare(sr);
  net->setDelayScale(1.0);
  net->setDecay(decaySeconds);
  net->setDamping(1.85, 0.48, 1.15);
  net->setModulation(0.55, 0.45);
  // Some tests read the design targets straight after this function, without rendering, so the
  // design must match the settings above once reset() returns.
  net->reset();
  return net;
}

// |H| of the loop's one-pole low-pass at hz.
double dampResponse(double a, double hz, double sr) {
  // At 0 Hz the cosine is 1 and the result is (1 - a) / (1 - a) = 1, so damping leaves the line
  // gain untouched there. It needs a below 1, or that case divides by zero.
  const double c = std::cos(dsp::kTwoPi * hz / sr);
  return (1.0 - a) / std::sqrt(a * a + 1.0 - 2.0 * a * c);
}

// Gain of one trip through a line at hz. It reads the targets rather than the smoothed values, so
// it describes the design even while the gains are still moving.
double perPassGain(const LateNetwork& net, int line, double hz) {
  return net.lineGainTarget[line] * dampResponse(net.dampATarget[line], hz, net.sampleRate);
}

}  // namespace

TEST(LateNetworkLayout, line_lengths_allpasses_and_ring_match_the_tuning_at_48k) {
  LateNetwork net;
  net.prepare(kSr);
  const double expectedMs[16] = {16.0760, 17.4234, 18.9852, 21.2011, 24.0659, 27.0428,
                                 29.6294, 32.0690, 35.2157, 39.6508, 44.9862, 50.1151,
                                 54.5169, 59.1436, 65.5485, 74.2339};
  for (int i = 0; i < 16; ++i) {
    EXPECT_NEAR(net.baseDelaySeconds[i] * 1000.0, expectedMs[i], 1e-4) << "line " << i;
    EXPECT_EQ(net.allpassLen[i], static_cast<int>(net.baseDelaySeconds[i] * 0.09 * kSr));
    EXPECT_EQ(net.allpasses.length[i], net.allpassLen[i]);
    // One buffer size serves the sixteen allpasses, so the longest decides: 320 + 4 asks for at
    // least 324.
    EXPECT_GE(net.allpasses.size, net.allpassLen[i] + 4);
  }
  EXPECT_EQ(net.allpassLen[0], 69);
  EXPECT_EQ(net.allpassLen[15], 320);
  EXPECT_EQ(net.lines.size, 16384);
  // The ring size is a power of two, so an index wraps by masking with size - 1.
  EXPECT_EQ(net.lines.mask, 16383);
  EXPECT_EQ(net.lines.stride, 16388);
  // Counted in control blocks of 16 samples: 15 * 16 / 48000 is a design refresh every 5 ms during
  // a glide.
  EXPECT_EQ(net.recomputeInterval, 15);
  EXPECT_LE(net.allocatedBytes(), 2u * 1024 * 1024);
  // At scale 1 the current lengths are the base lengths in samples.
  EXPECT_NEAR(net.currentDelay[0], 0.016076 * kSr, 0.01);
}

TEST(LateNetworkLayout, ring_grows_with_the_sample_rate) {
  const struct {
    double sr;
    // The ring must hold the longest line at the largest delay scale, with room to spare. At 22050
    // Hz, 74.2339 ms * 2.5 is 4092 samples, which just fits in 4096, yet 8192 is expected because
    // the bare delay is not the whole need.
    int size;
  } cases[] = {{22050.0, 8192}, {44100.0, 16384}, {96000.0, 32768}, {192000.0, 65536}};
  for (const auto& c : cases) {
    LateNetwork net;
    net.prepare(c.sr);
    EXPECT_EQ(net.lines.size, c.size) << c.sr;
  }
}

TEST(LateNetworkDesign, one_pass_of_the_shortest_line_loses_its_share_of_60_dB_at_1k) {
  auto net = fullSunNetwork(1.8);
  // 10^(-3 * 0.016076 / 1.8)
  EXPECT_NEAR(perPassGain(*net, 0, 1000.0), 0.9401, 1e-4);
  for (int i = 0; i < 16; ++i) {
    // A fall of 60 dB is a factor of 10^-3 spread over the decay time, so a longer line needs a
    // smaller gain per pass. At 1.8 s the longest line gets about 0.752 where the shortest gets
    // 0.940, and both then decay at the same rate.
    const double v = std::pow(10.0, -3.0 * net->currentDelay[i] / kSr / 1.8);
    EXPECT_NEAR(perPassGain(*net, i, 1000.0), v, 2e-6) << "line " << i;
  }
}

TEST(LateNetworkDesign, highs_decay_faster_and_lows_no_slower_than_the_bass_limit) {
  const struct {
    double decay, ref, floor, bass;
  } cases[] = {{0.5, 1.85, 0.48, 1.15}, {1.8, 1.85, 0.48, 1.15}, {8.0, 1.85, 0.48, 1.15},
               {4.0, 0.35, 0.17, 1.5},  {30.0, 0.75, 0.28, 1.3}, {0.05, 20.0, 1.0, 2.0}};
  for (const auto& c : cases) {
    LateNetwork net;
    net.prepare(kSr);
    net.setDecay(c.decay);
    net.setDamping(c.ref, c.floor, c.bass);
    net.snap();
    // Recomputes the expected 8 kHz decay time as a fraction k of the 1 kHz one. The fourth-power
    // sum keeps k at or above both the floor and d. For decay 1.8, d = 0.507 and floor 0.48 give k
    // = 0.587 and hfExp = 0.70, so 8 kHz dies 1.7 times faster. The last case gives k above 1,
    // which is cut to 1, so hfExp is 0.
    const double d = c.ref / (c.ref + c.decay);
    const double k = std::pow(std::pow(c.floor, 4) + std::pow(d, 4), 0.25);
    const double hfExp = 1.0 / std::min(1.0, k) - 1.0;
    for (int i = 0; i < 16; i += 5) {
      const double v = std::pow(10.0, -3.0 * net.currentDelay[i] / kSr / c.decay);
      const double g1k = perPassGain(net, i, 1000.0);
      const double g8k = perPassGain(net, i, 8000.0);
      const double gDc = perPassGain(net, i, 0.0);
      EXPECT_LE(g8k, g1k * 1.000001) << c.decay;
      // A low-pass passes 0 Hz best, so this is the largest gain of a pass. It has to stay below 1
      // for the tail to die away.
      EXPECT_LE(gDc, 0.99998 + 1e-6);
      // The low end rings at most bass-multiplier times longer than 1 kHz.
      EXPECT_LE(std::log(v) / std::log(gDc), c.bass * 1.0001) << c.decay;
      // Near the pole's 0.98 ceiling or a gain of 1 the design may be limited, so the exact 1 kHz
      // value is checked only away from both.
      if (net.dampATarget[i] < 0.97 && g1k < 0.9999) {
        EXPECT_NEAR(g1k, v, 2e-6) << c.decay;
        // 8 kHz decays (1 + hfExp) times faster unless the bass limit had to relax it.
        const double ratioExpected = std::pow(v, hfExp);
        if (std::log(v) / std::log(gDc) < c.bass * 0.999) {
          EXPECT_NEAR(g8k / g1k, ratioExpected, 1e-5) << c.decay;
        }
      }
    }
  }
}

TEST(LateNetworkDesign, one_pole_for_ratio_hits_the_ratio_or_its_limits) {
  const double c1 = std::cos(dsp::kTwoPi * 1000.0 / kSr);
  const double c8 = std::cos(dsp::kTwoPi * 8000.0 / kSr);
  auto ratio = [&](double p) {
    // Response at 8 kHz over response at 1 kHz. The (1 - p) numerators cancel, which leaves the
    // two denominators swapped.
    return std::sqrt(p * p + 1 - 2 * p * c1) / std::sqrt(p * p + 1 - 2 * p * c8);
  };
  // A low-pass cannot lift 8 kHz above 1 kHz, so ratios at or close to 1 and above give no
  // filtering.
  EXPECT_EQ(LateNetwork::onePoleForRatio(0.99995, c1, c8), 0.0);
  EXPECT_EQ(LateNetwork::onePoleForRatio(1.2, c1, c8), 0.0);
  EXPECT_EQ(LateNetwork::onePoleForRatio(1e-4, c1, c8), 0.98);
  // At the 0.98 limit the ratio is still about 0.13, so these four are within reach while 1e-4
  // above is not.
  for (double a : {0.95, 0.7, 0.4, 0.2}) {
    const double p = LateNetwork::onePoleForRatio(a, c1, c8);
    EXPECT_GT(p, 0.0);
    EXPECT_LT(p, 0.98);
    EXPECT_NEAR(ratio(p), a, 1e-6) << a;
  }
}

TEST(LateNetworkDecay, impulse_tail_falls_60_dB_in_the_decay_time_at_1k) {
  for (double decay : {0.5, 1.8, 8.0}) {
    auto net = fullSunNetwork(decay);
    // Down to about -50 dB, enough for a clean -5..-35 dB fit.
    const auto count = static_cast<std::size_t>((0.85 * decay + 0.1) * kSr);
    // The fit takes the slope of a 30 dB stretch and extends it to 60 dB, so the render need not
    // reach -60 dB.
    const double rt = netmeasure::t30FromPower(netmeasure::impulseBandPower(*net, count), kSr);
    // Measured within 1 % here; 3 % leaves room without hiding a wrong loop length.
    EXPECT_NEAR(rt, decay, 0.03 * decay) << "decay " << decay;
  }
}

TEST(LateNetworkDecay, decay_holds_at_other_sample_rates) {
  for (double sr : {44100.0, 96000.0}) {
    auto net = fullSunNetwork(1.0, sr);
    // The same 0.85 * decay + 0.1 seconds as in the test above, with a decay of 1 s.
    const auto count = static_cast<std::size_t>(0.95 * sr);
    const double rt = netmeasure::t30FromPower(netmeasure::impulseBandPower(*net, count), sr);
    EXPECT_NEAR(rt, 1.0, 0.03) << sr;
  }
}

namespace {

// Excites the network with noise, then freezes it; returns the loop power of the whole run
// (excitation, freeze-in and the held part) and where the held part starts.
struct FrozenRun {
  std::vector<double> power;
  // Index into power: (0.3 + 1.0) * 48000 = 62400, past the excitation and the freeze-in.
  std::size_t heldFrom;
};

FrozenRun freezeAfterNoise(LateNetwork& net, double replace, double heldSeconds,
                           bool noiseWhileFrozen) {
  netmeasure::Noise noise;
  const auto excite = static_cast<std::size_t>(0.3 * kSr);
  auto p = netmeasure::renderLinePower(net, excite, [&](std::size_t) { return 0.5f * noise(); });
  net.setReplace(replace);
  net.setFreeze(true);
  // 120 ms smoothing: after 1 s the freeze amount is within 3e-4 of 1.
  const auto settle = static_cast<std::size_t>(1.0 * kSr);
  const auto held = static_cast<std::size_t>(heldSeconds * kSr);
  // The settling and held parts come from one call, so the network runs on without a gap and the
  // indices stay continuous once appended.
  auto rest = netmeasure::renderLinePower(net, settle + held, [&](std::size_t) {
    return noiseWhileFrozen ? noise() : 0.0f;
  });
  p.insert(p.end(), rest.begin(), rest.end());
  return {p, excite + settle};
}

}  // namespace

TEST(LateNetworkFreeze, frozen_tail_keeps_its_energy_over_five_seconds) {
  auto net = fullSunNetwork(1.8);
  const auto run = freezeAfterNoise(*net, 0.0, 5.0, false);
  EXPECT_GT(net->freezeAmount, 0.999);
  const auto window = static_cast<std::size_t>(0.2 * kSr);
  const double first = netmeasure::meanPower(run.power, run.heldFrom, window);
  const double last = netmeasure::meanPower(run.power, run.power.size() - window, window);
  // A ratio of two near-silent powers would prove nothing, so the tail has to be present first.
  ASSERT_GT(first, 1e-4);
  EXPECT_NEAR(netmeasure::db(last / first), 0.0, 0.1);
  // Reads sit on whole samples (to within the 1/16 step truncation) and stay there.
  for (int j = 0; j < 16; ++j) {
    // Read positions carry 16 fractional bits. Taking the smaller distance also accepts values
    // just under a whole sample: 65530 counts as 6 away, not 65530.
    const uint32_t frac = net->readPos[j] & 0xFFFFu;
    EXPECT_LT(std::min(frac, 65536u - frac), 16u) << j;
    EXPECT_EQ(net->readStep[j], 0) << j;
  }
}

TEST(LateNetworkFreeze, frozen_network_with_no_replace_takes_no_input) {
  auto quiet = fullSunNetwork(1.8);
  auto fed = fullSunNetwork(1.8);
  netmeasure::Noise noise;
  const auto excite = static_cast<std::size_t>(0.2 * kSr);
  std::vector<float> burst(excite);
  for (auto& s : burst) s = noise();
  // Both networks get the same burst and the same silence, so their states match until the last
  // render, where one alone is fed.
  for (auto* net : {quiet.get(), fed.get()}) {
    netmeasure::render(*net, excite, [&](std::size_t n) { return burst[n]; });
    net->setFreeze(true);
    // float(freezeAmount) is exactly 1 after about 2.2 s.
    netmeasure::render(*net, static_cast<std::size_t>(2.5 * kSr), [](std::size_t) { return 0.0f; });
  }
  // While this is short of 1, a trace of the input could still enter and the exact comparison
  // below could fail.
  ASSERT_EQ(static_cast<float>(fed->freezeAmount), 1.0f);
  const auto a = netmeasure::render(*quiet, 4800, [](std::size_t) { return 0.0f; });
  const auto b = netmeasure::render(*fed, 4800, [&](std::size_t) { return 4.0f * noise(); });
  EXPECT_EQ(a, b);
}

TEST(LateNetworkFreeze, replace_one_loses_about_15_dB_per_second_and_lets_input_in) {
  auto net = fullSunNetwork(1.8);
  const auto run = freezeAfterNoise(*net, 1.0, 1.0, false);
  const auto window = static_cast<std::size_t>(0.1 * kSr);
  const double e0 = netmeasure::meanPower(run.power, run.heldFrom, window);
  const double e1 =
      netmeasure::meanPower(run.power, run.heldFrom + static_cast<std::size_t>(kSr) - window, window);
  // Window starts 0.9 s apart.
  EXPECT_NEAR(netmeasure::db(e1 / e0) / 0.9, -15.0, 1.0);
  // With Replace at 1 the frozen loop has to keep its input open.
  EXPECT_GT(net->freezeInputGainTarget, 0.05f);
  EXPECT_LE(net->freezeInputGainTarget, 1.0f);

  // Fed steadily while frozen, the tail settles at a level instead of dying away.
  auto fed = fullSunNetwork(1.8);
  const auto fedRun = freezeAfterNoise(*fed, 1.0, 2.0, true);
  const double late = netmeasure::meanPower(fedRun.power, fedRun.power.size() - window, window);
  // The two windows start ten windows, or 1 s, apart. Without input, the tail would lose about 15
  // dB over that time.
  const double earlier =
      netmeasure::meanPower(fedRun.power, fedRun.power.size() - 11 * window, window);
  EXPECT_GT(late, 1e-4);
  EXPECT_NEAR(netmeasure::db(late / earlier), 0.0, 1.5);
}

TEST(LateNetworkFreeze, unfreezing_returns_to_the_normal_decay) {
  auto net = fullSunNetwork(0.5);
  freezeAfterNoise(*net, 0.0, 0.2, false);
  net->setFreeze(false);
  // Below 1e-9 (about 2.5 s) the freeze amount snaps to exactly 0.
  const auto p = netmeasure::renderLinePower(*net, static_cast<std::size_t>(2.6 * kSr),
                                             [](std::size_t) { return 0.0f; });
  EXPECT_EQ(net->freezeAmount, 0.0);
  const auto window = static_cast<std::size_t>(0.1 * kSr);
  // This window opens at the moment of unfreezing, so it holds the level the frozen tail had kept.
  const double start = netmeasure::meanPower(p, 0, window);
  const double end = netmeasure::meanPower(p, p.size() - window, window);
  // A 0.5 s decay loses 120 dB per second, so 2.6 s clears this limit with ample room for the fade
  // out of freeze.
  EXPECT_LT(netmeasure::db(end / start), -120.0);
}

TEST(LateNetworkGuard, a_non_finite_input_never_reaches_the_output) {
  for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                    -std::numeric_limits<float>::infinity()}) {
    auto net = fullSunNetwork(1.8);
    // Builds up a tail first, so that the energy check at the end has something to find.
    netmeasure::render(*net, 2000, [](std::size_t n) { return n == 0 ? 1.0f : 0.0f; });
    float in[16] = {}, out[16];
    in[5] = bad;
    net->process(in, out);
    in[5] = 0.0f;
    double energy = 0.0;
    for (int n = 0; n < static_cast<int>(0.2 * kSr); ++n) {
      net->process(in, out);
      for (float v : out) {
        ASSERT_TRUE(std::isfinite(v)) << "sample " << n;
        energy += static_cast<double>(v) * v;
      }
    }
    // The rest of the tail keeps ringing.
    EXPECT_GT(energy, 1e-3);
  }
}

TEST(LateNetworkGlide, size_jump_glides_slowly_and_refreshes_the_design_on_the_way) {
  auto net = fullSunNetwork(1.8);
  // 64 samples are four whole control blocks, so the 16-sample steps below line up with the
  // control updates.
  netmeasure::render(*net, 64, [](std::size_t) { return 0.0f; });
  const double from = net->currentDelay[15];
  net->setDelayScale(1.7);
  const double to = net->targetDelay[15];
  ASSERT_GT(to - from, 1000.0);

  float in[16] = {}, out[16];
  double previous[16];
  std::memcpy(previous, net->currentDelay, sizeof previous);
  float lastGain = net->lineGainTarget[15];
  int designChanges = 0, blocks = 0, linearBlocks = 0;
  // The blocks == 0 test runs one block even if the glide flag is not yet up right after the
  // setter.
  while (net->gliding || blocks == 0) {
    for (int n = 0; n < 16; ++n) net->process(in, out);
    ++blocks;
    for (int j = 0; j < 16; ++j) {
      ASSERT_LE(std::fabs(net->currentDelay[j] - previous[j]), 0.32 + 1e-12) << j;
      previous[j] = net->currentDelay[j];
    }
    if (net->lineGainTarget[15] != lastGain) {
      // Counted under the same distance condition as linearBlocks, so the two counts cover the
      // same stretch and can be compared.
      if (to - net->currentDelay[15] > 100.0) ++designChanges;
      lastGain = net->lineGainTarget[15];
    }
    if (to - net->currentDelay[15] > 100.0) ++linearBlocks;
    ASSERT_LT(blocks, 100000);
  }
  // 0.32 samples per block over the longest glide, the design refreshed every 15 blocks.
  EXPECT_GE(blocks, static_cast<int>((to - from) / 0.32));
  // One refresh either way is allowed because the stretch may start or end partway through a
  // 15-block cycle.
  EXPECT_GE(designChanges, linearBlocks / 15 - 1);
  EXPECT_LE(designChanges, linearBlocks / 15 + 1);
  // One more control update after the glide designs for the final lengths.
  for (int n = 0; n < 16; ++n) net->process(in, out);
  EXPECT_EQ(net->currentDelay[15], to);
  LateNetwork direct;
  direct.prepare(kSr);
  direct.setDelayScale(1.7);
  direct.setDecay(1.8);
  direct.setDamping(1.85, 0.48, 1.15);
  direct.snap();
  for (int j = 0; j < 16; ++j) {
    // Exact equality shows that the design depends on the final lengths alone and not on the path
    // taken there.
    EXPECT_EQ(net->lineGainTarget[j], direct.lineGainTarget[j]) << j;
    EXPECT_EQ(net->dampATarget[j], direct.dampATarget[j]) << j;
  }
}

TEST(LateNetworkGlide, decay_change_glides_the_gains_without_touching_the_delays) {
  auto net = fullSunNetwork(1.8);
  netmeasure::render(*net, 64, [](std::size_t) { return 0.0f; });
  const float before = net->lineGain[3];
  net->setDecay(4.0);
  float in[16] = {}, out[16];
  // One control block is enough to move the target, but too short for the smoothed gain to arrive.
  for (int n = 0; n < 16; ++n) net->process(in, out);
  EXPECT_GT(net->lineGainTarget[3], before);
  EXPECT_GT(net->lineGain[3], before);
  EXPECT_LT(net->lineGain[3], net->lineGainTarget[3]);
  EXPECT_FALSE(net->gliding);
  EXPECT_EQ(net->currentDelay[3], net->targetDelay[3]);
}

TEST(LateNetworkReset, same_input_after_reset_renders_bit_identical_output) {
  auto net = fullSunNetwork(1.8);
  // Strong modulation and wind make any oscillator or random-walk state left over by reset() show
  // in the output.
  net->setModulation(2.0, 1.5);
  net->windMultiplier = 2.5;
  net->reset();
  auto renderNoise = [&] {
    // A new generator for each run gives both renders the same input.
    netmeasure::Noise noise;
    return netmeasure::render(*net, 20000, [&](std::size_t) { return noise(); });
  };
  const auto first = renderNoise();
  net->setDelayScale(0.6);  // leaves a glide and a dirty design behind
  netmeasure::render(*net, 500, [](std::size_t) { return 0.3f; });
  net->setDelayScale(1.0);
  // snap() settles the lengths and the design, and reset() then clears what the 0.3 input left
  // ringing.
  net->snap();
  net->reset();
  const auto second = renderNoise();
  EXPECT_EQ(first, second);

  // A fresh network with the same settings agrees as well.
  auto other = fullSunNetwork(1.8);
  other->setModulation(2.0, 1.5);
  other->windMultiplier = 2.5;
  other->reset();
  netmeasure::Noise noise;
  EXPECT_EQ(netmeasure::render(*other, 20000, [&](std::size_t) { return noise(); }), first);
}

TEST(LateNetworkReset, random_walk_seeds_follow_the_folded_generator) {
  LateNetwork net;
  net.prepare(kSr);
  for (uint32_t j = 0; j < 16; ++j) {
    // Products wrap modulo 2^32 in unsigned arithmetic. Each line makes two draws: the first is
    // the walk's previous point, the second is its next point and also the state kept.
    const uint32_t first = j * 107078757u + 194707625u;
    const uint32_t kept = j * 2715146017u + 2786218484u;
    EXPECT_EQ(net.osc.walkState[j], kept);
    EXPECT_DOUBLE_EQ(net.osc.walkPrevious[j], (first >> 8) * (1.0 / 8388608.0) - 1.0);
    EXPECT_DOUBLE_EQ(net.osc.walkNext[j], (kept >> 8) * (1.0 / 8388608.0) - 1.0);
  }
}

TEST(LateNetworkModulation, modulation_moves_the_reads_and_wind_deepens_it) {
  auto spread = [](double wind) {
    auto net = fullSunNetwork(1.8);
    net->windMultiplier = wind;
    float in[16] = {}, out[16];
    // Starting at opposite extremes lets the first sample set both bounds.
    uint32_t lo = ~0u, hi = 0;
    // At 0.45 Hz, 2.5 s covers a little more than one modulation cycle.
    for (int n = 0; n < static_cast<int>(2.5 * kSr); ++n) {
      net->process(in, out);
      lo = std::min(lo, net->readPos[0]);
      hi = std::max(hi, net->readPos[0]);
    }
    return (hi - lo) / 65536.0;
  };
  const double calm = spread(1.0);
  const double windy = spread(3.0);
  // 0.55 ms at 48 kHz is 26.4 samples of depth; the line moves a good share of it.
  EXPECT_GT(calm, 5.0);
  // A swing of the full depth to both sides would span 52.8 samples.
  EXPECT_LT(calm, 2.0 * 26.4);
  EXPECT_GT(windy, 2.0 * calm);
}

TEST(LateNetworkSetters, design_is_marked_only_when_an_input_changes) {
  LateNetwork net;
  net.prepare(kSr);
  net.setDecay(2.0);
  net.setDamping(1.0, 0.3, 1.2);
  net.setDelayScale(1.0);
  net.snap();
  ASSERT_FALSE(net.designDirty);
  net.setDecay(2.0);
  net.setDamping(1.0, 0.3, 1.2);
  net.setDelayScale(1.0);
  // Replace was not set before, so this also relies on its default being 0.
  net.setReplace(0.0);
  EXPECT_FALSE(net.designDirty);
  net.setReplace(0.4);
  EXPECT_TRUE(net.designDirty);
  // Clears the flag again, so that the next check sees the effect of setDelayScale alone.
  net.snap();
  net.setDelayScale(9.0);  // clamped
  EXPECT_EQ(net.delayScale, 2.5);
  EXPECT_TRUE(net.designDirty);
  net.setModulation(20.0, -1.0);
  EXPECT_EQ(net.depthMs, 8.0);
  // The clamped 8 ms becomes 384 samples.
  EXPECT_DOUBLE_EQ(net.depthTarget, 8.0 * 0.001 * kSr);
  EXPECT_EQ(net.rateHz, 0.0);
}

TEST(LateNetworkSetters, prepare_without_a_usable_rate_still_renders_finite_audio) {
  LateNetwork net;
  net.prepare(0.0);
  float in[16] = {1.0f}, out[16];
  for (int n = 0; n < 4000; ++n) {
    net.process(in, out);
    in[0] = 0.0f;
    for (float v : out) ASSERT_TRUE(std::isfinite(v));
  }
}
