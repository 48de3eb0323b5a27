#pragma once
// The editor's drawing context.
//
// Design
// - Units. Every drawing call, rectangle and mouse position is in layout units. The
//   backend multiplies by the pixel scale = draw scale (0.75 .. 2.0, set by Resize) x
//   screen scale (set by the window; 1 on X11). Text, paths and layers are rasterised at
//   the real pixel scale; nothing is ever an enlarged bitmap.
// - Split. IGraphics (IGraphics.cpp) holds all backend-independent logic: the control
//   list (attach order = draw order; the mouse goes to the topmost hit control), tags, the
//   frame loop with dirty rectangles, mouse/wheel/key dispatch with capture during drags,
//   cursor hiding around drags, tooltips, the value entry (text box and menu, drawn by
//   IGraphics itself), resizing and scale limits, the corner resizer and the layer stack.
//   A backend (IGraphicsCairo on Linux, Direct2D on Windows) implements only the pure
//   virtual drawing primitives in the "backend" sections below.
// - Window seam. A platform window implements IGraphicsWindow (present pixels, cursor,
//   tooltip, host resize) and calls the "window entry points": OnFrame() from its timer,
//   the mouse/key events converted to layout units (divide window pixels by
//   GetPixelScale()), SetScreenScale(), OnFocusLost().
// - Plug-in side. IGraphics implements IEditorGraphics; the plug-in's make-graphics
//   function returns MakeGraphics(...) as a unique_ptr<IEditorGraphics>, and the view and
//   the layout get the concrete context back with AsGraphics() (a checked downcast).
// - Layers. StartLayer redirects drawing into an off-screen image at the current pixel
//   scale; EndLayer returns it. Every Resize or scale change invalidates all layers
//   (CheckLayer then fails), so controls rebuild them at the new scale.
// - Frame. OnFrame() asks each visible control IsDirty(), redraws only the dirty
//   rectangles (clipped; every visible control intersecting one is redrawn in order),
//   presents them and returns the dirty region; an idle frame draws nothing.
// - Resources. Fonts and PNGs are embedded at build time (CMake corvane_embed_resource,
//   IResources.h) and loaded by file name: LoadFont("Roboto-Regular",
//   "Roboto-Regular.ttf"), LoadBitmap("...png") once per context.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/graphics/IControl.h"
#include "framework/graphics/IGraphicsTypes.h"
#include "framework/graphics/PixelFill.h"
#include "framework/plug/IEditorGraphics.h"

#include "framework/graphics/win/TakeBackNames.h"

class IPluginBase;
class IGraphics;

// ---------------------------------------------------------------------------------------
// Backend-owned image (a bitmap or a layer's surface). Sizes in pixels.
class APIBitmap {
 public:
  APIBitmap(int w, int h, float scale) : mW(w), mH(h), mScale(scale) {}
  virtual ~APIBitmap() = default;
  int W() const { return mW; }
  int H() const { return mH; }
  // Pixels per layout unit the image was made for (1 for a loaded PNG).
  float GetScale() const { return mScale; }

 private:
  int mW, mH;
  float mScale;
};

// A loaded PNG, shared by every copy; invalid when the resource was missing or broken.
class IBitmap {
 public:
  IBitmap() = default;
  explicit IBitmap(std::shared_ptr<APIBitmap> b) : mBitmap(std::move(b)) {}
  bool IsValid() const { return mBitmap != nullptr; }
  int W() const { return mBitmap ? mBitmap->W() : 0; }  // pixels
  int H() const { return mBitmap ? mBitmap->H() : 0; }
  APIBitmap* GetAPIBitmap() const { return mBitmap.get(); }

 private:
  std::shared_ptr<APIBitmap> mBitmap;
};

// An off-screen layer: its rectangle in layout units and its image at the pixel scale it
// was drawn at.
class ILayer {
 public:
  ILayer(std::unique_ptr<APIBitmap> bitmap, const IRECT& r, const IControl* control,
         int generation)
      : mBitmap(std::move(bitmap)), mRECT(r), mControl(control), mGeneration(generation) {}
  const IRECT& Bounds() const { return mRECT; }
  APIBitmap* GetAPIBitmap() const { return mBitmap.get(); }
  const IControl* GetControl() const { return mControl; }
  // Marks the layer for rebuilding (CheckLayer fails from now on).
  void Invalidate() { mInvalid = true; }

 private:
  friend class IGraphics;
  std::unique_ptr<APIBitmap> mBitmap;
  IRECT mRECT;
  const IControl* mControl;
  int mGeneration;
  bool mInvalid = false;
};
using ILayerPtr = std::unique_ptr<ILayer>;

// Pixels of the backing image: premultiplied ARGB, 32 bits per pixel in native byte order
// (B, G, R, A in memory on little-endian machines).
struct IPixelImage {
  const unsigned char* data = nullptr;
  int width = 0, height = 0, stride = 0;  // stride in bytes
};

// The rectangles of one IGraphics::FillRects call, each painted as it is added.
class IRectBatch {
 public:
  // Fills r (layout units) with the solid colour over what the batch holds so far.
  void Add(const IRECT& r, const IColor& c);

 private:
  friend class IGraphics;
  const IGraphics* mGraphics = nullptr;
  float mScale = 1.f, mOriginX = 0.f, mOriginY = 0.f;  // layout units to image pixels
  float mClip[4] = {};                                  // the area in image pixels
  unsigned char* mPixels = nullptr;
  int mStride = 0;
  bool mAny = false;
  // The last two colours converted (film grain alternates between two).
  IColor mSeen[2];
  pixelfill::Source mSeenSource[2];
  int mSeenCount = 0, mSeenNext = 0;
};

// What the frame loop did (for presenting and for benchmarks).
struct IFrameStats {
  IPixelRect dirty;              // bounding box of the redrawn pixels; empty on an idle frame
  long long pixelsTouched = 0;   // sum of the redrawn rectangles' pixel areas
  int dirtyRects = 0;            // rectangles redrawn
  int controlsDrawn = 0;         // Draw calls made
  // The redrawn rectangles themselves (they never overlap), for a window that presents
  // them one by one rather than their bounding box.
  std::vector<IPixelRect> rects;
};

// ---------------------------------------------------------------------------------------
// The platform window around a graphics context (X11 on Linux, an HWND on Windows).
class IGraphicsWindow {
 public:
  virtual ~IGraphicsWindow() = default;
  // Shows the region of the backing image. image is null when the backend draws straight
  // into the window (the window then only flushes).
  virtual void Present(const IPixelImage* image, const IPixelRect& region) = 0;
  virtual void SetCursor(ECursor cursor) = 0;
  virtual void HideCursor(bool hide) = 0;
  // Moves the pointer to a point in window pixels (used to put it back after a drag).
  virtual void MoveCursor(float /*xPx*/, float /*yPx*/) {}
  // Shows text near the rectangle (window pixels); null text hides the tooltip.
  virtual void ShowTooltip(const char* text, const IPixelRect& near) = 0;
  // Asks the host to resize the editor window to w x h pixels at the draw scale (as
  // IGraphics::Width()/Height(); the screen scale is the window's business); false when
  // refused.
  virtual bool RequestResize(int wPx, int hPx) = 0;
  // The size in pixels of the screen area the window may fill (the work area, without
  // panels or a task bar); false when the window cannot tell.
  virtual bool GetWorkArea(int& /*wPx*/, int& /*hPx*/) { return false; }
  // The native handle a backend may need (HWND on Windows), or null.
  virtual void* GetNativeHandle() { return nullptr; }
};

// ---------------------------------------------------------------------------------------
class IGraphics : public IEditorGraphics {
 public:
  static constexpr float kDefaultMinScale = 0.75f;
  static constexpr float kDefaultMaxScale = 2.0f;

  // w, h: editor size in layout units; fps: frames the window is asked to run per second.
  IGraphics(IPluginBase& plugin, int w, int h, int fps = 60, float scale = 1.f);
  ~IGraphics() override;
  IGraphics(const IGraphics&) = delete;
  IGraphics& operator=(const IGraphics&) = delete;

  // The concrete context behind the plug-in's editor pointer (null if it is another kind).
  static IGraphics* AsGraphics(IEditorGraphics* g) { return dynamic_cast<IGraphics*>(g); }

  IPluginBase& GetDelegate() const { return mPlugin; }
  // A control of the current press is about to send a value / opens or closes its own
  // gesture on the parameter (called by IControl).
  void BeforeValueFromControl(int paramIdx);
  void ControlGestureChanged(int paramIdx, bool open);

  // ---- IEditorGraphics
  int NControls() const override { return static_cast<int>(mControls.size()); }
  IControl* GetControl(int index) override;
  IControl* GetControlWithTag(int tag) override;
  void SetAllControlsDirty() override;
  int Width() const override;   // pixels at the draw scale (screen scale excluded)
  int Height() const override;

  // ---- controls
  // Takes ownership; attach order is draw order. A tag other than kNoTag registers it.
  IControl* AttachControl(IControl* control, int tag = kNoTag);
  IControl* AttachControl(std::unique_ptr<IControl> control, int tag = kNoTag);
  // Destroys every control (not the corner resizer).
  void RemoveAllControls();
  // Installs the corner resizer; false (and the new one destroyed) when one is installed.
  bool AttachCornerResizer(std::unique_ptr<ICornerResizerControl> resizer);
  ICornerResizerControl* GetCornerResizer() const { return mCornerResizer.get(); }
  // The topmost visible control that takes the mouse at the point, or null.
  IControl* GetMouseControl(float x, float y);
  // Runs f on every control in attach order.
  void ForAllControls(const std::function<void(IControl&)>& f);

  // ---- size and scale
  float WidthLayout() const { return mWidth; }
  float HeightLayout() const { return mHeight; }
  IRECT GetBounds() const { return IRECT(0.f, 0.f, mWidth, mHeight); }
  float GetDrawScale() const { return mDrawScale; }
  float GetScreenScale() const { return mScreenScale; }
  // Pixels of the backing image per layout unit.
  float GetPixelScale() const { return mDrawScale * mScreenScale; }
  void SetScaleConstraints(float minScale, float maxScale);
  float GetMinScale() const { return mMinScale; }
  // The largest draw scale: the limit set, lowered to what fits the window's work area at
  // the current layout size (never below the smallest scale).
  float GetMaxScale() const;
  // Asks the window for its work area again (the window may have moved to another screen).
  // A draw scale too large for it shrinks to fit, without asking the window to resize.
  void UpdateWorkArea();
  // New layout size and draw scale (clamped to the limits). Invalidates every layer, marks
  // everything dirty, tells the controls, and with resizeWindow asks the window/host for
  // the new pixel size.
  void Resize(int w, int h, float scale, bool resizeWindow = true);
  // Runs after every Resize (e.g. to keep the plug-in's record of the editor size).
  std::function<void(IGraphics&)> mOnResize;
  int GetInitialWidth() const { return mInitialWidth; }
  int GetInitialHeight() const { return mInitialHeight; }
  int FPS() const { return mFPS; }

  // ---- window entry points
  void AttachWindow(IGraphicsWindow* window);  // null detaches
  IGraphicsWindow* GetWindow() const { return mWindow; }
  void SetScreenScale(float scale);
  // One frame: redraws what is dirty, presents it, advances the tooltip timer.
  IFrameStats OnFrame();
  const IFrameStats& GetLastFrameStats() const { return mLastFrame; }
  // Mouse positions in layout units (window pixels / GetPixelScale()). OnMouseMove covers
  // hover and, while a press is captured, drag (deltas computed here): the modifiers must
  // report the held button (L or R), since a move without one ends the drag as if the
  // button had been released outside the window.
  void OnMouseDown(float x, float y, const IMouseMod& mod);
  void OnMouseUp(float x, float y, const IMouseMod& mod);
  void OnMouseMove(float x, float y, const IMouseMod& mod);
  void OnMouseDblClick(float x, float y, const IMouseMod& mod);
  void OnMouseWheel(float x, float y, const IMouseMod& mod, float delta);
  // The pointer left the window.
  void OnMouseOut();
  // True when the key was used (by the text box or menu).
  bool OnKeyDown(const IKeyPress& key);
  // The window lost keyboard focus: an open text box or menu is cancelled.
  void OnFocusLost();

  // ---- options and services for controls
  void EnableMouseOver(bool enable) { mMouseOverEnabled = enable; }
  bool MouseOverEnabled() const { return mMouseOverEnabled; }
  void EnableTooltips(bool enable);
  bool TooltipsEnabled() const { return mTooltipsEnabled; }
  // How long the pointer rests before a tooltip shows; counted in frames at FPS(), so it
  // follows the frames the window actually runs.
  void SetTooltipDelayMs(int ms) { mTooltipDelayMs = ms; }
  void SetMouseCursor(ECursor cursor);
  ECursor GetMouseCursor() const { return mCursor; }
  // Hides the pointer; with returnToStart, showing it again puts it back where it was
  // when it was hidden.
  void HideMouseCursor(bool hide = true, bool returnToStart = true);
  bool IsCursorHidden() const { return mCursorHidden; }
  // The control holding the mouse during a drag, or null.
  IControl* GetCapturedControl() const { return mCapture; }

  // ---- value entry
  void PromptUserInput(IControl& control, const IRECT& bounds, int valIdx = 0);
  // A one-line text box centred on `around`, as wide as the widest text the control's
  // parameter can show (with its unit) at the control's entry style, kept inside the editor.
  IRECT ValueEntryRECTAround(const IControl& control, const IRECT& around, int valIdx = 0) const;
  // The text box for free text (a name, not a parameter value), opened holding `text`.
  void PromptTextEntry(IControl& control, const IRECT& bounds, const std::string& text);
  bool IsTextEntryOpen() const { return mEntry.kind == EntryKind::Text; }
  bool IsMenuOpen() const { return mEntry.kind == EntryKind::Menu; }
  // Current state of the open text box.
  const std::string& GetTextEntryString() const { return mEntry.text; }
  int GetTextEntryCaret() const { return mEntry.caret; }
  // Selection as [start, end) byte positions; equal when nothing is selected.
  int GetTextEntrySelStart() const;
  int GetTextEntrySelEnd() const;
  // Menu items and the highlighted one.
  const std::vector<std::string>& GetMenuItems() const { return mEntry.items; }
  int GetMenuHighlight() const { return mEntry.highlight; }
  // Where the open menu's item lies (layout units), for hit tests.
  IRECT GetMenuItemRECT(int item) const;
  IRECT GetTextEntryRECT() const { return mEntry.bounds; }
  // Closes an open entry without committing.
  void CancelUserInput();

  // ---- resources
  // Loads a TTF resource (e.g. "Roboto-Regular.ttf") under a font name ("Roboto-Regular").
  bool LoadFont(const char* fontID, const char* resourceName);
  bool HasFont(const char* fontID) const;
  // Loads a PNG resource once; later calls return the same bitmap.
  IBitmap LoadBitmap(const char* resourceName);

  // ---- layers
  // Redirects drawing into a new transparent layer covering r (layout units).
  void StartLayer(IControl* control, const IRECT& r);
  // Re-opens a valid layer for more drawing (its pixels kept); false when it is invalid.
  bool ResumeLayer(ILayerPtr& layer);
  // Ends the innermost open layer and returns it (null if none is open).
  ILayerPtr EndLayer();
  // True when the layer exists and is still valid at the current size and scale.
  bool CheckLayer(const ILayerPtr& layer) const;
  void DrawLayer(const ILayerPtr& layer, const IBlend* blend = nullptr);
  // Invalidates every layer made so far.
  void InvalidateLayers() { ++mLayerGeneration; }

  // ---- path building (backend)
  virtual void PathClear() = 0;
  virtual void PathClose() = 0;
  virtual void PathMoveTo(float x, float y) = 0;
  virtual void PathLineTo(float x, float y) = 0;
  // Arc around (cx, cy) from angle a1 to a2 in degrees, 0 at 12 o'clock, clockwise
  // (a2 < a1 runs anticlockwise). Joins the current point with a line.
  virtual void PathArc(float cx, float cy, float r, float a1, float a2) = 0;
  virtual void PathCubicBezierTo(float c1x, float c1y, float c2x, float c2y, float x2,
                                 float y2) = 0;
  // Shapes built on the calls above (closed subpaths).
  void PathRect(const IRECT& r);
  void PathRoundRect(const IRECT& r, float cornerRadius);
  void PathCircle(float cx, float cy, float r);
  void PathTriangle(float x1, float y1, float x2, float y2, float x3, float y3);

  // Transforms of the following path, text and image calls (not of patterns).
  virtual void PathTransformSave() = 0;
  virtual void PathTransformRestore() = 0;
  virtual void PathTransformTranslate(float x, float y) = 0;
  virtual void PathTransformRotate(float degrees) = 0;  // clockwise
  virtual void PathTransformScale(float x, float y) = 0;
  // Intersects the clip with r; PathTransformRestore undoes it (the clip is part of the
  // saved state).
  virtual void PathClipRegion(const IRECT& r) = 0;

  // ---- fill and stroke (backend); the path is cleared unless the options preserve it
  virtual void PathFill(const IPattern& pattern, const IFillOptions& options = IFillOptions(),
                        const IBlend* blend = nullptr) = 0;
  virtual void PathStroke(const IPattern& pattern, float thickness,
                          const IStrokeOptions& options = IStrokeOptions(),
                          const IBlend* blend = nullptr) = 0;

  // ---- shortcuts (built on the path calls)
  void DrawLine(const IColor& c, float x1, float y1, float x2, float y2,
                const IBlend* blend = nullptr, float thickness = 1.f);
  void DrawRect(const IColor& c, const IRECT& r, const IBlend* blend = nullptr,
                float thickness = 1.f);
  void FillRect(const IPattern& p, const IRECT& r, const IBlend* blend = nullptr);
  void DrawRoundRect(const IColor& c, const IRECT& r, float cornerRadius,
                     const IBlend* blend = nullptr, float thickness = 1.f);
  void FillRoundRect(const IPattern& p, const IRECT& r, float cornerRadius,
                     const IBlend* blend = nullptr);
  // Stroked arc, angles as for PathArc.
  void DrawArc(const IColor& c, float cx, float cy, float r, float a1, float a2,
               const IBlend* blend = nullptr, float thickness = 1.f,
               ELineCap cap = ELineCap::Butt);
  void DrawCircle(const IColor& c, float cx, float cy, float r, const IBlend* blend = nullptr,
                  float thickness = 1.f);
  void FillCircle(const IPattern& p, float cx, float cy, float r, const IBlend* blend = nullptr);
  void FillTriangle(const IPattern& p, float x1, float y1, float x2, float y2, float x3,
                    float y3, const IBlend* blend = nullptr);
  // Line along the angle (degrees, 0 at 12 o'clock, clockwise) from rMin to rMax.
  void DrawRadialLine(const IColor& c, float cx, float cy, float angle, float rMin, float rMax,
                      const IBlend* blend = nullptr, float thickness = 1.f,
                      ELineCap cap = ELineCap::Butt);

  // ---- runs of small rectangles
  // Fills many rectangles with solid colours, source-over in the order paint adds them:
  // the picture one FillRect per rectangle gives (each pixel by the area covered), painted
  // on the CPU at the pixel scale, straight into the target where the backend can reach its
  // pixels, otherwise into one image over area drawn once. For film grain: tens of thousands
  // of dots without a draw call each. Nothing outside area is drawn.
  void FillRects(const IRECT& area, const std::function<void(IRectBatch&)>& paint);

  // ---- text
  // Width of the string, and in bounds the rectangle it occupies when drawn aligned in
  // bounds (the rectangle passed in). Horizontal extent: the advance width; vertical
  // extent: ascent + descent of the font.
  float MeasureText(const IText& text, const char* str, IRECT& bounds) const;
  // Draws the string aligned in the rectangle (a zero-size rectangle is an anchor point),
  // rotated by the style's angle about the rectangle's centre.
  void DrawText(const IText& text, const char* str, const IRECT& bounds,
                const IBlend* blend = nullptr);

  // ---- bitmaps
  // Draws the whole bitmap scaled to fill r.
  virtual void DrawFittedBitmap(const IBitmap& bitmap, const IRECT& r,
                                const IBlend* blend = nullptr);

  // ---- read-back (off-screen rendering, tests, screenshots)
  // A pixel of the backing image (un-premultiplied); transparent outside.
  virtual IColor GetPixel(int x, int y) const = 0;
  virtual bool WritePNG(const char* path) const = 0;
  // The backing image, or an empty one when the backend has none.
  virtual IPixelImage GetPixelImage() const = 0;
  int BackingWidth() const { return mBackingW; }   // pixels (draw x screen scale)
  int BackingHeight() const { return mBackingH; }

 protected:
  // ---- backend hooks
  // The backing image must now be wPx x hPx pixels (content may be discarded).
  virtual void OnBackingResized(int wPx, int hPx) = 0;
  // Frame drawing: clip to a pixel-aligned rectangle (layout units) and clear it to
  // transparent; EndClippedDraw undoes the clip.
  virtual void BeginClippedDraw(const IRECT& r) = 0;
  virtual void EndClippedDraw() = 0;
  // Opacity groups (disabled controls): everything drawn in between is composited at
  // the opacity.
  virtual void BeginGroup() = 0;
  virtual void EndGroup(float opacity) = 0;
  // Text in layout units, with the style's alignment and angle applied by the backend.
  virtual float DoMeasureText(const IText& text, const char* str, IRECT& bounds) const = 0;
  virtual void DoDrawText(const IText& text, const char* str, const IRECT& bounds,
                          const IBlend* blend) = 0;
  virtual bool LoadAPIFont(const char* fontID, const unsigned char* data, size_t size) = 0;
  // Decodes a PNG; null on failure.
  virtual std::unique_ptr<APIBitmap> LoadAPIBitmap(const unsigned char* data, size_t size) = 0;
  // A transparent image of wPx x hPx made for the pixel scale.
  virtual std::unique_ptr<APIBitmap> CreateAPIBitmap(int wPx, int hPx, float scale) = 0;
  // Redirects drawing into the bitmap, whose top-left is at layout point r.L, r.T; the
  // current path, transform and clip are saved and start afresh.
  virtual void PushDrawTarget(APIBitmap& bitmap, const IRECT& r) = 0;
  virtual void PopDrawTarget() = 0;
  // Draws the bitmap scaled into r (layout units).
  virtual void DrawAPIBitmap(APIBitmap& bitmap, const IRECT& r, const IBlend* blend) = 0;
  // The premultiplied pixel (B, G, R, A) a solid fill of the colour at the opacity puts
  // down at full coverage, as this backend converts colours.
  virtual void SolidPixel(const IColor& c, float opacity, uint8_t bgra[4]) const;
  // Where FillRects may paint straight into the current target: its pixels, the pixel that
  // layout point (0, 0) maps to, and the clip in pixels (left, top, right, bottom).
  struct PixelTarget {
    unsigned char* data = nullptr;
    int width = 0, height = 0, stride = 0;
    float originX = 0.f, originY = 0.f;
    float clip[4] = {};
  };
  // True when the target is an image in memory that plain drawing reaches by the pixel scale
  // and a whole-pixel offset, under a clip of one rectangle; PixelTargetWritten must follow
  // the painting. False makes FillRects paint an image of its own and draw it.
  virtual bool OpenPixelTarget(PixelTarget& /*target*/) { return false; }
  virtual void PixelTargetWritten() {}
  // Draws premultiplied pixels (as IPixelImage) made at the pixel scale over r (layout
  // units), source-over; the pixels are only read during the call.
  virtual void DrawPixelImage(const IPixelImage& image, const IRECT& r) = 0;

  // For the backend: the current font for a style (empty name: the first loaded).
  std::string ResolveFontID(const char* fontID) const;
  // Sizes the backing image for the current layout size and pixel scale (calls
  // OnBackingResized when it changes). Backends call it once from their constructor.
  void EnsureBacking();

 private:
  friend class IControl;
  friend class IRectBatch;
  enum class EntryKind { None, Text, Menu };
  struct Entry {
    EntryKind kind = EntryKind::None;
    IControl* control = nullptr;
    int valIdx = 0;
    IRECT bounds;
    IText style;
    int maxLength = 0;
    std::string text;
    int caret = 0, anchor = 0;  // selection between anchor and caret
    std::vector<std::string> items;
    std::vector<double> itemValues;  // plain values
    int highlight = -1;
    IRECT dirtyArea;                 // area the entry covers (for redraws)
  };

  void DrawControl(IControl& c);
  void DrawEntry();
  void MarkEntryDirty();
  void CommitEntry(bool commit);
  bool EntryKey(const IKeyPress& key);
  void EntryDelete(bool forward);
  void EntryInsert(const char* text);
  void UpdateHover(float x, float y, const IMouseMod& mod);
  void SetHoverControl(IControl* c, float x, float y, const IMouseMod& mod);
  void HideTooltip();
  void AllocateBacking();
  IPixelRect ToPixels(const IRECT& r) const;
  void ControlRemoved(IControl* c);

  IPluginBase& mPlugin;
  std::vector<std::unique_ptr<IControl>> mControls;
  std::map<int, IControl*> mTags;
  std::unique_ptr<ICornerResizerControl> mCornerResizer;
  IGraphicsWindow* mWindow = nullptr;

  float mWidth, mHeight;
  int mInitialWidth, mInitialHeight;
  int mFPS;
  float mDrawScale;
  float mScreenScale = 1.f;
  float mMinScale = kDefaultMinScale, mMaxScale = kDefaultMaxScale;
  int mWorkAreaW = 0, mWorkAreaH = 0;  // pixels; 0 when the window gave none
  int mBackingW = 0, mBackingH = 0;
  bool mAllDirty = true;

  IControl* mCapture = nullptr;
  IControl* mHover = nullptr;
  IControl* mPressed = nullptr;   // control whose edit gesture the framework opened
  float mLastX = 0.f, mLastY = 0.f;
  bool mMouseOverEnabled = true;
  bool mTooltipsEnabled = false;
  int mTooltipDelayMs = 600;
  int mRestFrames = 0;
  bool mTooltipShown = false;
  ECursor mCursor = ECursor::Arrow;
  bool mCursorHidden = false;
  bool mCursorReturn = false;
  float mHideX = 0.f, mHideY = 0.f;

  Entry mEntry;

  std::vector<unsigned char> mRectPixels;  // FillRects' image, kept for the next call
  std::vector<std::string> mFontIDs;
  std::map<std::string, IBitmap> mBitmaps;
  struct OpenLayer {
    ILayerPtr layer;
  };
  std::vector<OpenLayer> mLayerStack;
  int mLayerGeneration = 0;

  IFrameStats mLastFrame;
  std::vector<IRECT> mPendingRects;  // areas to redraw next frame (hidden or moved controls)
  bool mEntryDirty = false;
  // Parameters of the pressed control. The framework opens a parameter's gesture only when
  // the press first sends it a value, so a press that changes nothing tells the host nothing.
  enum class GestureState : unsigned char { Pending, Open, ControlsOwn };
  int mGestureParams[8] = {};
  GestureState mGestureStates[8] = {};
  int mNGestureParams = 0;

  // GetMaxScale for a layout size, and the draw scale brought down to it.
  float MaxScaleFor(float w, float h) const;
  void ShrinkToWorkArea();
  // After a size or pixel-scale change: layers invalid, backing resized, all redrawn.
  void GeometryChanged();
  void DispatchMouseDown(IControl* c, float x, float y, const IMouseMod& mod);
  void EndFrameworkGestures();
  int EntryPosAt(float x) const;
  // The open entry's text style (near, middle, unrotated), the width of its first pos
  // bytes, and where its text starts (scrolled to keep the caret in view).
  IText EntryTextStyle() const;
  float EntryAdvance(int pos) const;
  float EntryTextLeft() const;
};

// ---------------------------------------------------------------------------------------
// Factories, one per platform backend. MakeGraphics is what the plug-in's make-graphics
// function returns; the window attaches itself afterwards. Both draw into an off-screen
// backing image; MakeOffscreenGraphics never expects a window (tests, screenshots).
std::unique_ptr<IGraphics> MakeGraphics(IPluginBase& plugin, int w, int h, int fps = 60,
                                        float scale = 1.f);
std::unique_ptr<IGraphics> MakeOffscreenGraphics(IPluginBase& plugin, int w, int h,
                                                 float scale = 1.f);
