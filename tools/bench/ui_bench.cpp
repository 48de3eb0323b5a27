// Cost of drawing the editor off-screen: a full redraw (static layers cached, and rebuilt as
// after a resize), a one-knob redraw and an idle frame, at draw scales 1 and 2. The counter
// "pixels" is the number of pixels each frame redraws.

#include <benchmark/benchmark.h>

#include "core/ParamTable.h"
#include "tools/snapshot/Snapshot.h"

namespace {

SnapshotEditor editor(const benchmark::State& state) {
  SnapshotOptions o;
  o.scale = static_cast<float>(state.range(0)) / 100.f;
  o.drawerOpen = true;
  return MakeSnapshotEditor(o);
}

void report(benchmark::State& state, const IFrameStats& last) {
  state.counters["pixels"] = static_cast<double>(last.pixelsTouched);
  state.counters["controls"] = last.controlsDrawn;
}

void fullRedraw(benchmark::State& state, bool rebuildLayers) {
  SnapshotEditor e = editor(state);
  IGraphics& g = *e.graphics;
  IFrameStats last;
  for (auto _ : state) {
    if (rebuildLayers) g.InvalidateLayers();
    g.SetAllControlsDirty();
    last = g.OnFrame();
  }
  report(state, last);
}

void BM_FullEditor(benchmark::State& state) { fullRedraw(state, false); }
void BM_FullEditorRebuildingLayers(benchmark::State& state) { fullRedraw(state, true); }

void BM_OneKnob(benchmark::State& state) {
  SnapshotEditor e = editor(state);
  IGraphics& g = *e.graphics;
  IControl* decay = nullptr;
  g.ForAllControls([&](IControl& c) {
    if (c.GetParamIdx() == kDecay) decay = &c;
  });
  IFrameStats last;
  double v = 0.25;
  for (auto _ : state) {
    v = 1.0 - v;
    decay->SetValueFromDelegate(v);
    last = g.OnFrame();
  }
  report(state, last);
}

void BM_IdleFrame(benchmark::State& state) {
  SnapshotEditor e = editor(state);
  IGraphics& g = *e.graphics;
  IFrameStats last;
  for (auto _ : state) last = g.OnFrame();
  report(state, last);
}

}  // namespace

// Arguments: draw scale in percent.
BENCHMARK(BM_FullEditor)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullEditorRebuildingLayers)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OneKnob)->Arg(100)->Arg(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IdleFrame)->Arg(100)->Arg(200)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
