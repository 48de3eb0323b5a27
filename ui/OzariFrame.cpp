/*
 * Paints the main panel's fixed artwork through DrawCachedLayer, with DrawFrame as the painter.
 */
#include "ui/OzariFrame.h"

#include "ui/CachedLayer.h"
#include "ui/Theme.h"

namespace ozariui {

using namespace Theme;

OzariFrame::OzariFrame(const IRECT& bounds) : IControl(bounds) { SetIgnoreMouse(true); }

void OzariFrame::Draw(IGraphics& g) {
  DrawCachedLayer(g, *this, mLayer, [this](IGraphics& lg) { DrawFrame(lg); });
}

void OzariFrame::DrawFrame(IGraphics& g) {
  g.FillRoundRect(MakeVerticalGradient(kPanel, {{kBone, 0.f}, {kIvory, 1.f}}), kPanel, 2.f);
  DrawGrain(g, IRECT(13.f, 13.f, 987.f, 537.f), 0x5A17C3u, 105.f, 3);
  g.DrawRoundRect(kSand, kPanel, 2.f);
  g.DrawLine(kIvory, 14.f, 13.f, 986.f, 13.f);
  // The header band goes on after the grain and before its rules; filled any later, it would cover
  // the upright rule at x 151.
  g.FillRect(kInk, kHeader);
  g.DrawLine(kBasalt, 13.f, 75.f, 987.f, 75.f);
  g.DrawLine(kBasalt, 151.f, 25.f, 151.f, 61.f);
  g.DrawLine(kSand, 751.f, 270.f, 751.f, 426.f);
}

}  // namespace ozariui
