#pragma once
// Cairo backend: draws into a premultiplied ARGB image surface (the backing image the
// window presents), layers into image surfaces at the current pixel scale, text with
// FreeType faces made from the embedded font bytes.

#include <cairo.h>

#include <map>
#include <string>
#include <vector>

#include "framework/graphics/IGraphics.h"

class CairoBitmap : public APIBitmap {
 public:
  // fixedPixels: a loaded picture, never drawn into.
  CairoBitmap(cairo_surface_t* surface, float scale, bool fixedPixels = false);
  ~CairoBitmap() override;
  CairoBitmap(const CairoBitmap&) = delete;
  CairoBitmap& operator=(const CairoBitmap&) = delete;
  cairo_surface_t* Surface() const { return mSurface; }
  // The image to resample for a draw that shrinks it by the factor: for a loaded picture
  // shrunk a lot, a copy halved level by level (each made once and kept).
  cairo_surface_t* SurfaceFor(double shrink);

 private:
  cairo_surface_t* mSurface;
  bool mFixedPixels;
  std::vector<cairo_surface_t*> mHalved;  // each half the size of the one before
};

class IGraphicsCairo : public IGraphics {
 public:
  IGraphicsCairo(IPluginBase& plugin, int w, int h, int fps, float scale);
  ~IGraphicsCairo() override;

  void PathClear() override;
  void PathClose() override;
  void PathMoveTo(float x, float y) override;
  void PathLineTo(float x, float y) override;
  void PathArc(float cx, float cy, float r, float a1, float a2) override;
  void PathCubicBezierTo(float c1x, float c1y, float c2x, float c2y, float x2, float y2) override;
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
  void SolidPixel(const IColor& c, float opacity, uint8_t bgra[4]) const override;
  bool OpenPixelTarget(PixelTarget& target) override;
  void PixelTargetWritten() override;

 private:
  struct Target {
    cairo_t* cr;
    int saveDepth;
  };
  cairo_t* Cr() const { return mTargets.back().cr; }
  // Sets source and operator for a pattern drawn with the blend.
  void SetSource(const IPattern& pattern, const IBlend* blend);
  // Draws the image surface scaled into r (layout units).
  void PaintSurface(cairo_surface_t* surface, const IRECT& r, const IBlend* blend);
  // Font face, size and options of a style on a context.
  void SelectFont(cairo_t* cr, const IText& text) const;
  // Where the style puts the string in the rectangle: left edge, baseline, width, height.
  void Place(const IText& text, const char* str, const IRECT& r, double& x, double& baseline,
             double& w, double& top, double& h) const;

  cairo_surface_t* mBacking = nullptr;
  std::vector<Target> mTargets;  // [0] draws into the backing image
  cairo_t* mMeasure = nullptr;   // 1x1 context for text metrics
  std::map<std::string, cairo_font_face_t*> mFonts;
  cairo_font_options_t* mFontOptions = nullptr;
};
