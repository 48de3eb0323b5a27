/*
 * Turns a press into a short pulse of the Flare parameter and draws the key's state. Two separate
 * states meet in Draw: the parameter value, set by the mouse handlers, decides whether the key
 * looks pushed in, while mSwelling, set only by the delegate's message, decides the icon, colours
 * and status word. The swell can therefore still show after the button is released.
 */
#include "ui/OzariFlareKey.h"

#include "core/ControlTags.h"
#include "ui/Theme.h"

namespace ozariui {

using namespace Theme;

OzariFlareKey::OzariFlareKey(int flareParamIdx, const IRECT& bounds)
    : PointingControl(bounds, flareParamIdx) {
  SetTooltip(kTooltip);
  SetDblAsSingleClick(true);
}

void OzariFlareKey::OnMsgFromDelegate(int msgTag, int dataSize, const void* data) {
  // The size and null checks must pass before the byte is read below.
  if (msgTag != kMsgTagFlareActive || dataSize != 1 || !data) return;
  const bool swelling = *static_cast<const unsigned char*>(data) != 0;
  if (swelling == mSwelling) return;
  mSwelling = swelling;
  SetDirty(false);
}

void OzariFlareKey::OnMouseDown(float, float, const IMouseMod& mod) {
  if (mod.R) return;
  mPressed = true;
  SetValue(1.0);
  SetDirty(true);
}

void OzariFlareKey::OnMouseUp(float, float, const IMouseMod&) {
  // A right click never sets mPressed, so its release ends here and sends no stray 0.
  if (!mPressed) return;
  mPressed = false;
  SetValue(0.0);
  SetDirty(true);
}

void OzariFlareKey::Draw(IGraphics& g) {
  const float cx = mCentreX;
  const bool hovered = GetMouseIsOver();
  const bool down = GetValue() > 0.5;

  DrawTracked(g, "TRIGGER", cx, 609.5f, 15.2f, hovered ? kEmber : kLichen, 0.5f, kAlignCentre,
              kFontBold);

  // The pushed key sits 1 unit lower and its shadow offset shrinks from 2 to 1, so the shadow
  // stays at 632..676 and only the key seems to move.
  const IRECT key =
      down ? IRECT(cx - 36.f, 631.f, cx + 36.f, 675.f) : IRECT(cx - 36.f, 630.f, cx + 36.f, 674.f);
  g.FillRoundRect(kShade70, key.GetTranslated(0.f, down ? 1.f : 2.f), 3.f);
  const IColor top = hovered && !mSwelling ? kEmberBright : kEmber;
  const IColor bottom = mSwelling ? kEmberDeep : MixColour(kEmber, kEmberDeep, 0.55);
  g.FillRoundRect(MakeVerticalGradient(key, {{top, 0.f}, {bottom, 1.f}}), key, 3.f);
  g.DrawRoundRect(mSwelling ? kIvory.WithAlpha(140) : kEmberDeep, key, 3.f, nullptr, 1.f);

  // The sun icon: a ring with eight rays, filled while a swell sounds.
  const float iy = key.T + 15.f;
  const IColor icon = mSwelling ? kIvory : MixColour(kIvory, kEmber, 0.25);
  g.DrawCircle(icon, cx, iy, 4.4f, nullptr, 1.4f);
  if (mSwelling) g.FillCircle(kIvory, cx, iy, 2.4f);
  for (int a = 0; a < 360; a += 45)
    g.DrawRadialLine(icon, cx, iy, float(a), 7.f, 9.6f, nullptr, 1.4f);

  DrawTracked(g, "FLARE", cx, key.B - 10.5f, 15.2f, kIvory, 1.2f, kAlignCentre, kFontBold);
  DrawTracked(g, mSwelling ? "SWELL" : "READY", cx, 702.f, 15.2f, mSwelling ? kEmber : kLichen,
              1.2f, kAlignCentre, kFontBold);
}

}  // namespace ozariui
