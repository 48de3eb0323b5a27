#pragma once
// The Flare key: one click fires the engine's whole rise-and-release swell. It pulses the
// Flare parameter (1 on press, 0 on release) and shows READY or SWELL from the plug-in's
// one-byte Flare-state message.

#include "ui/PointingControl.h"

namespace ozariui {

class OzariFlareKey : public PointingControl {
 public:
  static constexpr IRECT kBounds{577.f, 596.f, 659.f, 716.f};
  static constexpr float kCentreX = 618.f;
  static constexpr const char* kTooltip =
      "Click once for the complete Rise + Release swell. No hold needed; click again to "
      "retrigger.";

  explicit OzariFlareKey(int flareParamIdx, const IRECT& bounds = kBounds);

  void Draw(IGraphics& g) override;
  // Only kMsgTagFlareActive with exactly one byte is taken; a redraw only on a change.
  void OnMsgFromDelegate(int msgTag, int dataSize, const void* data) override;
  // Any press but a right click fires; a double click arrives as a further press.
  void OnMouseDown(float x, float y, const IMouseMod& mod) override;
  void OnMouseUp(float x, float y, const IMouseMod& mod) override;

  bool IsPressed() const { return mPressed; }
  bool IsSwelling() const { return mSwelling; }

 private:
  float mCentreX = kCentreX;
  bool mPressed = false;
  bool mSwelling = false;
};

}  // namespace ozariui
