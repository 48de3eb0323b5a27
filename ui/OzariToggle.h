#pragma once
// An on/off switch for a two-state parameter that sits in a knob slot (FREEZE): caption,
// a rounded body with a sun-like icon, and "ON" or "OFF" below.

#include <string>

#include "ui/KnobSlotSpec.h"
#include "ui/PointingControl.h"

namespace ozariui {

class OzariToggle : public PointingControl {
 public:
  static constexpr int kMaxCaption = 23;

  OzariToggle(int paramIdx, const char* caption, const KnobSlotSpec& spec);

  void Draw(IGraphics& g) override;
  // Any button flips the value and sends it; a double click keeps the framework's
  // handling (back to the default).
  void OnMouseDown(float x, float y, const IMouseMod& mod) override;

  bool IsOn() const { return GetValue() > 0.5; }
  IRECT BodyRECT() const { return IRECT(mSpec.cx - 25.f, mSpec.cy - 17.f, mSpec.cx + 25.f, mSpec.cy + 17.f); }

 private:
  std::string mCaption;
  KnobSlotSpec mSpec;
};

}  // namespace ozariui
