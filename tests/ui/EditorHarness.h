#pragma once
// The plug-in with a recording host and its editor open off-screen, opened and closed the
// way a host's view does it, driven through the framework's mouse and key events in layout
// units.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/ControlTags.h"
#include "core/Corvane.h"
#include "framework/graphics/IGraphics.h"
#include "plug/fakes.h"

// A window that grants every resize and remembers what it was asked.
struct FakeWindow : IGraphicsWindow {
  std::vector<std::pair<int, int>> resizes;  // pixels
  ECursor cursor = ECursor::Arrow;
  bool cursorHidden = false;
  std::string tooltip;

  void Present(const IPixelImage*, const IPixelRect&) override {}
  void SetCursor(ECursor c) override { cursor = c; }
  void HideCursor(bool hide) override { cursorHidden = hide; }
  void ShowTooltip(const char* text, const IPixelRect&) override { tooltip = text ? text : ""; }
  bool RequestResize(int wPx, int hPx) override {
    resizes.emplace_back(wPx, hPx);
    return true;
  }
};

class EditorHarness {
 public:
  EditorHarness() {
    plugin.SetHostCallback(&host);
    plugin.OnHostInitialized();
  }
  ~EditorHarness() { close(); }

  IGraphics& open() {
    close();
    mEditor = plugin.mMakeGraphicsFunc();
    IGraphics* g = IGraphics::AsGraphics(mEditor.get());
    if (mLastW > 0) g->Resize(mLastW, mLastH, mLastScale, false);
    g->AttachWindow(&window);
    plugin.SetUI(g);
    plugin.mLayoutFunc(g);
    g->OnFrame();
    return *g;
  }

  void close() {
    if (!mEditor) return;
    IGraphics& gr = g();
    mLastW = static_cast<int>(gr.WidthLayout());
    mLastH = static_cast<int>(gr.HeightLayout());
    mLastScale = gr.GetDrawScale();
    plugin.SetUI(nullptr);
    gr.AttachWindow(nullptr);
    mEditor.reset();
  }

  bool isOpen() const { return mEditor != nullptr; }
  IGraphics& g() { return *IGraphics::AsGraphics(mEditor.get()); }

  template <typename T>
  T* tagged(int tag) {
    return dynamic_cast<T*>(g().GetControlWithTag(tag));
  }

  void move(float x, float y) { g().OnMouseMove(x, y, IMouseMod()); }
  void click(float x, float y, const IMouseMod& mod = IMouseMod(true)) {
    move(x, y);
    g().OnMouseDown(x, y, mod);
    g().OnMouseUp(x, y, mod);
    g().OnFrame();
  }
  void doubleClick(float x, float y) {
    const IMouseMod left(true);
    move(x, y);
    g().OnMouseDown(x, y, left);
    g().OnMouseUp(x, y, left);
    g().OnMouseDblClick(x, y, left);
    g().OnMouseUp(x, y, left);
    g().OnFrame();
  }
  // Press, move in `steps` equal steps with the button held, release.
  void drag(float x1, float y1, float x2, float y2, int steps = 10) {
    const IMouseMod left(true);
    move(x1, y1);
    g().OnMouseDown(x1, y1, left);
    for (int i = 1; i <= steps; ++i) {
      const float t = static_cast<float>(i) / static_cast<float>(steps);
      g().OnMouseMove(x1 + (x2 - x1) * t, y1 + (y2 - y1) * t, left);
    }
    g().OnMouseUp(x2, y2, left);
    g().OnFrame();
  }
  void type(const std::string& text) {
    for (char c : text) {
      const char s[2] = {c, 0};
      g().OnKeyDown(IKeyPress(kVK_NONE, s));
    }
  }
  void key(int vk) { g().OnKeyDown(IKeyPress(vk)); }

  // The pixel under a layout point, after drawing what is dirty.
  IColor pixelAt(float x, float y) {
    g().OnFrame();
    return drawnPixelAt(x, y);
  }
  // The same without drawing first.
  IColor drawnPixelAt(float x, float y) {
    const float s = g().GetPixelScale();
    return g().GetPixel(static_cast<int>(x * s), static_cast<int>(y * s));
  }

  // Sets a parameter the way an editor control does (a user edit with its gesture).
  void editParam(int param, double plain) {
    const IParam& p = *plugin.GetParam(param);
    plugin.BeginInformHostOfParamChange(param);
    plugin.SendParameterValueFromUI(param, p.ToNormalized(plain));
    plugin.EndInformHostOfParamChange(param);
    if (isOpen()) g().OnFrame();
  }

  Corvane plugin;
  FakeHost host;
  FakeWindow window;

 private:
  std::unique_ptr<IEditorGraphics> mEditor;
  int mLastW = 0, mLastH = 0;
  float mLastScale = 1.f;
};
