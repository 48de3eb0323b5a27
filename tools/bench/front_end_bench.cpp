// Per-sample cost of a voice's input stages: early reflections (settled and gliding), the
// Bloom cloud (active at Bloom 100 % and inactive) and one input-diffuser allpass chain, and
// of a whole mode voice sample by sample against by block. Items are stereo samples (mono
// for the allpass chain), so the time per item is ns/sample.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/AllpassChain4.h"
#include "engine/BloomCloud.h"
#include "engine/DspCommon.h"
#include "engine/EarlyReflections.h"
#include "engine/ModeVoice.h"

namespace {

constexpr double kRate = 48000.0;
// Must stay a multiple of kChunk: the block loops step by kChunk and always process a full chunk,
// so a remainder would read past the end of the input. Here it is four chunks.
constexpr int kBlock = 4096;
constexpr int kChunk = 1024;  // the engine's render chunk

// The same seed gives the same kBlock samples on each run. Callers use different seeds for left
// and right so that the two channels are not identical.
std::vector<float> noise(uint32_t seed) {
  std::vector<float> x(kBlock);
  for (float& v : x) {
    seed = dsp::lcgNext(seed);
    v = static_cast<float>(dsp::lcgUnit(seed) - 0.5);
  }
  return x;
}

// The settled case keeps the scale at 0.3 throughout. The gliding case looks at the taps once per
// iteration, that is once every 4096 samples, outside the sample loop.
void earlyReflections(benchmark::State& state, bool gliding) {
  EarlyReflections er;
  er.prepare(kRate);
  er.setDecay(55.0);
  const auto inL = noise(1), inR = noise(2);
  double scale = 0.3;
  er.setTimeScale(scale);
  er.snapTaps();
  for (auto _ : state) {
    // Far-apart scales keep every tap gliding for seconds; flip back before they arrive.
    if (gliding && (er.glidesIdle || er.settledL[0])) {
      // Alternates between the two ends: 0.3 is below 1 and becomes 2.6, and 2.6 becomes 0.3.
      scale = scale < 1.0 ? 2.6 : 0.3;
      er.setTimeScale(scale);
    }
    float l = 0.0f, r = 0.0f;
    for (int n = 0; n < kBlock; ++n) {
      er.process(inL[n], inR[n], l, r);
      // Forces both outputs to exist after each sample, so the compiler can neither drop the work
      // nor merge it across samples. This is what separates the case from the block version.
      benchmark::DoNotOptimize(l);
      benchmark::DoNotOptimize(r);
    }
  }
  state.SetItemsProcessed(state.iterations() * kBlock);
}

// The same set-up and input as earlyReflections(), so the two differ by the call style. The glide
// check runs before each chunk here, four times per iteration.
void earlyReflectionsBlock(benchmark::State& state, bool gliding) {
  EarlyReflections er;
  er.prepare(kRate);
  er.setDecay(55.0);
  const auto inL = noise(1), inR = noise(2);
  std::vector<float> outL(kChunk), outR(kChunk);
  double scale = 0.3;
  er.setTimeScale(scale);
  er.snapTaps();
  for (auto _ : state) {
    for (int at = 0; at < kBlock; at += kChunk) {
      if (gliding && (er.glidesIdle || er.settledL[0])) {
        scale = scale < 1.0 ? 2.6 : 0.3;
        er.setTimeScale(scale);
      }
      // Only the input moves along, at 0, 1024, 2048 and 3072. Each chunk overwrites the same
      // output buffers.
      er.processBlock(inL.data() + at, inR.data() + at, outL.data(), outR.data(), kChunk);
      benchmark::DoNotOptimize(outL.data());
      benchmark::DoNotOptimize(outR.data());
    }
  }
  // Four chunks of 1024 make up kBlock samples, the same item count as in the sample-by-sample
  // case.
  state.SetItemsProcessed(state.iterations() * kBlock);
}

void BM_EarlyReflectionsSettled(benchmark::State& state) { earlyReflections(state, false); }
void BM_EarlyReflectionsSettledBlock(benchmark::State& state) {
  earlyReflectionsBlock(state, false);
}
void BM_EarlyReflectionsGlidingBlock(benchmark::State& state) {
  earlyReflectionsBlock(state, true);
}
void BM_EarlyReflectionsGliding(benchmark::State& state) { earlyReflections(state, true); }

// Bloom is a fraction here, 1.0 for 100 %. When ramping, the argument only sets the starting point
// and the loop picks the later targets.
void bloomCloud(benchmark::State& state, double bloom, bool ramping) {
  BloomCloud cloud;
  cloud.build(kRate);
  cloud.setBloom(bloom);
  cloud.startAt();
  const auto inL = noise(3), inR = noise(4);
  bool up = false;
  for (auto _ : state) {
    if (ramping) {
      // A new Bloom every chunk: the worst case, a ramp across every sample.
      cloud.setBloom((up = !up) ? 1.0 : 0.9);
      // The ramp is as long as the iteration's sample loop, so the next one is set just as this
      // one has run its length.
      cloud.startRamp(kBlock);
    }
    float l = 0.0f, r = 0.0f;
    for (int n = 0; n < kBlock; ++n) {
      cloud.process(inL[n], inR[n], l, r);
      benchmark::DoNotOptimize(l);
      benchmark::DoNotOptimize(r);
    }
  }
  state.SetItemsProcessed(state.iterations() * kBlock);
}

void bloomCloudBlock(benchmark::State& state, double bloom, bool ramping) {
  BloomCloud cloud;
  cloud.build(kRate);
  cloud.setBloom(bloom);
  cloud.startAt();
  const auto inL = noise(3), inR = noise(4);
  std::vector<float> outL(kChunk), outR(kChunk);
  bool up = false;
  for (auto _ : state) {
    for (int at = 0; at < kBlock; at += kChunk) {
      if (ramping) {
        // The flag flips before it is used, so the targets run 1.0, 0.9, 1.0 and so on. The first
        // target equals the starting Bloom; from the second chunk on the target differs from the
        // one before.
        cloud.setBloom((up = !up) ? 1.0 : 0.9);
        // The ramp lasts one chunk, so an iteration holds four ramps where bloomCloud() has one
        // over all 4096 samples.
        cloud.startRamp(kChunk);
      }
      cloud.processBlock(inL.data() + at, inR.data() + at, outL.data(), outR.data(), kChunk);
      benchmark::DoNotOptimize(outL.data());
      benchmark::DoNotOptimize(outR.data());
    }
  }
  state.SetItemsProcessed(state.iterations() * kBlock);
}

void BM_BloomCloudFull(benchmark::State& state) { bloomCloud(state, 1.0, false); }
void BM_BloomCloudFullBlock(benchmark::State& state) { bloomCloudBlock(state, 1.0, false); }
void BM_BloomCloudRampingBlock(benchmark::State& state) { bloomCloudBlock(state, 1.0, true); }
void BM_BloomCloudRamping(benchmark::State& state) { bloomCloud(state, 1.0, true); }
// With Bloom at 0 process() is still called for each sample, so this shows what the cloud costs
// while it is inactive.
void BM_BloomCloudInactive(benchmark::State& state) { bloomCloud(state, 0.0, false); }
void BM_BloomCloudInactiveBlock(benchmark::State& state) { bloomCloudBlock(state, 0.0, false); }

void BM_AllpassChain4(benchmark::State& state) {
  AllpassChain4 chain;
  // 0.05 s at 48 kHz is 2400 samples, plus 8 gives 2408, well above the longest delay used here,
  // 1022.
  chain.allocate(8 + static_cast<int>(0.05 * kRate));
  const int delays[4] = {350, 523, 724, 1022};  // Full Sun, left, 48 kHz
  chain.setDelays(delays, 0.62f);
  const auto in = noise(5);
  for (auto _ : state) {
    for (int n = 0; n < kBlock; ++n) {
      float y = chain.process(in[n]);
      benchmark::DoNotOptimize(y);
    }
  }
  state.SetItemsProcessed(state.iterations() * kBlock);
}

void BM_AllpassChain4Block(benchmark::State& state) {
  AllpassChain4 chain;
  chain.allocate(8 + static_cast<int>(0.05 * kRate));
  // The same delays and coefficient as in BM_AllpassChain4; keep them equal or the two times no
  // longer compare.
  const int delays[4] = {350, 523, 724, 1022};
  chain.setDelays(delays, 0.62f);
  const auto in = noise(5);
  std::vector<float> buf(kChunk);
  for (auto _ : state) {
    for (int at = 0; at < kBlock; at += kChunk) {
      // processBlock() works in place, so each chunk starts from a fresh copy of the noise.
      // Without it the chain would be fed its own earlier output. The copy is inside the timed
      // loop and counts towards the result.
      std::copy(in.begin() + at, in.begin() + at + kChunk, buf.begin());
      chain.processBlock(buf.data(), kChunk);
      benchmark::DoNotOptimize(buf.data());
    }
  }
  state.SetItemsProcessed(state.iterations() * kBlock);
}

// A voice started the way the engine starts one, in the mode given by the argument, with
// Bloom 100 % (Cloudy) and Radiance 50 % (Full Sun) so that each mode's own stage runs.
void modeVoice(benchmark::State& state, bool byBlock) {
  auto v = std::make_unique<ModeVoice>();
  EngineSettings s;
  s.bloom = 1.0;
  s.radiance = 0.5;
  const int mode = static_cast<int>(state.range(0));
  v->prepare(kRate);
  v->start(mode, s);
  const auto inL = noise(6), inR = noise(7);
  std::vector<float> outL(kChunk), outR(kChunk);
  for (auto _ : state) {
    for (int at = 0; at < kBlock; at += kChunk) {
      // Called once before each chunk in both variants, so its cost is in both times and the
      // difference comes from how the samples are processed.
      v->processChunkControl(kChunk);
      if (byBlock) {
        v->processBlock(inL.data() + at, inR.data() + at, outL.data(), outR.data(), kChunk);
      } else {
        for (int n = 0; n < kChunk; ++n) v->process(inL[at + n], inR[at + n], outL[n], outR[n]);
      }
      benchmark::DoNotOptimize(outL.data());
      benchmark::DoNotOptimize(outR.data());
    }
  }
  state.SetItemsProcessed(state.iterations() * kBlock);
}

void BM_ModeVoice(benchmark::State& state) { modeVoice(state, false); }
void BM_ModeVoiceBlock(benchmark::State& state) { modeVoice(state, true); }

}  // namespace

BENCHMARK(BM_EarlyReflectionsSettled);
BENCHMARK(BM_EarlyReflectionsGliding);
BENCHMARK(BM_EarlyReflectionsSettledBlock);
BENCHMARK(BM_EarlyReflectionsGlidingBlock);
BENCHMARK(BM_BloomCloudFull);
BENCHMARK(BM_BloomCloudRamping);
BENCHMARK(BM_BloomCloudFullBlock);
BENCHMARK(BM_BloomCloudRampingBlock);
BENCHMARK(BM_BloomCloudInactive);
BENCHMARK(BM_BloomCloudInactiveBlock);
BENCHMARK(BM_AllpassChain4);
BENCHMARK(BM_AllpassChain4Block);
// DenseRange includes both ends and steps by one, so each mode number from kCloudy to kEclipse
// gets its own run. The block variant uses the same range, which pairs the results mode by mode.
BENCHMARK(BM_ModeVoice)->DenseRange(kCloudy, kEclipse);
BENCHMARK(BM_ModeVoiceBlock)->DenseRange(kCloudy, kEclipse);

BENCHMARK_MAIN();
