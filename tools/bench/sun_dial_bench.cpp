// Cost of the sun dial's drifting clouds: one frame of the editor in Cloudy with motion on
// (the dial's rectangle redrawn with everything under it: panel, frame, the cloud layer
// rebuilt), at draw scales 1 and 2. The counter "core_percent" is the share of one core the
// dial takes at its limit of one frame per 45 ms.

#include <benchmark/benchmark.h>

#include <chrono>

#include "core/ControlTags.h"
#include "tools/snapshot/Snapshot.h"
#include "ui/SunModeControl.h"

namespace {

constexpr int64_t kFrameNs = ozariui::CloudDrift::kFrameIntervalNs;

void BM_SunDialCloudyFrame(benchmark::State& state) {
  SnapshotOptions o;
  o.scale = static_cast<float>(state.range(0)) / 100.f;
  o.values[kMode] = 0;
  SnapshotEditor e = MakeSnapshotEditor(o);
  IGraphics& g = *e.graphics;
  auto* dial = dynamic_cast<ozariui::SunModeControl*>(g.GetControlWithTag(kCtrlTagSunMode));
  if (!dial || !e.plug->mSunMotion) {
    state.SkipWithError("no moving sun dial");
    return;
  }
  // The dial's clock runs one frame interval per iteration, so every frame is due.
  int64_t now = ozariui::SunModeControl::SteadyNowNs();
  dial->SetClock([&now] { return now; });
  g.OnFrame();

  IFrameStats last;
  int frames = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    now += kFrameNs;
    last = g.OnFrame();
    frames += last.controlsDrawn > 0 ? 1 : 0;
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double perFrame = seconds / static_cast<double>(state.iterations());
  state.counters["core_percent"] = 100.0 * perFrame / (kFrameNs * 1e-9);
  state.counters["pixels"] = static_cast<double>(last.pixelsTouched);
  state.counters["drawn_share"] =
      static_cast<double>(frames) / static_cast<double>(state.iterations());
  e.plug->SetUI(nullptr);
}

}  // namespace

// Argument: draw scale in percent.
BENCHMARK(BM_SunDialCloudyFrame)->Arg(100)->Arg(200)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
