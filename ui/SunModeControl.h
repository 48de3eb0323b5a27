#pragma once
// The sun dial: selects the Mode by its three rim labels or by dragging along the upper
// half of the ring, and shows the Mode's picture (the sun, the sun under drifting clouds,
// a total eclipse) in its window.

#include <cstdint>
#include <functional>

#include "framework/graphics/IControl.h"
#include "framework/graphics/IGraphics.h"

namespace ozariui {

// The dial's geometry and selection rules, apart from drawing.
namespace SunDial {

inline constexpr float kCentreX = 210.f, kCentreY = 243.f;
inline constexpr float kRingInner = 20.f, kRingOuter = 150.f;
inline constexpr float kHysteresisDegrees = 4.f;
inline constexpr int kNumModes = 3;  // 0 Cloudy, 1 Full Sun, 2 Eclipse
inline constexpr int kCloudy = 0, kFullSun = 1, kEclipse = 2;

// The Mode a normalised value shows: lround(value * 2), halves away from zero, 0..2.
int ModeFromValue(double normalized);
// The label whose hit zone holds the point, or -1.
int LabelAt(float x, float y);
// Inside the draggable ring, 20 .. 150 units from the centre.
bool InRing(float x, float y);
// The Mode a press or drag at the point asks for, or -1 for none. While dragging, the
// pointer must pass the boundary toward the target by the hysteresis first.
int ModeForAngle(float x, float y, int currentMode, bool dragging);

}  // namespace SunDial

// The clouds' drift: seconds of movement, advanced from a steady clock on each Cloudy
// frame with motion on, by at most kMaxStep so a stalled editor does not make them jump.
struct CloudDrift {
  static constexpr double kMaxStep = 0.1;
  static constexpr int64_t kFrameIntervalNs = 45'000'000;  // one redraw per 45 ms

  double phase = 0.0;
  int64_t lastFrameNs = 0;
  bool started = false;

  // A drawn frame at nowNs; moving: Cloudy with motion on.
  void OnFrame(int64_t nowNs, bool moving);
  // Whether a moving dial wants its next frame now.
  bool FrameDue(int64_t nowNs) const { return !started || nowNs - lastFrameNs >= kFrameIntervalNs; }
};

class SunModeControl : public IControl {
 public:
  static constexpr IRECT kBounds{40.f, 67.f, 370.f, 397.f};
  static constexpr const char* kSunBitmap = "OzariPhotosphere-rc8.png";
  static constexpr const char* kCloudBitmap = "CumulusBank-rc8.png";

  // Steady-clock time in nanoseconds; replaceable so the drift can be driven by hand.
  using Clock = std::function<int64_t()>;
  static int64_t SteadyNowNs();

  // motion: the plug-in's motion flag (not owned; null counts as off).
  SunModeControl(int modeParamIdx, const bool* motion, const IRECT& bounds = kBounds);

  void SetClock(Clock clock) { mClock = std::move(clock); }
  // The drift phase directly (reproducible pictures of the clouds).
  void SetDriftPhase(double seconds) { mDrift.phase = seconds; }
  double GetDriftPhase() const { return mDrift.phase; }

  int Mode() const { return SunDial::ModeFromValue(GetValue()); }
  int HoveredLabel() const { return mHoveredLabel; }
  bool IsDragging() const { return mDragging; }

  void Draw(IGraphics& g) override;
  bool IsDirty() override;
  void OnMouseOver(float x, float y, const IMouseMod& mod) override;
  void OnMouseOut() override;
  void OnMouseDown(float x, float y, const IMouseMod& mod) override;
  void OnMouseDrag(float x, float y, float dX, float dY, const IMouseMod& mod) override;
  void OnMouseUp(float x, float y, const IMouseMod& mod) override;

 private:
  bool Moving() const { return mMotion && *mMotion && Mode() == SunDial::kCloudy; }
  void SelectMode(int mode);
  void DrawBezel(IGraphics& g, int mode);
  void DrawArtwork(IGraphics& g, int mode);
  void DrawSunDisc(IGraphics& g, float cx, float cy, float r, float veil);
  void DrawEclipse(IGraphics& g, float cx, float cy, float r);
  void DrawClouds(IGraphics& g);
  void DrawIndicatorAndLabels(IGraphics& g, int mode);
  void DrawArcText(IGraphics& g, const char* text, float centreAngle, const IColor& colour);
  IBitmap& Bitmap(IGraphics& g, IBitmap& slot, bool& loaded, const char* name);

  int mHoveredLabel = -1;
  bool mDragging = false;
  int mLastDrawnMode = -1;
  ILayerPtr mArtwork[SunDial::kNumModes];
  IBitmap mCloudBitmap, mSunBitmap;
  bool mCloudLoaded = false, mSunLoaded = false;
  const bool* mMotion;
  CloudDrift mDrift;
  ILayerPtr mCloudLayer;
  ILayerPtr mCloudSprites[2];  // each row's cloud at the current scale
  ILayerPtr mWindowMask;       // white outside the window: erases the clouds beyond it
  ILayerPtr mBaseLayer;        // bezel, scale, window, the mode's picture, indicator, labels
  int mBaseKey = -1;           // the mode and hovered label it was drawn for
  Clock mClock = &SteadyNowNs;
};

}  // namespace ozariui
