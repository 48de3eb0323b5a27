// Cost of drawing the editor off-screen: a full redraw (static layers cached, and rebuilt as
// after a resize), a corner drag's frame (a new scale every frame), a one-knob redraw, an
// idle frame and the main panel's film grain alone, at draw scales 1 and 2. The counter
// "pixels" is the number of pixels each frame redraws.

#include <benchmark/benchmark.h>

#include "core/ParamTable.h"
#include "tools/snapshot/Snapshot.h"
#include "ui/Theme.h"

namespace {

// Arguments: draw scale in percent, then (where given) the mode: 0 Cloudy, 1 Full Sun.
SnapshotEditor editor(const benchmark::State& state) {
  SnapshotOptions o;
  o.scale = static_cast<float>(state.range(0)) / 100.f;
  o.drawerOpen = true;
  o.values[kMode] = state.range(1) == 0 ? 0 : 1;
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

// What a corner drag asks for: every frame at a scale a little off the last one, so every
// layer is rebuilt and the backing resized.
void BM_CornerDragFrame(benchmark::State& state) {
  SnapshotEditor e = editor(state);
  IGraphics& g = *e.graphics;
  const float scale = g.GetDrawScale();
  IFrameStats last;
  bool nudged = false;
  for (auto _ : state) {
    nudged = !nudged;
    g.Resize(static_cast<int>(g.WidthLayout()), static_cast<int>(g.HeightLayout()),
             nudged ? scale * 0.99f : scale, false);
    last = g.OnFrame();
  }
  report(state, last);
}

void BM_PanelGrain(benchmark::State& state) {
  SnapshotEditor e = editor(state);
  IGraphics& g = *e.graphics;
  for (auto _ : state) ozariui::Theme::DrawGrain(g, IRECT(13.f, 13.f, 987.f, 537.f), 0x5A17C3u, 105.f, 3);
}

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

// Full Sun (the default sound's mode) first, then Cloudy with its clouds.
void bothScalesBothModes(benchmark::internal::Benchmark* b) {
  for (int mode : {1, 0})
    for (int scale : {100, 200}) b->Args({scale, mode});
}

}  // namespace

BENCHMARK(BM_FullEditor)->Args({100, 1})->Args({200, 1})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullEditorRebuildingLayers)->Apply(bothScalesBothModes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CornerDragFrame)->Apply(bothScalesBothModes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PanelGrain)->Args({100, 1})->Args({200, 1})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OneKnob)->Args({100, 1})->Args({200, 1})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IdleFrame)->Args({100, 1})->Args({200, 1})->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
