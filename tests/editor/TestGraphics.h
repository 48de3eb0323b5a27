/*
 * Lets editor tests check pixels and events without a graphics device. Path calls grow one
 * bounding box in layout units, shifted by the current translation; PathFill paints that box, cut
 * to the clip, into a buffer of 32-bit pixels that GetPixel and GetPixelImage read back. Clip and
 * translation are shared by the drawing calls, and saving and restoring covers both. Strokes and
 * text leave no pixels, and rotation and scaling are ignored, so a test cannot rely on them.
 * RecordingControl supplies the other half: it notes the mouse events it gets and changes its
 * value on a drag.
 */
#pragma once
// A drawing backend for tests of the editor's window and view: a plain pixel buffer in
// which every filled path covers its bounding box in a solid colour (enough for panels
// whose pixels a test can read back through X), and text of a fixed advance per byte.
// A control that records its mouse events, and a layout of one panel and one such
// control bound to a parameter.

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "framework/graphics/IGraphics.h"

namespace editortest {

class TestGraphics final : public IGraphics {
 public:
  TestGraphics(IPluginBase& plug, int w, int h) : IGraphics(plug, w, h, 60, 1.f) {}

  // Only the flag is set. The old box stays in mPath until the next addPoint starts a new one.
  void PathClear() override { mPathEmpty = true; }
  void PathClose() override {}
  void PathMoveTo(float x, float y) override { addPoint(x, y); }
  void PathLineTo(float x, float y) override { addPoint(x, y); }
  // The angles are ignored and the whole circle's box counts: a quarter arc of radius 10 about
  // (50, 50) still spans 40 to 60 both ways.
  void PathArc(float cx, float cy, float r, float, float) override {
    addPoint(cx - r, cy - r);
    addPoint(cx + r, cy + r);
  }
  // Only the end point counts, so a curve bulging past its end points is not covered there.
  void PathCubicBezierTo(float, float, float, float, float x, float y) override { addPoint(x, y); }
  void PathTransformSave() override { mSaved.push_back({mDx, mDy, mClip}); }
  void PathTransformRestore() override {
    // A restore without a matching save changes nothing, where back() on an empty vector would be
    // undefined.
    if (mSaved.empty()) return;
    mDx = mSaved.back().dx;
    mDy = mSaved.back().dy;
    mClip = mSaved.back().clip;
    mSaved.pop_back();
  }
  void PathTransformTranslate(float x, float y) override {
    mDx += x;
    mDy += y;
  }
  void PathTransformRotate(float) override {}
  void PathTransformScale(float, float) override {}
  // mClip is kept in untranslated layout units, so the rectangle is shifted first. Intersecting
  // means a nested clip can narrow the outer one but not widen it.
  void PathClipRegion(const IRECT& r) override { mClip = mClip.Intersect(r.GetTranslated(mDx, mDy)); }
  // Fill rule and blend are ignored. The path is cleared afterwards, or the next shape would be
  // joined to this one's box.
  void PathFill(const IPattern& p, const IFillOptions&, const IBlend*) override {
    if (!mPathEmpty) fill(mPath, p.GetSolidColor());
    PathClear();
  }
  void PathStroke(const IPattern&, float, const IStrokeOptions&, const IBlend*) override { PathClear(); }
  IColor GetPixel(int x, int y) const override {
    if (x < 0 || y < 0 || x >= BackingWidth() || y >= BackingHeight()) return IColor(0, 0, 0, 0);
    const uint32_t v = mPixels[size_t(y) * BackingWidth() + x];
    return IColor(int(v >> 24), int(v >> 16 & 255), int(v >> 8 & 255), int(v & 255));
  }
  bool WritePNG(const char*) const override { return false; }
  // The image points straight into mPixels without a copy, so it must not be used after a resize,
  // which may move the buffer. The stride is in bytes, four for each pixel.
  IPixelImage GetPixelImage() const override {
    IPixelImage img;
    img.data = reinterpret_cast<const unsigned char*>(mPixels.data());
    img.width = BackingWidth();
    img.height = BackingHeight();
    img.stride = BackingWidth() * 4;
    return img;
  }

  int resizes = 0;  // backing reallocations

 protected:
  // Everything drawn so far is dropped and the new buffer starts out transparent.
  void OnBackingResized(int w, int h) override {
    mPixels.assign(size_t(w) * h, 0);
    ++resizes;
  }
  void BeginClippedDraw(const IRECT& r) override {
    // The clip must be set before the call below, since fill cuts to it. As fill replaces pixels
    // instead of blending, a transparent colour erases the area.
    mClip = r;
    fill(r, IColor(0, 0, 0, 0));
  }
  void EndClippedDraw() override { mClip = GetBounds(); }
  void BeginGroup() override {}
  void EndGroup(float) override {}
  // Ten bytes at size 20 measure 0.6 x 20 x 10 = 120 wide. Bytes are counted, so a character of
  // two UTF-8 bytes is twice as wide. The box keeps its top left corner, whatever the alignment.
  float DoMeasureText(const IText& t, const char* s, IRECT& b) const override {
    const float w = 0.6f * t.mSize * static_cast<float>(std::string(s).size());
    b = IRECT(b.L, b.T, b.L + w, b.T + t.mSize);
    return w;
  }
  void DoDrawText(const IText&, const char*, const IRECT&, const IBlend*) override {}
  bool LoadAPIFont(const char*, const unsigned char*, size_t) override { return true; }
  std::unique_ptr<APIBitmap> LoadAPIBitmap(const unsigned char*, size_t) override { return nullptr; }
  std::unique_ptr<APIBitmap> CreateAPIBitmap(int w, int h, float scale) override {
    return std::make_unique<APIBitmap>(w, h, scale);
  }
  // The target is not switched, so fills meant for a bitmap land in the main buffer.
  void PushDrawTarget(APIBitmap&, const IRECT&) override {}
  void PopDrawTarget() override {}
  void DrawAPIBitmap(APIBitmap&, const IRECT&, const IBlend*) override {}
  void DrawPixelImage(const IPixelImage&, const IRECT&) override {}

 private:
  struct Saved {
    float dx, dy;
    IRECT clip;
  };
  void addPoint(float x, float y) {
    x += mDx;
    y += mDy;
    // The first point starts a box of no size at its own place; without this the previous path's
    // box would be included.
    if (mPathEmpty) mPath = IRECT(x, y, x, y);
    mPath = IRECT(std::min(mPath.L, x), std::min(mPath.T, y), std::max(mPath.R, x),
                  std::max(mPath.B, y));
    mPathEmpty = false;
  }
  void fill(const IRECT& layout, const IColor& c) {
    const IRECT r = layout.Intersect(mClip.Empty() ? GetBounds() : mClip);
    const float s = GetPixelScale();
    const uint32_t v = uint32_t(c.A) << 24 | uint32_t(c.R) << 16 | uint32_t(c.G) << 8 | uint32_t(c.B);
    // Edges round outwards, so a partly touched pixel is painted in full: at a scale of 1.5 a span
    // from 1 to 3 becomes 1.5 to 4.5 and covers pixels 1 to 4. Clamping to the backing keeps the
    // writes inside mPixels.
    const int x0 = std::max(0, int(std::floor(r.L * s))), x1 = std::min(BackingWidth(), int(std::ceil(r.R * s)));
    const int y0 = std::max(0, int(std::floor(r.T * s))), y1 = std::min(BackingHeight(), int(std::ceil(r.B * s)));
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) mPixels[size_t(y) * BackingWidth() + x] = v;
  }

  std::vector<uint32_t> mPixels;
  IRECT mPath, mClip;
  bool mPathEmpty = true;
  float mDx = 0.f, mDy = 0.f;
  std::vector<Saved> mSaved;
};

// Records what reaches it; bound to a parameter, a drag moves it (one gesture per press).
class RecordingControl final : public IControl {
 public:
  RecordingControl(const IRECT& r, int param) : IControl(r, param) {}
  void Draw(IGraphics& g) override {
    g.FillRect(IColor(255, 40, 120, 200), GetRECT());
    ++draws;
  }
  void OnMouseDown(float x, float y, const IMouseMod& m) override { events.push_back(ev('D', x, y, m)); }
  void OnMouseUp(float x, float y, const IMouseMod& m) override {
    events.push_back(ev('U', x, y, m));
    if (promptOnClick) PromptUserInput(GetRECT());
  }
  void OnMouseDblClick(float x, float y, const IMouseMod& m) override { events.push_back(ev('2', x, y, m)); }
  void OnMouseDrag(float x, float y, float, float dY, const IMouseMod& m) override {
    events.push_back(ev('M', x, y, m));
    // Layout y grows downwards, so dragging up raises the value: 20 units up give a dY of -20 and
    // add 0.1.
    SetValue(GetValue() - dY / 200.0);
    SetDirty(true);
  }
  void OnMouseWheel(float x, float y, const IMouseMod& m, float d) override {
    // Only the direction is kept as the kind; the distance is dropped.
    events.push_back(ev(d > 0 ? '+' : '-', x, y, m));
  }

  struct Event {
    char kind;
    float x, y;
    IMouseMod mod;
  };
  static Event ev(char k, float x, float y, const IMouseMod& m) { return {k, x, y, m}; }
  // A run of drags collapses into one M, so a press, three drags and a release read "DMU" however
  // many moves were delivered. Other kinds are listed each time.
  std::string kinds() const {
    std::string s;
    for (const Event& e : events)
      if (s.empty() || e.kind != 'M' || s.back() != 'M') s += e.kind;
    return s;
  }
  std::vector<Event> events;
  int draws = 0;
  bool promptOnClick = false;  // a click opens the value's text box, as a knob's value text does
};

// Background (0, 0, w, h) in a warm grey, the recording control at (100, 100, 300, 200).
inline constexpr IColor kBackground{255, 210, 200, 180};
inline constexpr IRECT kControlRect{100.f, 100.f, 300.f, 200.f};

}  // namespace editortest
