// Renders one named case through the host-block driver, with callgrind's instrumentation
// switched on only around the measured host blocks, and prints the frames rendered. Run it
// under `valgrind --tool=callgrind --instr-atstart=no` (see measure-cost.sh) to get
// instructions per stereo frame of the whole block path.
#include <valgrind/callgrind.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "core/BlockDriver.h"
#include "engine/DspCommon.h"
#include "engine/SimdTypes.h"

namespace {

struct Case {
  const char* name;
  const char* description;
  std::vector<std::pair<ParamId, double>> values;
  bool modeChange;  // measure the 0.5 s after a Full Sun -> Eclipse change
  bool idle = false;  // silent input, measured once the instance sleeps
};

const Case kCases[] = {
    {"fullsun", "Full Sun, all defaults", {}, false},
    {"eclipse", "Eclipse, defaults", {{kMode, 2}}, false},
    {"cloudy", "Cloudy, defaults", {{kMode, 0}}, false},
    {"cloudy-bloom100", "Cloudy, Bloom 100 %", {{kMode, 0}, {kBloom, 100}}, false},
    {"fullsun-dh", "Full Sun, Dual Horizon 60 %", {{kDualHorizon, 60}}, false},
    {"eclipse-dh", "Eclipse, Dual Horizon 60 %", {{kMode, 2}, {kDualHorizon, 60}}, false},
    {"cloudy-dh", "Cloudy, Dual Horizon 60 %", {{kMode, 0}, {kDualHorizon, 60}}, false},
    {"heavy", "Cloudy, Bloom 100, Dual Horizon 60, Gravity 80, Wind 70",
     {{kMode, 0}, {kBloom, 100}, {kDualHorizon, 60}, {kGravity, 80}, {kOzariWind, 70}}, false},
    {"crossfade", "Full Sun -> Eclipse crossfade (0.5 s after the change)", {}, true},
    {"idle", "Full Sun, silent input, asleep", {}, false, true},
};

}  // namespace

int main(int argc, char** argv) {
  // --sse2: the four-wide baseline every x86-64 CPU runs, even where AVX2 is present.
  if (argc == 3 && std::strcmp(argv[2], "--sse2") == 0) {
    simd::forcePath(simd::Path::Sse2);
    --argc;
  }
  if (argc != 2) {
    std::fprintf(stderr, "usage: corvane-cost CASE [--sse2]\ncases:\n");
    for (const Case& c : kCases) std::fprintf(stderr, "  %-16s %s\n", c.name, c.description);
    return 2;
  }
  const Case* chosen = nullptr;
  for (const Case& c : kCases)
    if (std::strcmp(c.name, argv[1]) == 0) chosen = &c;
  if (!chosen) {
    std::fprintf(stderr, "corvane-cost: unknown case '%s'\n", argv[1]);
    return 2;
  }

  const double sr = 48000.0;
  const int block = 512;
  ParamSnapshot values = defaultSnapshot();
  for (const auto& [id, v] : chosen->values) values[id] = v;

  std::vector<double> inL(block), inR(block), outL(block), outR(block);
  uint32_t seed = 1;
  auto fill = [&] {
    for (int i = 0; i < block; ++i) {
      seed = dsp::lcgNext(seed);
      inL[i] = 0.25 * (dsp::lcgUnit(seed) * 2.0 - 1.0);
      seed = dsp::lcgNext(seed);
      inR[i] = 0.25 * (dsp::lcgUnit(seed) * 2.0 - 1.0);
    }
  };
  const double* ins[2] = {inL.data(), inR.data()};
  double* outs[2] = {outL.data(), outR.data()};

  auto driver = std::make_unique<BlockDriver>();
  driver->reset(sr, values);
  // Half a second to settle designs, glides and ramps.
  for (int b = 0; b < static_cast<int>(0.5 * sr / block); ++b) {
    fill();
    driver->process(ins, 2, outs, 2, block, values);
  }
  if (chosen->modeChange) values[kMode] = 2;
  if (chosen->idle) {
    seed = 0;
    std::fill(inL.begin(), inL.end(), 0.0);
    std::fill(inR.begin(), inR.end(), 0.0);
    for (int b = 0; b < static_cast<int>(8.0 * sr / block) && !driver->isAsleep(); ++b)
      driver->process(ins, 2, outs, 2, block, values);
    if (!driver->isAsleep()) {
      std::fprintf(stderr, "corvane-cost: the idle case did not fall asleep\n");
      return 1;
    }
  }

  // COST_SECONDS lengthens the measured stretch, for sampling profilers such as perf.
  const char* secondsText = std::getenv("COST_SECONDS");
  const double seconds = secondsText ? std::clamp(std::atof(secondsText), 0.5, 600.0) : 0.5;
  const int blocks = static_cast<int>(seconds * sr / block);
  long frames = 0;
  for (int b = 0; b < blocks; ++b) {
    if (!chosen->idle) fill();  // outside the measurement
    CALLGRIND_START_INSTRUMENTATION;
    driver->process(ins, 2, outs, 2, block, values);
    CALLGRIND_STOP_INSTRUMENTATION;
    frames += block;
  }
  std::printf("%s: %ld frames (%s)\n", chosen->name, frames, simd::pathName(simd::preferredPath()));
  return 0;
}
