#include "ui/OzariWordmark.h"

#include "framework/graphics/IGraphics.h"
#include "ui/Theme.h"

namespace ozariui {

using namespace Theme;

OzariWordmark::OzariWordmark(const IRECT& bounds) : IControl(bounds) { SetIgnoreMouse(true); }

void OzariWordmark::Draw(IGraphics& g) {
  DrawTracked(g, "ORVENNE", 86.f, 34.f, 21.5f, kIvory, 0.6f, kAlignCentre, kFontBold);
  DrawTracked(g, "AUDIO", 86.f, 56.f, 14.f, kIvory, 4.2f, kAlignCentre, kFontBold);
  // Drawn twice, the second a hair to the right, for a heavier stroke than the bold face.
  const IText name(68.f, kIvory, kFontBold, EAlign::Near, EVAlign::Middle);
  g.DrawText(name, "CORVANE", IRECT(170.f, 14.f, 513.f, 71.f));
  g.DrawText(name, "CORVANE", IRECT(170.45f, 14.f, 513.45f, 71.f));
}

}  // namespace ozariui
