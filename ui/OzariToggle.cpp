/*
 * Draws an on/off switch in a knob slot and flips its parameter on a press. The value is the only
 * on/off state: the press and the drawing both read it through IsOn().
 */
#include "ui/OzariToggle.h"

#include "framework/graphics/IGraphics.h"
#include "ui/SwitchBody.h"
#include "ui/Theme.h"

namespace ozariui {

using namespace Theme;

// A null caption becomes an empty one, because a std::string must not be built from null; a longer
// one is cut to 23 bytes.
OzariToggle::OzariToggle(int paramIdx, const char* caption, const KnobSlotSpec& spec)
    : PointingControl(spec.ControlRect(), paramIdx),
      mCaption(std::string(caption ? caption : "").substr(0, kMaxCaption)),
      mSpec(spec) {}

void OzariToggle::OnMouseDown(float, float, const IMouseMod&) {
  // IsOn() tests for more than 0.5, so a value of exactly 0.5 counts as off and goes to 1.0.
  SetValue(IsOn() ? 0.0 : 1.0);
  SetDirty(true);
}

void OzariToggle::Draw(IGraphics& g) {
  const bool on = IsOn(), hovered = mMouseIsOver;
  const float cx = mSpec.cx, cy = mSpec.cy;

  DrawTracked(g, mCaption.c_str(), mSpec.captionRect.MW(), mSpec.captionRect.MH(),
              mSpec.captionSize, hovered ? kEmber : kLichen, mSpec.captionSpacing, kAlignCentre,
              kFontBold);

  const IRECT body = BodyRECT();
  g.FillRoundRect(kShade70, body.GetTranslated(0.f, 2.f), 3.f);
  DrawSwitchBody(g, body, on, hovered);

  const IColor icon = on ? kIvory : hovered ? kMist : kPewter;
  g.DrawCircle(icon, cx, cy, 5.f, nullptr, 1.4f);
  if (on) g.FillCircle(kIvory, cx, cy, 2.4f);
  for (int i = 0; i < 8; ++i)
    g.DrawRadialLine(icon, cx, cy, static_cast<float>(i) * 45.f, 8.f, 10.6f, nullptr, 1.3f);

  DrawTracked(g, on ? "ON" : "OFF", mSpec.valueRect.MW(), mSpec.valueRect.MH(), mSpec.valueSize,
              on ? kEmber : kLichen, 1.f, kAlignCentre, kFontBold);
}

}  // namespace ozariui
