/*
 * Flips a flag owned elsewhere and draws its state, reading the flag on each draw instead of
 * keeping a copy.
 */
#include "ui/OzariMotionSwitch.h"

#include "framework/graphics/IGraphics.h"
#include "ui/SwitchBody.h"
#include "ui/Theme.h"

namespace ozariui {

using namespace Theme;

OzariMotionSwitch::OzariMotionSwitch(bool* flag, std::function<void()> action,
                                     const IRECT& bounds)
    : PointingControl(bounds), mFlag(flag), mOnFlip(std::move(action)) {}

void OzariMotionSwitch::OnMouseDown(float, float, const IMouseMod& mod) {
  if (mod.R) return;
  // The flag changes before the action runs, so the action already sees the new state.
  if (mFlag) *mFlag = !*mFlag;
  // No parameter is bound here, so this asks for a redraw without sending a value.
  SetDirty(false);
  if (mOnFlip) mOnFlip();
}

void OzariMotionSwitch::Draw(IGraphics& g) {
  const bool on = IsOn();
  const float m = mRECT.MH();
  DrawTracked(g, "MOTION", mRECT.L, m, 13.4f, mMouseIsOver ? kEmber : kLichen, 1.6f, kAlignLeft,
              kFontBold);
  const IRECT body = BodyRECT();
  DrawSwitchBody(g, body, on, mMouseIsOver);
  DrawTracked(g, on ? "ON" : "OFF", body.MW(), body.MH(), 13.4f, on ? kIvory : kMist, 1.2f,
              kAlignCentre, kFontBold);
}

}  // namespace ozariui
