/*
 * Draws a translucent patch and a label over one knob, without taking the mouse.
 */
#include "ui/OzariEclipseOnlyVeil.h"

#include "framework/graphics/IGraphics.h"
#include "ui/Theme.h"

namespace ozariui {

using namespace Theme;

OzariEclipseOnlyVeil::OzariEclipseOnlyVeil(float centreX, const IRECT& bounds)
    : IControl(bounds), mCentreX(centreX) {
  SetIgnoreMouse(true);
}

void OzariEclipseOnlyVeil::Draw(IGraphics& g) {
  const IRECT cover = CoverRECT();
  // Both ends sample the drawer ramp at the cover's own edges, so the tint matches its
  // surroundings. The cover follows mCentreX, not the control's bounds.
  g.FillRect(MakeVerticalGradient(cover, {{BackgroundAt(cover.T).WithAlpha(kAlpha), 0.f},
                                          {BackgroundAt(cover.B).WithAlpha(kAlpha), 1.f}}),
             cover);
  DrawTracked(g, "ECLIPSE ONLY", mCentreX, 727.f, 13.4f, kEmber, 1.f, kAlignCentre, kFontBold);
}

}  // namespace ozariui
