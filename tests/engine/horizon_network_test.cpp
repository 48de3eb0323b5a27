/*
 * Checks a HorizonNetwork at 48 kHz on two levels: the numbers that prepare() and configure()
 * leave in its fields, and the sound it renders from impulses and noise. The render tests call
 * prepare(), configure() and reset() in that order before the first sample. Decay and hold are
 * judged from measured power within a tolerance, while input blocking during a hold and
 * repeatability after a reset need exact equality. Each test builds its own networks, so no state
 * passes between tests.
 */
#include "engine/HorizonNetwork.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "engine/FeedbackNetworkMeasure.h"

namespace {

constexpr double kSr = 48000.0;

// configure() alone leaves designDirty set; the reset() after it clears the flag, so tests start
// from a settled network. The caller owns the result.
std::unique_ptr<HorizonNetwork> configuredNetwork(double decay, double ratio, double size) {
  auto net = std::make_unique<HorizonNetwork>();
  net->prepare(kSr);
  net->configure(decay, ratio, size);
  net->reset();
  return net;
}

}  // namespace

TEST(HorizonNetworkLayout, eight_lines_of_their_own_lengths_without_allpasses) {
  HorizonNetwork net;
  net.prepare(kSr);
  const double expectedMs[8] = {23.7, 29.3, 34.1, 41.3, 47.9, 53.7, 61.1, 67.3};
  for (int i = 0; i < 8; ++i) {
    EXPECT_DOUBLE_EQ(net.baseDelaySeconds[i], expectedMs[i] * 0.001) << i;
    EXPECT_EQ(net.allpassLen[i], 0);
    EXPECT_DOUBLE_EQ(net.currentDelay[i], expectedMs[i] * 0.001 * kSr);
  }
  // This length is per line. The longest line, 67.3 ms at the top scale of 2.5, takes 8076
  // samples, which leaves room for modulation.
  EXPECT_EQ(net.lines.size, 16384);
  EXPECT_EQ(net.allpasses.data.size(), 0u);
  const float s = static_cast<float>(1.0 / std::sqrt(8.0));
  const float expectedSigns[8] = {-s, s, -s, s, -s, -s, -s, -s};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(net.signs[i], expectedSigns[i]) << i;
}

TEST(HorizonNetworkLayout, construction_values_are_in_place_before_any_configuration) {
  HorizonNetwork net;
  net.prepare(kSr);
  EXPECT_EQ(net.delayScale, 1.0);
  EXPECT_EQ(net.decaySeconds, 1.8);
  EXPECT_EQ(net.dampRefSeconds, 0.75);
  EXPECT_EQ(net.dampFloor, 0.25);
  EXPECT_EQ(net.bassMultiplier, 1.3);
  EXPECT_EQ(net.depthMs, 0.6);
  EXPECT_EQ(net.rateHz, 0.3);
  EXPECT_EQ(net.replace, 0.0);
  EXPECT_EQ(net.windMultiplier, 1.0);
  EXPECT_DOUBLE_EQ(net.depthTarget, 0.0006 * kSr);
}

TEST(HorizonNetworkConfigure, decay_damping_and_scale_follow_the_main_settings) {
  // The decay is decay x ratio, up to 120 s, and the damping reference is 0.35 of it, held between
  // 0.5 and 8: 1.8 x 3.0 = 5.4 and 0.35 x 5.4 = 1.89. At the top, 30 x 8 = 240 becomes 120, and
  // 0.35 x 120 = 42 becomes 8.
  const struct {
    double decay, ratio, size;
    double horizonDecay, dampRef, scale;
  } cases[] = {
      {1.8, 3.0, 0.5, 5.4, 1.89, 0.9375 * 1.35},
      {0.2, 1.5, 0.0, 0.3, 0.5, 0.3 * 1.35},  // decay floor, damping floor
      {30.0, 8.0, 0.5, 120.0, 8.0, 0.9375 * 1.35},  // decay ceiling, damping ceiling
      {2.0, 0.5, 1.0, 3.0, 1.05, 2.5},  // ratio at least 1.5; scale 2.7 clamped to 2.5
      {2.0, 20.0, 0.0, 16.0, 5.6, 0.405},  // ratio at most 8
  };
  for (const auto& c : cases) {
    HorizonNetwork net;
    net.prepare(kSr);
    net.configure(c.decay, c.ratio, c.size);
    EXPECT_NEAR(net.decaySeconds, c.horizonDecay, 1e-12) << c.decay << " x " << c.ratio;
    EXPECT_NEAR(net.dampRefSeconds, c.dampRef, 1e-12) << c.decay << " x " << c.ratio;
    EXPECT_EQ(net.dampFloor, 0.25);
    EXPECT_EQ(net.bassMultiplier, 1.3);
    EXPECT_NEAR(net.delayScale, c.scale, 1e-12) << c.size;
    // configure() sets the target of the glide; for size 0.5 that is 1.265625 x 3230.4, about
    // 4088.5 samples.
    EXPECT_NEAR(net.targetDelay[7], c.scale * 0.0673 * kSr, 1e-9);
    EXPECT_EQ(net.depthMs, 1.2);
    EXPECT_DOUBLE_EQ(net.depthTarget, 0.0012 * kSr);
    EXPECT_EQ(net.rateHz, 0.35);
    EXPECT_TRUE(net.designDirty);
  }
}

TEST(HorizonNetworkConfigure, repeating_a_configuration_leaves_design_and_oscillators_alone) {
  auto net = configuredNetwork(1.8, 3.0, 0.5);
  ASSERT_FALSE(net->designDirty);
  const double rot = net->osc.rotCos1[2];
  net->osc.rotCos1[2] = 0.25;  // a retune would overwrite it
  net->configure(1.8, 3.0, 0.5);
  EXPECT_FALSE(net->designDirty);
  EXPECT_EQ(net->osc.rotCos1[2], 0.25);
  net->osc.rotCos1[2] = rot;
  net->configure(2.0, 3.0, 0.5);
  EXPECT_TRUE(net->designDirty);
}

TEST(HorizonNetworkDecay, tail_falls_60_dB_in_decay_times_ratio) {
  const struct {
    double decay, ratio;
  } cases[] = {{0.2, 1.5}, {1.0, 2.0}, {1.8, 3.0}};
  for (const auto& c : cases) {
    auto net = configuredNetwork(c.decay, c.ratio, 0.5);
    const double target = net->decaySeconds;
    // The render stops before the full 60 dB: 0.85 of the decay time covers about 51 dB of fall.
    // For 1.8 x 3.0 the whole render is about 4.69 s.
    const auto count = static_cast<std::size_t>((0.85 * target + 0.1) * kSr);
    const double rt = netmeasure::t30FromPower(netmeasure::impulseBandPower(*net, count), kSr);
    EXPECT_NEAR(rt, target, 0.03 * target) << c.decay << " x " << c.ratio;
  }
}

TEST(HorizonNetworkHold, held_network_takes_no_input_and_keeps_its_energy) {
  auto quiet = configuredNetwork(1.8, 3.0, 0.5);
  auto fed = configuredNetwork(1.8, 3.0, 0.5);
  netmeasure::Noise noise;
  std::vector<float> burst(static_cast<std::size_t>(0.2 * kSr));
  for (auto& s : burst) s = noise();
  // Both networks get the same burst, then 2.5 s of silence for the freeze to fade in. Noise may
  // follow only after that, since the outputs can match exactly only once the input is shut off
  // completely.
  for (auto* net : {quiet.get(), fed.get()}) {
    netmeasure::render(*net, burst.size(), [&](std::size_t n) { return burst[n]; });
    net->setFreeze(true);
    netmeasure::render(*net, static_cast<std::size_t>(2.5 * kSr), [](std::size_t) { return 0.0f; });
  }
  ASSERT_EQ(static_cast<float>(fed->freezeAmount), 1.0f);
  const auto length = static_cast<std::size_t>(3.0 * kSr);
  const auto a = netmeasure::renderLinePower(*quiet, length, [](std::size_t) { return 0.0f; });
  const auto b = netmeasure::renderLinePower(*fed, length, [&](std::size_t) { return noise(); });
  EXPECT_EQ(a, b);
  const auto window = static_cast<std::size_t>(0.2 * kSr);
  const double first = netmeasure::meanPower(a, 0, window);
  const double last = netmeasure::meanPower(a, a.size() - window, window);
  ASSERT_GT(first, 1e-5);
  // Without the hold, a 5.4 s decay would lose about 31 dB between the two windows.
  EXPECT_NEAR(netmeasure::db(last / first), 0.0, 0.1);
}

TEST(HorizonNetworkHold, releasing_the_hold_lets_the_tail_decay_again) {
  auto net = configuredNetwork(0.2, 1.5, 0.0);
  netmeasure::render(*net, 4800, [](std::size_t n) { return n == 0 ? 1.0f : 0.0f; });
  net->setFreeze(true);
  netmeasure::render(*net, 24000, [](std::size_t) { return 0.0f; });
  net->setFreeze(false);
  const auto p = netmeasure::renderLinePower(*net, static_cast<std::size_t>(1.5 * kSr),
                                             [](std::size_t) { return 0.0f; });
  // The decay time is 0.2 x 1.5 = 0.3 s, so the 1.5 s after the release span about five decay
  // times, far more than the 60 dB asked for.
  const auto window = static_cast<std::size_t>(0.05 * kSr);
  EXPECT_LT(netmeasure::db(netmeasure::meanPower(p, p.size() - window, window) /
                           netmeasure::meanPower(p, 0, window)),
            -60.0);
}

TEST(HorizonNetworkGuard, a_nan_input_never_reaches_the_output) {
  auto net = configuredNetwork(1.8, 3.0, 0.5);
  float in[8] = {}, out[8];
  // An impulse goes in first, so the network holds sound that must survive the NaN.
  in[0] = 1.0f;
  net->process(in, out);
  in[0] = 0.0f;
  in[3] = std::numeric_limits<float>::quiet_NaN();
  net->process(in, out);
  in[3] = 0.0f;
  double energy = 0.0;
  for (int n = 0; n < 9600; ++n) {
    net->process(in, out);
    for (float v : out) {
      ASSERT_TRUE(std::isfinite(v));
      energy += static_cast<double>(v) * v;
    }
  }
  // All-zero output would also be finite; the energy shows that the network still sounds after the
  // NaN.
  EXPECT_GT(energy, 1e-3);
}

TEST(HorizonNetworkReset, same_input_after_reset_renders_bit_identical_output) {
  auto net = configuredNetwork(1.8, 3.0, 0.5);
  auto once = [&] {
    // A new generator per call repeats the same sequence, so a difference can only come from state
    // that reset() left behind.
    netmeasure::Noise noise;
    return netmeasure::render(*net, 12000, [&](std::size_t) { return noise(); });
  };
  const auto first = once();
  net->reset();
  EXPECT_EQ(once(), first);
}
