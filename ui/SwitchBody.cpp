/*
 * Picks colours from the switch state, then fills the body before drawing the border, so the
 * outline stays on top.
 */
#include "ui/SwitchBody.h"

#include "framework/graphics/IGraphics.h"
#include "ui/Theme.h"

namespace ozariui {

using namespace Theme;

SwitchBodyColours SwitchBodyColoursFor(bool on, bool hovered) {
  if (on) return {kEmberBright, kEmber, kEmberDeep};
  // Hovering lightens just the top colour here: 72, 79, 77 becomes 84, 90, 88.
  return {hovered ? MixColour(kIron, kIvory, 0.08) : kIron, IColor(255, 44, 50, 48), kNight};
}

void DrawSwitchBody(IGraphics& g, const IRECT& body, bool on, bool hovered) {
  const SwitchBodyColours c = SwitchBodyColoursFor(on, hovered);
  g.FillRoundRect(MakeVerticalGradient(body, {{c.top, 0.f}, {c.bottom, 1.f}}), body, 3.f);
  g.DrawRoundRect(c.border, body, 3.f);
}

}  // namespace ozariui
