#pragma once
// What graphics tests share: a plug-in with a few parameters and a host that records edit
// gestures, a window that records what the context asked of it, controls drawn by a
// lambda, and pixel probes on the off-screen image in layout units.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "framework/graphics/IGraphics.h"
#include "framework/plug/IPluginBase.h"
#include "plug/fakes.h"

inline void PrintTo(const IColor& c, std::ostream* os) {
  *os << "IColor(A " << c.A << ", R " << c.R << ", G " << c.G << ", B " << c.B << ")";
}

namespace gfxtest {

// Parameter indices of TestPlugin.
enum { kTime = 0, kChoice = 1, kSwitch = 2, kGain = 3, kNumTestParams };

inline IPlugConfig TestConfig() {
  IPlugConfig c;
  c.nParams = kNumTestParams;
  c.pluginName = "GraphicsTest";
  c.plugHasUI = true;
  c.plugWidth = 200;
  c.plugHeight = 100;
  return c;
}

struct TestPlugin : IPluginBase {
  FakeHost host;
  std::vector<int> uiChanges;  // parameters whose editor-side hook ran

  TestPlugin() : IPluginBase(TestConfig()) {
    GetParam(kTime)->InitDouble("Time", 20.0, 0.0, 500.0, 0.1, "ms");
    GetParam(kChoice)->InitEnum("Choice", 0, 3);
    GetParam(kChoice)->SetDisplayText(0, "Cloudy");
    GetParam(kChoice)->SetDisplayText(1, "Full Sun");
    GetParam(kChoice)->SetDisplayText(2, "Eclipse");
    GetParam(kSwitch)->InitBool("Switch", false);
    GetParam(kGain)->InitDouble("Gain", 0.0, -12.0, 12.0, 0.1, "dB");
    for (int i = 0; i < kNumTestParams; ++i) GetParam(i)->SetToDefault();
    SetHostCallback(&host);
  }
  void OnParamChangeUI(int paramIdx, EParamSource) override { uiChanges.push_back(paramIdx); }
};

// Records every call from the context.
struct FakeWindow : IGraphicsWindow {
  std::vector<IPixelRect> presented;
  std::vector<ECursor> cursors;
  std::vector<bool> hides;             // HideCursor calls
  std::vector<std::pair<float, float>> moves;
  std::vector<std::string> tooltips;   // "" for a hide
  std::vector<std::pair<int, int>> resizes;
  int workW = 0, workH = 0;  // the screen's work area in pixels; 0: the window cannot tell

  bool GetWorkArea(int& w, int& h) override {
    w = workW;
    h = workH;
    return workW > 0;
  }
  void Present(const IPixelImage* image, const IPixelRect& region) override {
    EXPECT_NE(image, nullptr);
    presented.push_back(region);
  }
  void SetCursor(ECursor c) override { cursors.push_back(c); }
  void HideCursor(bool hide) override { hides.push_back(hide); }
  void MoveCursor(float x, float y) override { moves.emplace_back(x, y); }
  void ShowTooltip(const char* text, const IPixelRect&) override {
    tooltips.emplace_back(text ? text : "");
  }
  bool RequestResize(int w, int h) override {
    resizes.emplace_back(w, h);
    return true;
  }
};

// A control drawn by a function; counts its draws and records its events.
class LambdaControl : public IControl {
 public:
  using DrawFunc = std::function<void(IGraphics&, LambdaControl&)>;
  LambdaControl(const IRECT& r, DrawFunc draw, int param = kNoParameter)
      : IControl(r, param), mDraw(std::move(draw)) {}
  void Draw(IGraphics& g) override {
    ++draws;
    if (mDraw) mDraw(g, *this);
  }
  void OnMouseDown(float x, float y, const IMouseMod& m) override {
    events += "D";
    IControl::OnMouseDown(x, y, m);
  }
  void OnMouseUp(float, float, const IMouseMod&) override { events += "U"; }
  void OnMouseDrag(float, float, float dX, float dY, const IMouseMod&) override {
    events += "M";
    dragX += dX;
    dragY += dY;
  }
  void OnMouseWheel(float, float, const IMouseMod&, float d) override {
    events += "W";
    wheel += d;
  }
  int draws = 0;
  std::string events;
  float dragX = 0.f, dragY = 0.f, wheel = 0.f;

 private:
  DrawFunc mDraw;
};

// A control that fills its rectangle with one colour.
inline LambdaControl* AttachFill(IGraphics& g, const IRECT& r, const IColor& c, int tag = kNoTag) {
  auto* ctl = new LambdaControl(r, [c](IGraphics& gr, LambdaControl& self) {
    gr.FillRect(c, self.GetRECT());
  });
  g.AttachControl(ctl, tag);
  return ctl;
}

// The pixel under a point given in layout units.
inline IColor PixelAt(const IGraphics& g, float x, float y) {
  const float ps = g.GetPixelScale();
  return g.GetPixel(static_cast<int>(x * ps), static_cast<int>(y * ps));
}

inline ::testing::AssertionResult ColorNear(const IColor& actual, const IColor& expected,
                                            int tolerance = 2) {
  const int d = std::max({std::abs(actual.A - expected.A), std::abs(actual.R - expected.R),
                          std::abs(actual.G - expected.G), std::abs(actual.B - expected.B)});
  if (d <= tolerance) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << ::testing::PrintToString(actual) << " differs from "
         << ::testing::PrintToString(expected) << " by " << d << " (tolerance " << tolerance << ")";
}

// Pixels of the whole backing image for which the predicate holds.
inline int CountPixels(const IGraphics& g, const std::function<bool(const IColor&)>& pred) {
  int n = 0;
  for (int y = 0; y < g.BackingHeight(); ++y)
    for (int x = 0; x < g.BackingWidth(); ++x) n += pred(g.GetPixel(x, y)) ? 1 : 0;
  return n;
}

// An off-screen context for the test plug-in, fonts loaded, with a first frame drawn.
struct GraphicsFixture : ::testing::Test {
  TestPlugin plugin;
  std::unique_ptr<IGraphics> g;

  void Make(int w, int h, float scale = 1.f) {
    g = MakeOffscreenGraphics(plugin, w, h, scale);
    ASSERT_TRUE(g->LoadFont("Roboto-Regular", "Roboto-Regular.ttf"));
    ASSERT_TRUE(g->LoadFont("Roboto-Bold", "Roboto-Bold.ttf"));
  }
  void SetUp() override { Make(200, 100); }
  // Replaces every control with one covering the editor that runs f, and draws a frame.
  void Render(const std::function<void(IGraphics&)>& f) {
    g->RemoveAllControls();
    g->AttachControl(new LambdaControl(g->GetBounds(), [f](IGraphics& gr, LambdaControl&) { f(gr); }));
    g->OnFrame();
  }
  IColor At(float x, float y) const { return PixelAt(*g, x, y); }
};

}  // namespace gfxtest
