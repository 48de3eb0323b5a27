#pragma once
// The decay preview: the tail's expected loudness over a selectable time window, drawn
// from the current parameter values (a model, not measured audio), with the decay time in
// large figures and the Mode's name.

#include <cmath>

#include "core/ParamTable.h"
#include "framework/graphics/IControl.h"
#include "framework/graphics/IGraphics.h"
#include "ui/DecayCurve.h"

namespace ozariui {

class OzariDisplay : public IControl {
 public:
  static constexpr IRECT kBounds{392.f, 94.f, 968.f, 240.f};
  static constexpr IRECT kPlot{414.f, 134.f, 754.f, 208.f};
  static constexpr IRECT kCurveArea{410.f, 130.f, 758.f, 212.f};
  static constexpr IRECT kTimeBox{572.f, 103.f, 736.f, 123.f};
  static constexpr double kPreviewWindows[4] = {2.0, 10.0, 60.0, 240.0};
  static constexpr int kNumWindows = 4;
  static constexpr const char* kTooltip =
      "TIME changes the visible window. The axis stays fixed when Decay changes.";

  // What the display shows for a set of plain parameter values.
  struct Inputs {
    DecayEnvelope envelope;
    double preDelayMs = 0.0;
    int mode = 1;
  };
  // Reads Mode, Pre-Delay, Size, Decay, Freeze, Dual Horizon and Horizon Ratio (plain values
  // by parameter index). Freeze holds the tail in Eclipse only.
  template <typename PlainValue>
  static Inputs ReadInputs(PlainValue&& value);

  explicit OzariDisplay(const IRECT& bounds = kBounds);

  void Draw(IGraphics& g) override;
  void OnMouseOver(float x, float y, const IMouseMod& mod) override;
  void OnMouseOut() override;
  void OnMouseDown(float x, float y, const IMouseMod& mod) override;

  int WindowIndex() const { return mWindowIndex; }
  double ShownWindow() const { return mShownWindow; }
  bool TailVisible() const { return mTailVisible; }
  const DecayCurve& Curve() const { return mCurve; }
  // The inputs of the last drawn frame.
  const Inputs& LastInputs() const { return mInputs; }
  // The texts that depend on the inputs: the readout (and whether its unit shows), the
  // middle and right axis labels (the middle one empty while held) and the footer.
  struct Texts {
    char readout[16] = {};
    float readoutSize = 66.f;
    bool showUnit = true;
    char middle[16] = {};
    char right[16] = {};
    const char* footer = "";
  };
  static Texts MakeTexts(double decay, bool hold, double shownWindow);

 private:
  Inputs CurrentInputs() const;
  // Recomputes the curve when the inputs or the window changed; true when it did.
  bool UpdateCurve(const Inputs& in);
  void DrawBackground(IGraphics& g);
  void DrawCurveLayer(IGraphics& g);
  void DrawTexts(IGraphics& g, const Inputs& in);

  ILayerPtr mBackground;
  ILayerPtr mCurveLayer;
  DecayCurve mCurve;
  Inputs mInputs;  // the cached inputs of the current curve
  bool mCurveValid = false;
  bool mTailVisible = false;
  double mShownWindow = 10.0;
  int mWindowIndex = 1;
};

template <typename PlainValue>
OzariDisplay::Inputs OzariDisplay::ReadInputs(PlainValue&& value) {
  Inputs in;
  in.mode = static_cast<int>(std::lround(value(kMode)));
  in.preDelayMs = value(kPreDelay);
  in.envelope.decay = value(kDecay);
  in.envelope.size = value(kSize) * 0.01;
  in.envelope.preDelay = in.preDelayMs / 1000.0;
  in.envelope.hold = in.mode == 2 && value(kFreeze) > 0.5;
  in.envelope.dualHorizon = value(kDualHorizon) * 0.01;
  in.envelope.horizonRatio = value(kHorizonRatio);
  return in;
}

}  // namespace ozariui
