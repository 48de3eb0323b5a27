#pragma once
// A plug-in with an off-screen editor and a host that records edit gestures, plus pixel
// probes in layout units.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

#include "core/Corvane.h"
#include "framework/graphics/IGraphics.h"
#include "framework/graphics/win/TakeBackNames.h"
#include "plug/fakes.h"
#include "ui/Theme.h"

namespace uitest {

// Each channel within tolerance.
inline ::testing::AssertionResult ColourNear(const IColor& actual, const IColor& expected,
                                             int tolerance) {
  // The largest difference over the four channels decides, alpha included, so one channel that is
  // too far off is enough to fail. A difference equal to the tolerance passes.
  const int d = std::max({std::abs(actual.A - expected.A), std::abs(actual.R - expected.R),
                          std::abs(actual.G - expected.G), std::abs(actual.B - expected.B)});
  if (d <= tolerance) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "(a " << actual.A << ", r " << actual.R << ", g " << actual.G << ", b " << actual.B
         << ") differs from (a " << expected.A << ", r " << expected.R << ", g " << expected.G
         << ", b " << expected.B << ") by " << d << " > " << tolerance;
}

// True when the Windows build runs under wine (its ntdll names itself), whose Direct2D
// draws filled and stroked paths without antialiasing whatever mode is asked for.
inline bool UnderWine() {
#ifdef _WIN32
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
#else
  return false;
#endif
}

// Linear interpolation rounded to whole components: where a smooth gradient lands.
inline IColor Lerp(const IColor& a, const IColor& b, float t) {
  // lround takes halves away from zero: halfway from 0 to 255 is 127.5 and gives 128. A plain cast
  // would cut it to 127.
  auto c = [&](int x, int y) { return static_cast<int>(std::lround(x + (y - x) * t)); };
  return {c(a.A, b.A), c(a.R, b.R), c(a.G, b.G), c(a.B, b.B)};
}

inline std::string Describe(const IColor& c) {
  return "(a " + std::to_string(c.A) + ", r " + std::to_string(c.R) + ", g " +
         std::to_string(c.G) + ", b " + std::to_string(c.B) + ")";
}

class Editor {
 public:
  // The plug-in must have its host and the graphics must exist before SetUI joins them. The fonts
  // follow at once, so they are loaded before a test attaches its first control.
  explicit Editor(float scale = 1.f, int w = 1000, int h = 760) {
    plug.SetHostCallback(&host);
    g = MakeOffscreenGraphics(plug, w, h, scale);
    plug.SetUI(g.get());
    g->LoadFont(ozariui::Theme::kFontRegular, "Roboto-Regular.ttf");
    g->LoadFont(ozariui::Theme::kFontBold, "Roboto-Bold.ttf");
  }
  // Members are destroyed in reverse order, so the graphics and the host go before the plug-in.
  // Both links are cut here while all three still exist, or the plug-in would be left with
  // dangling pointers.
  ~Editor() {
    plug.SetHostCallback(nullptr);
    plug.SetUI(nullptr);
  }

  template <typename C, typename... Args>
  C* Attach(Args&&... args) {
    // The unique_ptr hands the control over to the graphics. The returned pointer is borrowed and
    // must not be deleted by the test.
    return static_cast<C*>(g->AttachControl(std::make_unique<C>(std::forward<Args>(args)...)));
  }
  template <typename C, typename... Args>
  C* AttachTagged(int tag, Args&&... args) {
    return static_cast<C*>(
        g->AttachControl(std::make_unique<C>(std::forward<Args>(args)...), tag));
  }

  IFrameStats Frame() { return g->OnFrame(); }
  // The pixel under the layout point.
  IColor At(float x, float y) const {
    const float s = g->GetPixelScale();
    // Rounding down picks the pixel that contains the point: at a pixel scale of 1.5, x = 10.5
    // becomes 15.75 and reads pixel 15.
    return g->GetPixel(static_cast<int>(std::floor(x * s)), static_cast<int>(std::floor(y * s)));
  }

  // Plain value of a parameter.
  double Value(int param) const { return plug.GetParam(param)->Value(); }
  void SetPlain(int param, double v) { plug.GetParam(param)->Set(v); }

  // Pointer gestures in layout units.
  void Press(float x, float y, IMouseMod mod = IMouseMod(true)) {
    // The pointer first arrives with no button held, so the control sees an ordinary move before
    // the press.
    g->OnMouseMove(x, y, IMouseMod());
    g->OnMouseDown(x, y, mod);
  }
  void MoveHeld(float x, float y, IMouseMod mod = IMouseMod(true)) { g->OnMouseMove(x, y, mod); }
  void Release(float x, float y, IMouseMod mod = IMouseMod(true)) { g->OnMouseUp(x, y, mod); }
  void Click(float x, float y, IMouseMod mod = IMouseMod(true)) {
    Press(x, y, mod);
    Release(x, y, mod);
  }
  // Typing into the open text box: replaces its text, then Enter.
  void Type(const std::string& text) {
    // Select-all and Backspace empty the box first; without them the new characters would join the
    // old text.
    g->OnKeyDown(IKeyPress(kVK_A, nullptr, false, true));
    g->OnKeyDown(IKeyPress(kVK_BACK));
    for (char c : text) {
      // Each byte is sent as a key of its own, so the text should be plain ASCII; a longer UTF-8
      // character would be split.
      const char s[2] = {c, 0};
      g->OnKeyDown(IKeyPress(kVK_NONE, s));
    }
    g->OnKeyDown(IKeyPress(kVK_RETURN));
  }

  Corvane plug;
  FakeHost host;
  std::unique_ptr<IGraphics> g;
};

}  // namespace uitest
