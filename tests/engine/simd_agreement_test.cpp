// Every instruction-set path against the SSE2 baseline through the whole block driver: the
// wide paths round differently (fused multiply-adds, other sum orders), never by more than a
// relative RMS of 1e-5 (1e-4 while Freeze holds the tail lossless, where nothing decays)
// and a peak below -100 dBFS, in every mode and heavy feature, rate and host block size.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/BlockDriver.h"
#include "engine/DspCommon.h"
#include "engine/PathsHere.h"

namespace {

// 10 s renders; a sanitizer build, there for memory faults, renders 3 s of the same.
#if defined(__SANITIZE_ADDRESS__)
#define CORVANE_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CORVANE_SANITIZED 1
#endif
#endif
#ifdef CORVANE_SANITIZED
constexpr double kSeconds = 3.0;
#else
constexpr double kSeconds = 10.0;
#endif
constexpr double kPeakLimit = 1e-5;  // -100 dBFS

struct Scene {
  const char* name;
  std::vector<std::pair<ParamId, double>> values;
  bool cycleModes = false;  // Cloudy, Full Sun, Eclipse in turn, a change every 0.5 s
  double freezeFrom = -1.0, freezeTo = -1.0;  // shares of the render; Freeze held in between
};

const Scene kScenes[] = {
    {"Cloudy", {{kMode, 0}}},
    {"Full Sun", {{kMode, 1}}},
    {"Eclipse", {{kMode, 2}}},
    {"Cloudy, Bloom 100", {{kMode, 0}, {kBloom, 100}}},
    {"Full Sun, Dual Horizon 60", {{kMode, 1}, {kDualHorizon, 60}}},
    {"Eclipse, Gravity 80", {{kMode, 2}, {kGravity, 80}}},
    {"Full Sun, Wind 70", {{kMode, 1}, {kOzariWind, 70}}},
    {"Eclipse, Orbit 100", {{kMode, 2}, {kOrbit, 100}}},
    {"Eclipse, Freeze on from a fifth in", {{kMode, 2}}, false, 0.2, 1.0},
    {"Cloudy, Freeze on from a fifth to three fifths, Dual Horizon 60",
     {{kMode, 0}, {kDualHorizon, 60}}, false, 0.2, 0.6},
    {"mode change every 0.5 s", {{kMode, 0}, {kBloom, 60}}, true},
};
constexpr int kNumScenes = static_cast<int>(sizeof kScenes / sizeof kScenes[0]);

struct Stereo {
  std::vector<float> l, r;
};

// Stereo noise for the first half, silence after: the second half is the tail alone.
Stereo input(double rate) {
  const auto frames = static_cast<std::size_t>(kSeconds * rate);
  Stereo in{std::vector<float>(frames, 0.0f), std::vector<float>(frames, 0.0f)};
  uint32_t seed = 0xA11CEu;
  for (std::size_t i = 0; i < frames / 2; ++i) {
    seed = dsp::lcgNext(seed);
    in.l[i] = static_cast<float>(0.5 * (dsp::lcgUnit(seed) - 0.5));
    seed = dsp::lcgNext(seed);
    in.r[i] = static_cast<float>(0.5 * (dsp::lcgUnit(seed) - 0.5));
  }
  return in;
}

Stereo render(const Scene& scene, double rate, int block, simd::Path path, const Stereo& in) {
  const ForcedPath forced(path);
  ParamSnapshot values = defaultSnapshot();
  for (const auto& [id, v] : scene.values) values[id] = v;
  auto driver = std::make_unique<BlockDriver>();
  driver->reset(rate, values);
  const int firstMode = static_cast<int>(values[kMode]);
  const auto frames = static_cast<int64_t>(in.l.size());
  Stereo out{std::vector<float>(in.l.size()), std::vector<float>(in.l.size())};
  for (int64_t pos = 0; pos < frames; pos += block) {
    const int n = static_cast<int>(std::min<int64_t>(block, frames - pos));
    const double t = static_cast<double>(pos) / rate;
    const double share = t / kSeconds;
    if (scene.cycleModes) values[kMode] = (firstMode + static_cast<int>(t / 0.5)) % 3;
    if (scene.freezeFrom >= 0.0)
      values[kFreeze] = (share >= scene.freezeFrom && share < scene.freezeTo) ? 1 : 0;
    const float* ins[2] = {in.l.data() + pos, in.r.data() + pos};
    float* outs[2] = {out.l.data() + pos, out.r.data() + pos};
    driver->process(ins, 2, outs, 2, n, values);
  }
  return out;
}

struct Difference {
  double relativeRms = 0.0;
  double peak = 0.0;
};

Difference compare(const Stereo& got, const Stereo& reference) {
  double diff = 0.0, energy = 0.0, peak = 0.0;
  for (const auto& [a, b] : {std::pair{&got.l, &reference.l}, std::pair{&got.r, &reference.r}})
    for (std::size_t i = 0; i < a->size(); ++i) {
      const double d = static_cast<double>((*a)[i]) - (*b)[i];
      diff += d * d;
      energy += static_cast<double>((*b)[i]) * (*b)[i];
      peak = std::max(peak, std::fabs(d));
    }
  return {energy > 0.0 ? std::sqrt(diff / energy) : 0.0, peak};
}

struct Row {
  int scene;
  double rate;
  int block;
};

// Renders each row on every wide path and the baseline; the worst figures per path close
// the test's output.
void checkRows(const std::vector<Row>& rows) {
  const std::vector<simd::Path> paths = pathsHere();
  if (paths.size() < 2) GTEST_SKIP() << "this CPU runs the baseline path only";
  std::vector<Difference> worst(paths.size());
  for (const Row& row : rows) {
    const Scene& scene = kScenes[row.scene];
    const bool frozen = scene.freezeFrom >= 0.0;
    const double rmsLimit = frozen ? 1e-4 : 1e-5;
    const Stereo in = input(row.rate);
    const Stereo reference = render(scene, row.rate, row.block, simd::Path::Sse2, in);
    double energy = 0.0;
    for (float x : reference.l) energy += static_cast<double>(x) * x;
    ASSERT_GT(energy, 1.0) << scene.name << ": the reference is all but silent";
    for (std::size_t p = 1; p < paths.size(); ++p) {
      const Stereo got = render(scene, row.rate, row.block, paths[p], in);
      const Difference d = compare(got, reference);
      EXPECT_LE(d.relativeRms, rmsLimit) << scene.name << ", " << row.rate << " Hz, block "
                                         << row.block << ", " << simd::pathName(paths[p]);
      EXPECT_LT(d.peak, kPeakLimit) << scene.name << ", " << row.rate << " Hz, block "
                                    << row.block << ", " << simd::pathName(paths[p]);
      // Frozen rows have their own limit; the worst open figure is the one to compare.
      if (!frozen) worst[p].relativeRms = std::max(worst[p].relativeRms, d.relativeRms);
      worst[p].peak = std::max(worst[p].peak, d.peak);
    }
  }
  for (std::size_t p = 1; p < paths.size(); ++p)
    std::printf("%-8s vs sse2 over %zu rows: worst relative RMS %.2e (open), worst peak %.1f dBFS\n",
                simd::pathName(paths[p]), rows.size(), worst[p].relativeRms,
                worst[p].peak > 0.0 ? 20.0 * std::log10(worst[p].peak) : -999.0);
}

const double kRates[] = {44100.0, 48000.0, 96000.0};
const int kBlocks[] = {1, 37, 512, 2500};

}  // namespace

// Every scene once; the rates and host block sizes taken in turn, so each appears.
TEST(SimdAgreement, every_scene_on_every_path_stays_close_to_the_baseline) {
  std::vector<Row> rows;
  for (int s = 0; s < kNumScenes; ++s) rows.push_back({s, kRates[s % 3], kBlocks[(s + s / 3) % 4]});
  checkRows(rows);
}

// The whole table: every scene at every rate and host block size (minutes; the test run
// has it as a test of its own, with CORVANE_AGREEMENT_FULL set).
TEST(SimdAgreement, full_table) {
  if (!std::getenv("CORVANE_AGREEMENT_FULL")) GTEST_SKIP() << "CORVANE_AGREEMENT_FULL is not set";
  std::vector<Row> rows;
  for (int s = 0; s < kNumScenes; ++s)
    for (double rate : kRates)
      for (int block : kBlocks) rows.push_back({s, rate, block});
  checkRows(rows);
}
