// The block entry point and the vector paths of both feedback networks against the
// one-sample path: same bits for any block split, on either instruction set, and after reset.
#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "engine/FeedbackNetworkMeasure.h"
#include "engine/HorizonNetwork.h"
#include "engine/LateNetwork.h"
#include "engine/PathsHere.h"

namespace {

constexpr double kSr = 48000.0;

// Spread and pick-up weights for a network of N lines. The four patterns differ, and inR repeats
// every three lines, so swapped channels or a wrong order inside a group of four lines would
// change the output.
template <int N>
struct Weights {
  float inL[N], inR[N], outL[N], outR[N];
  Weights() {
    for (int j = 0; j < N; ++j) {
      inL[j] = netmeasure::spreadSign<N>(j);
      inR[j] = (j % 3 == 1 ? -0.5f : 0.75f);
      outL[j] = (j & 1) ? -1.0f : 1.0f;
      outR[j] = netmeasure::spreadSign<N>(j + 1) * 0.5f;
    }
  }
};

// Stereo input with a burst, silence, a loud stretch and a ramping gain.
struct Feed {
  std::vector<float> l, r, gain;
  explicit Feed(std::size_t n) : l(n), r(n), gain(n) {
    netmeasure::Noise noise;
    for (std::size_t i = 0; i < n; ++i) {
      // With 76800 frames the silence covers 19201 to 38399, so the freeze that steer() starts at
      // 25600 catches the tail alone, and noise returns while the network is still frozen.
      const bool quiet = i > n / 4 && i < n / 2;
      l[i] = quiet ? 0.0f : noise();
      r[i] = quiet ? 0.0f : 0.5f * noise();
      gain[i] = 0.2f + 0.6f * static_cast<float>(i) / static_cast<float>(n);
    }
  }
};

// What the network is put through between blocks: glides, modulation, freeze.
template <class Net>
void steer(Net& net, std::size_t frame, std::size_t total) {
  // These equality tests need callers to pass each frame number exactly once. With 76800 frames
  // the steps fall at 9600, 15360, 25600, 51200 and 57600.
  if (frame == total / 8) net.setDelayScale(0.4);
  if (frame == total / 5) net.windMultiplier = 3.0;
  if (frame == total / 3) {
    net.setReplace(0.6);
    net.setFreeze(true);
  }
  // Replace is not set back when the freeze ends, so a network that is used again has to undo it.
  if (frame == total * 2 / 3) net.setFreeze(false);
  if (frame == total * 3 / 4) net.setModulation(4.0, 2.0);
}

template <class Net>
struct Output {
  std::vector<float> l, r;
};

// Block starts for sizes cycled through `sizes` over n frames.
std::vector<std::size_t> blockStarts(std::size_t n, const std::vector<int>& sizes) {
  std::vector<std::size_t> starts;
  // {3, 16, 17, 1, 5} gives starts 0, 3, 19, 36, 37, 42, 45 and so on. The list must not be empty
  // and its sizes must be positive, or the loop would divide by zero or fail to advance.
  for (std::size_t i = 0, b = 0; i < n; i += sizes[b++ % sizes.size()]) starts.push_back(i);
  // The end is added as a last start, so a block's length is the difference of two neighbours,
  // even for a short final block.
  starts.push_back(n);
  return starts;
}

// Frame by frame through process(), the spread and pick-up done here as processBlock defines
// them; the steering of a block's frames happens at the block's first frame, as below.
template <class Net>
Output<Net> renderPerSample(Net& net, const Feed& feed, const Weights<Net::kLines>& w,
                            const std::vector<std::size_t>& starts) {
  constexpr int N = Net::kLines;
  const std::size_t n = feed.l.size();
  Output<Net> out{std::vector<float>(n), std::vector<float>(n)};
  for (std::size_t b = 0; b + 1 < starts.size(); ++b) {
    // A block cannot be steered midway, so a change due inside it moves to its start: with blocks
    // of 2047, the one for frame 9600 takes effect at 8188.
    for (std::size_t k = starts[b]; k < starts[b + 1]; ++k) steer(net, k, n);
    for (std::size_t i = starts[b]; i < starts[b + 1]; ++i) {
      float in[N], y[N];
      // Float rounding depends on how terms are grouped, so the two products are added first and
      // the gain is applied last.
      for (int j = 0; j < N; ++j)
        in[j] = (feed.r[i] * w.inR[j] + feed.l[i] * w.inL[j]) * feed.gain[i];
      net.process(in, y);
      float accL[4] = {}, accR[4] = {};
      for (int j = 0; j < N; j += 4)
        for (int q = 0; q < 4; ++q) {
          accL[q] += y[j + q] * w.outL[j + q];
          accR[q] += y[j + q] * w.outR[j + q];
        }
      out.l[i] = (accL[0] + accL[1]) + (accL[2] + accL[3]);
      out.r[i] = (accR[0] + accR[1]) + (accR[2] + accR[3]);
    }
  }
  return out;
}

// Through processBlock() in blocks whose sizes cycle through `sizes`.
template <class Net>
Output<Net> renderBlocks(Net& net, const Feed& feed, const Weights<Net::kLines>& w,
                         const std::vector<int>& sizes) {
  const std::size_t n = feed.l.size();
  const auto starts = blockStarts(n, sizes);
  Output<Net> out{std::vector<float>(n), std::vector<float>(n)};
  for (std::size_t b = 0; b + 1 < starts.size(); ++b) {
    const std::size_t i = starts[b];
    for (std::size_t k = i; k < starts[b + 1]; ++k) steer(net, k, n);
    net.processBlock(&feed.l[i], &feed.r[i], &feed.gain[i], w.inL, w.inR, w.outL, w.outR,
                     &out.l[i], &out.r[i], static_cast<int>(starts[b + 1] - i));
  }
  return out;
}

// Compares stored bytes, which is stricter than == for zeros: 0.0 and -0.0 differ. The size check
// comes first so memcmp stays within both buffers.
bool sameBits(const std::vector<float>& a, const std::vector<float>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

std::size_t firstDifference(const std::vector<float>& a, const std::vector<float>& b) {
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::memcmp(&a[i], &b[i], sizeof(float)) != 0) return i;
  return a.size();
}

// Prepared on the path: the ring layout follows it.
template <class Net>
std::unique_ptr<Net> makeNet(simd::Path path) {
  auto net = std::make_unique<Net>();
  {
    ForcedPath forced(path);
    net->prepare(kSr);
  }
  net->setModulation(1.5, 0.9);
  return net;
}

template <class Net>
class FeedbackBlockTest : public ::testing::Test {};
using Networks = ::testing::Types<LateNetwork, HorizonNetwork>;
// Each TYPED_TEST below runs once for each of the two networks.
TYPED_TEST_SUITE(FeedbackBlockTest, Networks);

}  // namespace

TYPED_TEST(FeedbackBlockTest, block_output_matches_process_per_sample_bit_for_bit) {
  using Net = TypeParam;
  // Through a size glide, wind, freeze in and out (with Replace) and a modulation change.
  const Feed feed(static_cast<std::size_t>(1.6 * kSr));
  const Weights<Net::kLines> w;
  const std::vector<std::vector<int>> splits = {{1}, {3, 16, 17, 1, 5}, {16}, {64}, {512}, {2047}};
  // The unfused paths: a fused one also fuses the block's spread and pick-up, which the
  // per-sample reference computes here apart.
  for (simd::Path path : {simd::Path::Sse2, simd::Path::Avx2}) {
    if (!simd::cpuRuns(path)) continue;
    for (const auto& sizes : splits) {
      auto ref = makeNet<Net>(path);
      auto net = makeNet<Net>(path);
      const auto expected = renderPerSample(*ref, feed, w, blockStarts(feed.l.size(), sizes));
      const auto got = renderBlocks(*net, feed, w, sizes);
      EXPECT_TRUE(sameBits(got.l, expected.l))
          << simd::pathName(path) << ", first block " << sizes[0] << ": left differs from frame "
          << firstDifference(got.l, expected.l);
      EXPECT_TRUE(sameBits(got.r, expected.r))
          << simd::pathName(path) << ", first block " << sizes[0] << ": right differs from frame "
          << firstDifference(got.r, expected.r);
    }
  }
}

// The fused paths run eight frames of a line at once wherever the reads allow it and fall
// back to frame by frame elsewhere; both must give the same bits and leave the same state.
TYPED_TEST(FeedbackBlockTest, eight_frames_at_once_render_what_frame_by_frame_renders) {
  using Net = TypeParam;
  struct Case {
    const char* name;
    double delayScale;  // 0.1: reads shorter than eight frames, which must fall back
    double depthMs, rateHz, wind;
    std::vector<int> sizes;
  };
  const Case cases[] = {
      {"defaults, blocks of 512", 1.0, 1.5, 0.9, 1.0, {512}},
      {"odd blocks", 1.0, 1.5, 0.9, 1.0, {37, 3, 16, 17, 1, 5}},
      {"smallest size", 0.1, 1.5, 0.9, 1.0, {512}},
      {"deep fast modulation and wind", 1.3, 8.0, 6.0, 4.0, {256, 7}},
      {"largest size", 2.5, 4.0, 2.0, 2.0, {2047}},
  };
  const Feed feed(static_cast<std::size_t>(1.2 * kSr));
  const Weights<Net::kLines> w;
  int fusedPaths = 0;
  for (simd::Path path : pathsHere()) {
    if (!Net::fusedKit(path)) continue;
    ++fusedPaths;
    for (const Case& c : cases) {
      std::unique_ptr<Net> nets[2] = {makeNet<Net>(path), makeNet<Net>(path)};
      EXPECT_TRUE(nets[0]->eightFrames);
      nets[1]->eightFrames = false;
      Output<Net> out[2];
      for (int k = 0; k < 2; ++k) {
        nets[k]->setDelayScale(c.delayScale);
        nets[k]->setModulation(c.depthMs, c.rateHz);
        nets[k]->windMultiplier = c.wind;
        nets[k]->reset();
        out[k] = renderBlocks(*nets[k], feed, w, c.sizes);  // steered: glides, freeze in and out
      }
      const std::string where = std::string(simd::pathName(path)) + ", " + c.name;
      EXPECT_TRUE(sameBits(out[0].l, out[1].l))
          << where << ": left differs from frame " << firstDifference(out[0].l, out[1].l);
      EXPECT_TRUE(sameBits(out[0].r, out[1].r))
          << where << ": right differs from frame " << firstDifference(out[0].r, out[1].r);
      EXPECT_TRUE(nets[0]->lines.data == nets[1]->lines.data) << where;
      EXPECT_TRUE(nets[0]->allpasses.data == nets[1]->allpasses.data) << where;
      EXPECT_EQ(std::memcmp(nets[0]->readPos, nets[1]->readPos, sizeof nets[0]->readPos), 0) << where;
      EXPECT_EQ(std::memcmp(nets[0]->dampState, nets[1]->dampState, sizeof nets[0]->dampState), 0)
          << where;
    }
  }
  if (fusedPaths == 0) GTEST_SKIP() << "no fused path on this CPU";
}

TYPED_TEST(FeedbackBlockTest, the_unfused_instruction_sets_render_the_same_bits) {
  using Net = TypeParam;
  if (!simd::cpuRuns(simd::Path::Avx2)) GTEST_SKIP() << "no AVX2 on this CPU";
  const Feed feed(static_cast<std::size_t>(1.6 * kSr));
  const Weights<Net::kLines> w;
  auto sse = makeNet<Net>(simd::Path::Sse2);
  auto avx = makeNet<Net>(simd::Path::Avx2);
  const auto a = renderBlocks(*sse, feed, w, {256});
  const auto b = renderBlocks(*avx, feed, w, {256});
  EXPECT_TRUE(sameBits(a.l, b.l)) << "left differs from frame " << firstDifference(a.l, b.l);
  EXPECT_TRUE(sameBits(a.r, b.r)) << "right differs from frame " << firstDifference(a.r, b.r);
  // The whole loop state agrees too, not just what the pick-up sees.
  EXPECT_EQ(std::memcmp(sse->readPos, avx->readPos, sizeof sse->readPos), 0);
  EXPECT_EQ(std::memcmp(sse->readStep, avx->readStep, sizeof sse->readStep), 0);
  EXPECT_EQ(std::memcmp(sse->dampState, avx->dampState, sizeof sse->dampState), 0);
  EXPECT_EQ(std::memcmp(sse->lineGain, avx->lineGain, sizeof sse->lineGain), 0);
  EXPECT_EQ(std::memcmp(sse->currentDelay, avx->currentDelay, sizeof sse->currentDelay), 0);
  EXPECT_TRUE(sse->lines.data == avx->lines.data);
}

TYPED_TEST(FeedbackBlockTest, same_block_input_after_reset_renders_the_same_bits) {
  using Net = TypeParam;
  const Feed feed(static_cast<std::size_t>(kSr));
  const Weights<Net::kLines> w;
  for (simd::Path path : pathsHere()) {
    auto net = makeNet<Net>(path);
    net->reset();
    const auto first = renderBlocks(*net, feed, w, {100, 28});
    // Undo the steering, then reset: the state left by the run must not leak into the next.
    net->setDelayScale(1.0);
    net->setModulation(1.5, 0.9);
    net->windMultiplier = 1.0;
    net->setReplace(0.0);
    net->setFreeze(false);
    net->reset();
    const auto second = renderBlocks(*net, feed, w, {100, 28});
    EXPECT_TRUE(sameBits(first.l, second.l)) << simd::pathName(path);
    EXPECT_TRUE(sameBits(first.r, second.r)) << simd::pathName(path);
  }
}

TYPED_TEST(FeedbackBlockTest, reset_after_any_run_clears_the_rings_and_a_second_reset_keeps_them) {
  using Net = TypeParam;
  const Feed feed(static_cast<std::size_t>(0.5 * kSr));
  const Weights<Net::kLines> w;
  // What runs between prepare() and the reset: the rings are cleared again only when
  // something has written them.
  struct Case {
    const char* name;
    int perSample;  // frames through process()
    int block;      // frames through processBlock()
    int resets;
  };
  const Case cases[] = {
      {"nothing run, two resets", 0, 0, 2},
      {"one sample through process()", 1, 0, 1},
      {"a second of process()", 48000, 0, 1},
      {"one frame through processBlock()", 0, 1, 1},
      {"a second of processBlock(), then two resets", 0, 48000, 2},
      {"an empty block", 0, 0, 1},
      {"both entry points", 300, 700, 1},
  };
  for (simd::Path path : pathsHere()) {
    auto fresh = makeNet<Net>(path);
    fresh->reset();  // takes up the modulation set after prepare(), as the cases' resets do
    const auto expected = renderBlocks(*fresh, feed, w, {512});
    for (const Case& c : cases) {
      auto net = makeNet<Net>(path);
      float in[Net::kLines], y[Net::kLines];
      for (int i = 0; i < c.perSample; ++i) {
        for (int j = 0; j < Net::kLines; ++j) in[j] = feed.l[i % feed.l.size()] * w.inL[j];
        net->process(in, y);
      }
      std::vector<float> l(std::max(c.block, 1)), r(l.size()), g(l.size(), 1.0f);
      std::vector<float> x(l.size(), 0.5f);
      net->processBlock(x.data(), x.data(), g.data(), w.inL, w.inR, w.outL, w.outR, l.data(),
                        r.data(), c.block);
      for (int k = 0; k < c.resets; ++k) net->reset();
      EXPECT_TRUE(std::all_of(net->lines.data.begin(), net->lines.data.end(),
                              [](float v) { return v == 0.0f; }))
          << simd::pathName(path) << ", " << c.name;
      const auto got = renderBlocks(*net, feed, w, {512});
      EXPECT_TRUE(sameBits(got.l, expected.l) && sameBits(got.r, expected.r))
          << simd::pathName(path) << ", " << c.name << ": differs from frame "
          << firstDifference(got.l, expected.l);
    }
  }
}

TYPED_TEST(FeedbackBlockTest, a_non_finite_block_input_never_reaches_the_output) {
  using Net = TypeParam;
  for (simd::Path path : pathsHere()) {
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
      auto net = makeNet<Net>(path);
      const Weights<Net::kLines> w;
      Feed feed(9600);
      feed.l[300] = bad;
      std::vector<float> l(feed.l.size()), r(feed.l.size());
      net->processBlock(feed.l.data(), feed.r.data(), feed.gain.data(), w.inL, w.inR, w.outL, w.outR,
                        l.data(), r.data(), static_cast<int>(l.size()));
      double energy = 0.0;
      for (std::size_t i = 0; i < l.size(); ++i) {
        ASSERT_TRUE(std::isfinite(l[i]) && std::isfinite(r[i])) << "frame " << i;
        if (i > 400) energy += static_cast<double>(l[i]) * l[i];
      }
      EXPECT_GT(energy, 1e-3);
    }
  }
}
