#pragma once
// Direct2D 1.1 backend of IGraphics (Windows). Draws into a device bitmap (D3D 11, WARP
// when no hardware device can be had), keeps a CPU copy of the finished pixels for the
// window and for read-back, DirectWrite text from the embedded fonts, WIC for PNG.
//
// What is done by hand rather than by a Direct2D feature (correct on every Windows and
// the same under wine, whose Direct2D lacks the features):
// - arcs are cubic Béziers of at most 90 degrees, and every curve reaches Direct2D as
//   lines within a tenth of a pixel;
// - opacity groups are off-screen bitmaps drawn back at the opacity;
// - source-atop and destination-out are composited on the CPU over the pixels the draw
//   touches (they are used while building cached layers, not per frame);
// - clips are axis-aligned rectangles in pixels, pushed around each draw call;
// - runs of small solid rectangles (film grain: tens of thousands of dots) are painted on
//   the CPU into a transparent overlay, in order, and drawn as one bitmap: source-over is
//   associative, so the result is the same as one draw call per dot.
// A lost device (D2DERR_RECREATE_TARGET) rebuilds the device and every target, puts the
// last finished frame back, invalidates all layers and marks everything for redraw.

#include <d2d1_1.h>
#include <d3d11.h>
#include <dwrite.h>
#include <wincodec.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/graphics/IGraphics.h"
#include "framework/graphics/d2d/D2DCom.h"
#include "framework/graphics/d2d/D2DFonts.h"
// <windows.h> came in after IGraphics.h may have been read: the member names again.
#include "framework/graphics/win/TakeBackNames.h"

class D2DBitmap;

class IGraphicsD2D final : public IGraphics {
 public:
  IGraphicsD2D(IPluginBase& plugin, int w, int h, int fps, float scale);
  ~IGraphicsD2D() override;

  // False when no Direct2D device could be made (nothing is drawn then).
  bool DeviceReady() const { return static_cast<bool>(mContext); }
  // Counts device (re)creations, starting at 1.
  int DeviceGeneration() const { return mDeviceGen; }
  // Makes the next end of drawing report a lost device, as a driver reset would.
  void SimulateDeviceLoss() { mSimulateLoss = true; }
  // Font ids of the glyph runs DirectWrite uses for the string ("" for a face that is not
  // one of the loaded fonts).
  std::vector<std::string> GlyphRunFonts(const IText& text, const char* str);

  // ---- path building
  void PathClear() override;
  void PathClose() override;
  void PathMoveTo(float x, float y) override;
  void PathLineTo(float x, float y) override;
  void PathArc(float cx, float cy, float r, float a1, float a2) override;
  void PathCubicBezierTo(float c1x, float c1y, float c2x, float c2y, float x2,
                         float y2) override;
  void PathTransformSave() override;
  void PathTransformRestore() override;
  void PathTransformTranslate(float x, float y) override;
  void PathTransformRotate(float degrees) override;
  void PathTransformScale(float x, float y) override;
  void PathClipRegion(const IRECT& r) override;
  void PathFill(const IPattern& pattern, const IFillOptions& options,
                const IBlend* blend) override;
  void PathStroke(const IPattern& pattern, float thickness, const IStrokeOptions& options,
                  const IBlend* blend) override;

  // ---- read-back
  IColor GetPixel(int x, int y) const override;
  bool WritePNG(const char* path) const override;
  IPixelImage GetPixelImage() const override;

 protected:
  void OnBackingResized(int wPx, int hPx) override;
  void BeginClippedDraw(const IRECT& r) override;
  void EndClippedDraw() override;
  void BeginGroup() override;
  void EndGroup(float opacity) override;
  float DoMeasureText(const IText& text, const char* str, IRECT& bounds) const override;
  void DoDrawText(const IText& text, const char* str, const IRECT& bounds,
                  const IBlend* blend) override;
  bool LoadAPIFont(const char* fontID, const unsigned char* data, size_t size) override;
  std::unique_ptr<APIBitmap> LoadAPIBitmap(const unsigned char* data, size_t size) override;
  std::unique_ptr<APIBitmap> CreateAPIBitmap(int wPx, int hPx, float scale) override;
  void PushDrawTarget(APIBitmap& bitmap, const IRECT& r) override;
  void PopDrawTarget() override;
  void DrawAPIBitmap(APIBitmap& bitmap, const IRECT& r, const IBlend* blend) override;
  void DrawPixelImage(const IPixelImage& image, const IRECT& r) override;

 private:
  struct Segment {
    bool cubic = false;
    D2D1_POINT_2F c1{}, c2{}, to{};
  };
  struct Figure {
    D2D1_POINT_2F start{};
    std::vector<Segment> segments;
    bool closed = false;
  };
  // Transform from layout units to the current target's pixels, and the clip there.
  struct State {
    D2D1_MATRIX_3X2_F ctm{1, 0, 0, 1, 0, 0};
    D2D1_RECT_F clip{0, 0, 0, 0};
  };
  struct Target {
    D2DBitmap* bitmap = nullptr;
    D2D1_MATRIX_3X2_F base{1, 0, 0, 1, 0, 0};  // layout to pixels, without path transforms
    State state;                               // what the previous target had
    std::vector<State> stack;
    std::vector<Figure> path;
    std::unique_ptr<D2DBitmap> group;          // owned when this is an opacity group
  };

  bool CreateDevice();
  void ReleaseDevice();
  // The device object of a bitmap, made (again) for the current device when needed.
  ID2D1Bitmap1* Resolve(D2DBitmap& b);
  D2DBitmap& CurrentTarget();
  void EnsureDrawing();
  // Ends drawing and copies the backing's changed pixels to the CPU image; handles a lost
  // device.
  void Finish();
  void HandleDeviceLoss();
  bool ReadPixels(ID2D1Bitmap1* source, const D2D1_RECT_U& r, std::vector<uint8_t>& out,
                  UINT32& pitch);

  ComPtr<ID2D1Geometry> BuildGeometry(EFillRule rule);
  static void AddFlattenedCubic(ID2D1GeometrySink* sink, D2D1_POINT_2F from, const Segment& s);
  // The path is one axis-aligned rectangle (in pixels).
  bool PathIsRectangle(D2D1_RECT_F& r) const;
  ComPtr<ID2D1Brush> MakeBrush(const IPattern& pattern, float opacity);
  // A gradient whose stops differ in alpha, as a bitmap brush of the computed ramp.
  ComPtr<ID2D1Brush> MakeRampBrush(const IPattern& pattern, float opacity);
  ID2D1StrokeStyle* StrokeStyle(const IStrokeOptions& options);
  // Runs paint (which draws in pixels with the given transform already set) with the
  // blend; bounds in target pixels limit the CPU compositing of the two hard blends.
  template <typename Paint>
  void Blended(const IBlend* blend, D2D1_RECT_F bounds, Paint&& paint);
  // Draws the pending small rectangles; every other drawing and target change calls it.
  void FlushBatch();
  // Marks the whole backing for read-back when drawn outside a frame.
  void NoteDrawing();
  void PushClip();
  void PopClip();
  D2D1_POINT_2F ToPixels(float x, float y) const;
  Figure& OpenFigure();
  // Text layout of the string positioned as the style asks inside bounds (layout units);
  // origin is where DrawTextLayout puts its top-left.
  ComPtr<IDWriteTextLayout> LayoutText(const IText& text, const char* str, const IRECT& bounds,
                                       D2D1_POINT_2F& origin, IRECT& box) const;

  ComPtr<ID2D1Factory1> mFactory;
  ComPtr<IDWriteFactory> mDWrite;
  ComPtr<IWICImagingFactory> mWIC;
  bool mComInitialised = false;
  std::unique_ptr<D2DFontLibrary> mFonts;
  ComPtr<IDWriteRenderingParams> mTextParams;

  ComPtr<ID3D11Device> mD3D;
  ComPtr<ID2D1Device> mDevice;
  ComPtr<ID2D1DeviceContext> mContext;
  int mDeviceGen = 0;
  bool mSimulateLoss = false;
  bool mDrawing = false;

  std::unique_ptr<D2DBitmap> mBacking;
  ComPtr<ID2D1Bitmap1> mReadBack;  // CPU-readable, backing-sized
  std::vector<uint8_t> mPixels;    // last finished frame, premultiplied BGRA
  D2D1_RECT_U mChanged{0, 0, 0, 0};
  bool mHasChanged = false;

  std::vector<Target> mTargets;  // [0] is the backing
  State mState;
  std::vector<State> mStack;
  std::vector<State> mFrameClips;
  std::vector<Figure> mPath;
  bool mHasPoint = false;
  D2D1_POINT_2F mPoint{};

  struct StrokeKey {
    ELineCap cap;
    ELineJoin join;
    float miter;
    ComPtr<ID2D1StrokeStyle> style;
  };
  std::vector<StrokeKey> mStrokeStyles;
  std::vector<uint8_t> mBatch;  // overlay at the current target's stride; zero when idle
  bool mBatchPending = false;
  int mBatchBox[4] = {0, 0, 0, 0};
  ComPtr<ID2D1SolidColorBrush> mSolid;
  int mSolidGen = 0;
  ComPtr<ID2D1Bitmap1> mScratch;  // source of the CPU-composited blends
  D2D1_SIZE_U mScratchSize{0, 0};
};
