// Cost of one sample of the 16-line late network and of the 8-line Dual Horizon network in
// steady state (modulation on, noise in, design settled), through process() one sample at a
// time and through processBlock() with the stereo spread and pick-up.
//
//   late_network_bench                          ns per sample (per_sample counter)
//   valgrind --tool=callgrind --instr-atstart=no late_network_bench --benchmark_filter=BlockFixed
//                                               instructions: total Ir / (kFixedBlocks x kBlock)
// The *Fixed cases run a fixed number of samples (kFixedBlocks x kBlock) for that use and
// switch callgrind's instrumentation on only around the measured loop.

#include <benchmark/benchmark.h>
#include <valgrind/callgrind.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/HorizonNetwork.h"
#include "engine/LateNetwork.h"

namespace {

constexpr double kSr = 48000.0;
constexpr int kBlock = 1024;
constexpr int kFixedBlocks = 200;

std::vector<float> noiseBlock(int lines) {
  std::vector<float> v(static_cast<std::size_t>(kBlock) * lines);
  uint32_t s = 12345u;
  for (auto& x : v) {
    s = s * 1664525u + 1013904223u;
    x = static_cast<float>(static_cast<double>(s >> 8) / 8388608.0 - 1.0) * 0.1f;
  }
  return v;
}

// Full Sun's late network at default Size and Decay.
std::unique_ptr<LateNetwork> makeLate() {
  auto net = std::make_unique<LateNetwork>();
  net->prepare(kSr);
  net->setDelayScale(1.0);
  net->setDecay(1.8);
  net->setDamping(1.85, 0.48, 1.15);
  net->setModulation(0.55, 0.45);
  net->reset();
  return net;
}

std::unique_ptr<HorizonNetwork> makeHorizon() {
  auto net = std::make_unique<HorizonNetwork>();
  net->prepare(kSr);
  net->configure(1.8, 3.0, 0.5);
  net->reset();
  return net;
}

// Spread and pick-up weights of +-1 like a voice's, and a stereo noise block.
template <int N>
struct StereoFeed {
  float wInL[N], wInR[N], wOutL[N], wOutR[N];
  std::vector<float> inL, inR, gain, outL, outR;
  StereoFeed() : inL(kBlock), inR(kBlock), gain(kBlock, 0.25f), outL(kBlock), outR(kBlock) {
    for (int j = 0; j < N; ++j) {
      wInL[j] = (j * 5 + 1) % 3 ? 1.0f : -1.0f;
      wInR[j] = (j * 7 + 2) % 3 ? -1.0f : 1.0f;
      wOutL[j] = (j * 3 + 1) % 4 < 2 ? 1.0f : -1.0f;
      wOutR[j] = (j * 11 + 3) % 4 < 2 ? -1.0f : 1.0f;
    }
    const auto noise = noiseBlock(2);
    for (int n = 0; n < kBlock; ++n) {
      inL[n] = noise[2 * n];
      inR[n] = noise[2 * n + 1];
    }
  }
  template <class Net>
  void run(Net& net) {
    net.processBlock(inL.data(), inR.data(), gain.data(), wInL, wInR, wOutL, wOutR, outL.data(),
                     outR.data(), kBlock);
  }
};

template <class Net>
void runBlockCalls(benchmark::State& state, Net& net) {
  StereoFeed<Net::kLines> feed;
  for (int b = 0; b < 20; ++b) feed.run(net);
  CALLGRIND_START_INSTRUMENTATION;
  for (auto _ : state) {
    feed.run(net);
    benchmark::DoNotOptimize(feed.outL.data());
    benchmark::DoNotOptimize(feed.outR.data());
  }
  CALLGRIND_STOP_INSTRUMENTATION;
  state.counters["per_sample"] = benchmark::Counter(
      static_cast<double>(kBlock), benchmark::Counter::kIsIterationInvariantRate |
                                       benchmark::Counter::kInvert);
}

void BM_LateNetworkBlock(benchmark::State& state) {
  auto net = makeLate();
  runBlockCalls(state, *net);
}

void BM_HorizonNetworkBlock(benchmark::State& state) {
  auto net = makeHorizon();
  runBlockCalls(state, *net);
}

template <class Net>
void runBlocks(benchmark::State& state, Net& net) {
  constexpr int N = Net::kLines;
  const auto input = noiseBlock(N);
  float out[N];
  // Let the tail build up and the first glides settle before timing.
  for (int b = 0; b < 20; ++b)
    for (int n = 0; n < kBlock; ++n) net.process(&input[static_cast<std::size_t>(n) * N], out);
  CALLGRIND_START_INSTRUMENTATION;
  for (auto _ : state) {
    for (int n = 0; n < kBlock; ++n) {
      net.process(&input[static_cast<std::size_t>(n) * N], out);
      benchmark::DoNotOptimize(out);
    }
  }
  CALLGRIND_STOP_INSTRUMENTATION;
  state.counters["per_sample"] = benchmark::Counter(
      static_cast<double>(kBlock), benchmark::Counter::kIsIterationInvariantRate |
                                       benchmark::Counter::kInvert);
}

void BM_LateNetworkProcess(benchmark::State& state) {
  auto net = makeLate();
  runBlocks(state, *net);
}

void BM_HorizonNetworkProcess(benchmark::State& state) {
  auto net = makeHorizon();
  runBlocks(state, *net);
}

// Size moving: every delay glides and the design is refreshed every 5 ms.
void BM_LateNetworkProcessGliding(benchmark::State& state) {
  auto net = makeLate();
  bool up = true;
  const auto input = noiseBlock(16);
  float out[16];
  for (auto _ : state) {
    if (!net->gliding) {
      net->setDelayScale(up ? 2.5 : 0.3);
      up = !up;
    }
    for (int n = 0; n < kBlock; ++n) {
      net->process(&input[static_cast<std::size_t>(n) * 16], out);
      benchmark::DoNotOptimize(out);
    }
  }
  state.counters["per_sample"] = benchmark::Counter(
      static_cast<double>(kBlock), benchmark::Counter::kIsIterationInvariantRate |
                                       benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(BM_LateNetworkProcess);
BENCHMARK(BM_HorizonNetworkProcess);
BENCHMARK(BM_LateNetworkProcessGliding);
BENCHMARK(BM_LateNetworkBlock);
BENCHMARK(BM_HorizonNetworkBlock);
BENCHMARK(BM_LateNetworkProcess)->Name("BM_LateNetworkProcessFixed")->Iterations(kFixedBlocks);
BENCHMARK(BM_HorizonNetworkProcess)->Name("BM_HorizonNetworkProcessFixed")->Iterations(kFixedBlocks);
BENCHMARK(BM_LateNetworkBlock)->Name("BM_LateNetworkBlockFixed")->Iterations(kFixedBlocks);
BENCHMARK(BM_HorizonNetworkBlock)->Name("BM_HorizonNetworkBlockFixed")->Iterations(kFixedBlocks);

BENCHMARK_MAIN();
