/*
 * Draws the button and runs the given action on a press. The chevron follows the drawer flag at
 * the next draw, not the click itself.
 */
#include "ui/OzariDisclosure.h"

#include "framework/graphics/IGraphics.h"
#include "ui/Theme.h"

namespace ozariui {

using namespace Theme;

OzariDisclosure::OzariDisclosure(std::function<void()> action, const bool* drawerOpen,
                                 const IRECT& bounds)
    : PointingControl(bounds), mToggle(std::move(action)), mDrawerOpen(drawerOpen) {}

void OzariDisclosure::OnMouseDown(float, float, const IMouseMod& mod) {
  // A right press is ignored; other buttons run the action.
  if (mod.R) return;
  if (mToggle) mToggle();
}

void OzariDisclosure::Draw(IGraphics& g) {
  const float mx = mRECT.MW(), my = mRECT.MH();
  g.FillRect(mMouseIsOver ? kEmberBright : kEmber, mRECT);
  DrawTracked(g, "ADVANCED", mx - 8.f, my, 11.5f, kIvory, 0.9f, kAlignCentre, kFontBold);
  // Points down while closed, up while open.
  const float a = mRECT.R - 14.f;
  // Screen y grows downward, so a positive h puts the tip below the arms.
  const float h = DrawerOpen() ? -1.5f : 1.5f;
  g.DrawLine(kIvory, a - 3.f, my - h, a, my + h, nullptr, 1.2f);
  g.DrawLine(kIvory, a, my + h, a + 3.f, my - h, nullptr, 1.2f);
}

}  // namespace ozariui
