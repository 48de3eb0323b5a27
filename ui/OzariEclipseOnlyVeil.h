#pragma once
// A frosted cover with "ECLIPSE ONLY" over the REPLACE knob while that knob has no effect.
// It takes its colours from the drawer ramp and lets clicks through to the knob.

#include "framework/graphics/IControl.h"

namespace ozariui {

class OzariEclipseOnlyVeil : public IControl {
 public:
  static constexpr IRECT kBounds{849.f, 592.f, 967.f, 744.f};
  static constexpr int kAlpha = 158;

  explicit OzariEclipseOnlyVeil(float centreX = 908.f, const IRECT& bounds = kBounds);

  void Draw(IGraphics& g) override;
  IRECT CoverRECT() const { return IRECT(mCentreX - 43.f, 617.f, mCentreX + 43.f, 690.f); }

 private:
  float mCentreX;
};

}  // namespace ozariui
