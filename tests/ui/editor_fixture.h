#pragma once
// An off-screen editor context over a plug-in that carries the real parameter table and a
// host that records edit gestures, for tests of single controls.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "core/ParamBinding.h"
#include "core/ParamTable.h"
#include "framework/graphics/IGraphics.h"
#include "framework/plug/IPluginBase.h"
#include "plug/fakes.h"

namespace uitest {

inline IPlugConfig ParamTableConfig() {
  IPlugConfig c;
  c.nParams = kNumParams;
  c.pluginName = "EditorTest";
  c.plugHasUI = true;
  c.plugWidth = 1000;
  c.plugHeight = 760;
  return c;
}

struct ParamTablePlugin : IPluginBase {
  FakeHost host;

  ParamTablePlugin() : IPluginBase(ParamTableConfig()) {
    for (int i = 0; i < kNumParams; ++i) {
      initParamFromDef(*GetParam(i), kParamDefs[i]);
      GetParam(i)->SetToDefault();
    }
    SetHostCallback(&host);
  }
  void SetPlain(int idx, double v) { GetParam(idx)->Set(v); }
};

struct EditorFixture : ::testing::Test {
  ParamTablePlugin plugin;
  std::unique_ptr<IGraphics> g;

  void Make(float scale = 1.f, int w = 1000, int h = 760) {
    g = MakeOffscreenGraphics(plugin, w, h, scale);
    ASSERT_TRUE(g->LoadFont("Roboto-Regular", "Roboto-Regular.ttf"));
    ASSERT_TRUE(g->LoadFont("Roboto-Bold", "Roboto-Bold.ttf"));
  }
  void SetUp() override { Make(); }

  // Values the host received for the parameter, in order.
  std::vector<double> Performed(int param) const {
    std::vector<double> v;
    for (const auto& e : plugin.host.events)
      if (e.kind == 'P' && e.param == param) v.push_back(e.value);
    return v;
  }
  void Click(float x, float y, const IMouseMod& mod = IMouseMod(true)) {
    g->OnMouseDown(x, y, mod);
    g->OnMouseUp(x, y, mod);
  }
  IColor At(float x, float y) const {
    const float ps = g->GetPixelScale();
    return g->GetPixel(static_cast<int>(x * ps), static_cast<int>(y * ps));
  }
};

inline int Luma(const IColor& c) { return (c.R * 3 + c.G * 6 + c.B) / 10; }

}  // namespace uitest
