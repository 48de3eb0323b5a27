// Whole host-block path per mode and with the heavy features: ns per stereo frame.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "core/BlockDriver.h"
#include "engine/DspCommon.h"

namespace {

// One block of white noise in -0.5..0.5 per channel.
void fillNoise(std::vector<float>& l, std::vector<float>& r, uint32_t seed) {
  // Left and right take alternate draws from one generator chain, so the channels differ but a
  // seed repeats the same noise on each run. The length comes from l alone; r must be at least as
  // long.
  for (std::size_t i = 0; i < l.size(); ++i) {
    seed = dsp::lcgNext(seed);
    l[i] = static_cast<float>(dsp::lcgUnit(seed) - 0.5);
    seed = dsp::lcgNext(seed);
    r[i] = static_cast<float>(dsp::lcgUnit(seed) - 0.5);
  }
}

// The same snapshot goes to reset() and to each process() call, so no parameter moves while the
// clock runs.
void runEngine(benchmark::State& state, ParamSnapshot values) {
  const int block = 512;
  auto driver = std::make_unique<BlockDriver>();
  driver->reset(48000.0, values);
  std::vector<float> inL(block), inR(block), outL(block), outR(block);
  fillNoise(inL, inR, 3);
  const float* ins[2] = {inL.data(), inR.data()};
  float* outs[2] = {outL.data(), outR.data()};
  // 100 blocks of 512 frames are 51,200 frames, about 1.07 s at 48 kHz, all outside the timed
  // loop.
  for (int b = 0; b < 100; ++b) driver->process(ins, 2, outs, 2, block, values);  // settle
  for (auto _ : state) {
    driver->process(ins, 2, outs, 2, block, values);
    benchmark::DoNotOptimize(outL.data());
  }
  state.SetItemsProcessed(state.iterations() * block);
  // The rate flag gives frames per second over all iterations and kInvert turns it into seconds
  // per frame. With 51.2 us per iteration, 512 frames make 10 M frames/s, reported as 100 ns.
  state.counters["per_frame"] = benchmark::Counter(
      block, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Pairs are applied in order over the defaults: a repeated id keeps its last value, and an empty
// list returns the defaults unchanged.
ParamSnapshot with(std::initializer_list<std::pair<ParamId, double>> changes) {
  ParamSnapshot s = defaultSnapshot();
  for (const auto& [id, v] : changes) s[id] = v;
  return s;
}

// Sets nothing, so it measures whatever defaultSnapshot() holds. Changing the default mode changes
// this case and BM_FullSunDualHorizon, which sets no mode either.
void BM_FullSun(benchmark::State& s) { runEngine(s, with({})); }
void BM_Eclipse(benchmark::State& s) { runEngine(s, with({{kMode, 2}})); }
void BM_Cloudy(benchmark::State& s) { runEngine(s, with({{kMode, 0}})); }
void BM_CloudyBloom100(benchmark::State& s) { runEngine(s, with({{kMode, 0}, {kBloom, 100}})); }
void BM_FullSunDualHorizon(benchmark::State& s) { runEngine(s, with({{kDualHorizon, 60}})); }
void BM_Heavy(benchmark::State& s) {
  runEngine(s, with({{kMode, 0}, {kBloom, 100}, {kDualHorizon, 60}, {kGravity, 80}, {kOzariWind, 70}}));
}

// Full Sun and Eclipse swapped every 30 blocks (0.32 s): nearly every block crossfades.
void BM_Crossfade(benchmark::State& state) {
  const int block = 512;
  ParamSnapshot values = defaultSnapshot();
  auto driver = std::make_unique<BlockDriver>();
  driver->reset(48000.0, values);
  std::vector<float> inL(block), inR(block), outL(block), outR(block);
  fillNoise(inL, inR, 5);
  const float* ins[2] = {inL.data(), inR.data()};
  float* outs[2] = {outL.data(), outR.data()};
  int blocks = 0;
  for (auto _ : state) {
    // The count is raised before the test, so the first swap comes with block 30, not with the
    // first block. Mode 1 becomes 2, and any other value becomes 1.
    if (++blocks % 30 == 0) values[kMode] = values[kMode] == 1 ? 2 : 1;
    driver->process(ins, 2, outs, 2, block, values);
    benchmark::DoNotOptimize(outL.data());
  }
  state.SetItemsProcessed(state.iterations() * block);
  state.counters["per_frame"] = benchmark::Counter(
      block, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Many instances at once, all fed noise or all fed silence long enough to fall asleep:
// ns per stereo frame per instance, to set the sleeping cost against the running one.
void runInstances(benchmark::State& state, bool silent) {
  const int block = 512, count = static_cast<int>(state.range(0));
  const ParamSnapshot values = defaultSnapshot();
  std::vector<std::unique_ptr<BlockDriver>> drivers;
  std::vector<float> inL(block), inR(block), outL(block), outR(block);
  fillNoise(inL, inR, 9);
  const float* ins[2] = {inL.data(), inR.data()};
  float* outs[2] = {outL.data(), outR.data()};
  // Each instance first gets one block of noise, in the silent case too, so that sleep is reached
  // from a running state. All instances write to the same output buffers, one after the other.
  for (int k = 0; k < count; ++k) {
    drivers.push_back(std::make_unique<BlockDriver>());
    drivers.back()->reset(48000.0, values);
    drivers.back()->process(ins, 2, outs, 2, block, values);
  }
  // Zeroed in place: ins still points into these vectors, so the calls below need no change.
  if (silent) {
    std::fill(inL.begin(), inL.end(), 0.0f);
    std::fill(inR.begin(), inR.end(), 0.0f);
  }
  for (int b = 0; b < 1000; ++b)  // about 10.7 s: past the tail and the quiet second
    for (auto& d : drivers) d->process(ins, 2, outs, 2, block, values);
  // An awake instance in the silent case, or a sleeping one in the noise case, would time the
  // wrong thing. After SkipWithError the timed loop runs no iteration and the case is reported as
  // an error.
  for (const auto& d : drivers)
    if (d->isAsleep() != silent) state.SkipWithError("instances not in the expected state");
  for (auto _ : state) {
    for (auto& d : drivers) d->process(ins, 2, outs, 2, block, values);
    benchmark::DoNotOptimize(outL.data());
  }
  state.SetItemsProcessed(state.iterations() * block * count);
  // One iteration handles block x count frames, with 64 instances 32,768, so the inverted rate is
  // the time for one frame of one instance.
  state.counters["per_instance_frame"] = benchmark::Counter(
      static_cast<double>(block) * count,
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
void BM_InstancesRunning(benchmark::State& s) { runInstances(s, false); }
void BM_InstancesAsleep(benchmark::State& s) { runInstances(s, true); }

BENCHMARK(BM_FullSun);
BENCHMARK(BM_Eclipse);
BENCHMARK(BM_Cloudy);
BENCHMARK(BM_CloudyBloom100);
BENCHMARK(BM_FullSunDualHorizon);
BENCHMARK(BM_Heavy);
BENCHMARK(BM_Crossfade);
// Both cases use the same count, so their per-instance figures compare directly.
BENCHMARK(BM_InstancesRunning)->Arg(64);
BENCHMARK(BM_InstancesAsleep)->Arg(64);

}  // namespace

BENCHMARK_MAIN();
