/*
 * Draws the title and subtitle that belong to the bound parameter's current value, looked up
 * afresh on every draw.
 */
#include "ui/OzariModeCaption.h"

#include "framework/graphics/IGraphics.h"
#include "ui/ModeValue.h"
#include "ui/Theme.h"

namespace ozariui {

using namespace Theme;

OzariModeCaption::OzariModeCaption(int modeParamIdx, const IRECT& bounds)
    : IControl(bounds, modeParamIdx) {
  SetIgnoreMouse(true);
}

int OzariModeCaption::Mode() const { return ModeFromNormalized(GetValue()); }

void OzariModeCaption::Draw(IGraphics& g) {
  // Mode() must stay within 0..2, since it indexes the three entries of kModeCaptions unchecked; a
  // further Mode needs its own entry there.
  const ModeCaptionTexts& t = kModeCaptions[Mode()];
  g.DrawLine(kSand, 392.f, 453.f, 968.f, 453.f);
  g.FillRect(kEmber, IRECT(392.f, 468.f, 395.f, 494.f));
  g.DrawText(IText(19.f, kCharcoal, kFontBold, EAlign::Near, EVAlign::Middle), t.title,
             IRECT(408.f, 462.f, 965.f, 488.f));
  g.DrawText(IText(12.f, kLichen, kFontRegular, EAlign::Near, EVAlign::Middle), t.subtitle,
             IRECT(408.f, 490.f, 965.f, 510.f));
}

}  // namespace ozariui
