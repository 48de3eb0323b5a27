/*
 * Draws a rotary knob from its slot's geometry and turns mouse events into drags, resets or typed
 * values. A press notes where it landed and whether that was on the value text; the drag and
 * release handlers then use those notes to tell a click, which opens the text box, from a drag,
 * which goes to the knob base. Hover and mute flags only choose colours in Draw, which paints from
 * back to front, so later shapes cover earlier ones. The value itself is held by the base and the
 * bound parameter.
 */
#include "ui/OzariKnob.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/ParamTable.h"
#include "core/ParamText.h"
#include "framework/graphics/IGraphics.h"
#include "framework/plug/IParam.h"
#include "ui/Theme.h"

namespace ozariui {

using namespace Theme;

std::string KnobValueText(int paramIdx, double plain) { return paramValueText(paramIdx, plain); }

OzariKnob::OzariKnob(int paramIdx, const char* caption, const KnobSlotSpec& spec, bool bipolar)
    : IKnobControlBase(spec.ControlRect(), paramIdx, EDirection::Vertical, kDefaultGearing),
      mSpec(spec),
      mBipolar(bipolar) {
  SetHideCursorOnDrag(true);
  IText entry(spec.valueSize, kCharcoal, kFontRegular);
  entry.mTextEntryFGColor = kCharcoal;  // caret and border with the text
  SetTextEntryStyle(entry, 8);
  const std::string text = caption ? caption : "";
  const auto space = text.find(' ');
  // Only the first space splits the caption: "LOW CUT FREQ" becomes "LOW" and "CUT FREQ". Each
  // line is cut to kMaxCaption bytes, and a caption without a space stays on one line, which Draw
  // recognises by an empty mLine2.
  if (spec.twoLineCaption && space != std::string::npos) {
    mLine1 = text.substr(0, std::min<size_t>(space, kMaxCaption));
    mLine2 = text.substr(space + 1, kMaxCaption);
  } else {
    mLine1 = text.substr(0, kMaxCaption);
  }
}

std::string OzariKnob::ValueText() const {
  const IParam* p = GetParam();
  return p ? KnobValueText(GetParamIdx(), p->Value()) : "";
}

IRECT OzariKnob::RightClickEntryRECT() const {
  const IGraphics* g = GetUI();
  return g ? g->ValueEntryRECTAround(*this, mRECT) : IRECT();
}

bool OzariKnob::SetMuted(bool muted) {
  // Returns whether the state changed and requests no redraw itself; that is left to the caller.
  if (muted == mMuted) return false;
  mMuted = muted;
  return true;
}

// A bipolar knob's arc grows from the parameter's default in either direction, others' from the
// low end. With a normalised default of 0.5 the arc starts at 0.5 * 270 - 135 = 0 degrees, the
// middle of the scale.
double OzariKnob::ArcStart() const {
  if (!mBipolar) return 0.0;
  const IParam* p = GetParam();
  return p ? p->GetDefault(true) : 0.0;
}

void OzariKnob::Draw(IGraphics& g) {
  const float cx = mSpec.cx, cy = mSpec.cy, r = mSpec.knobRadius, q = mSpec.ringRadius;
  const bool active = IsActive();
  const bool large = r > 34.f;
  const float va = static_cast<float>(GetValue() * 270.0 - 135.0);
  const float sa = static_cast<float>(ArcStart() * 270.0 - 135.0);

  // Caption.
  const IColor captionColour = mMuted ? kOlive : active ? kEmber : kLichen;
  const float capX = mSpec.captionRect.MW(), capY = mSpec.captionRect.MH();
  if (!mLine2.empty()) {
    DrawTracked(g, mLine1.c_str(), capX, capY - (mSpec.captionSize + 2.f), mSpec.captionSize,
                captionColour, mSpec.captionSpacing, kAlignCentre, kFontBold);
    DrawTracked(g, mLine2.c_str(), capX, capY, mSpec.captionSize, captionColour,
                mSpec.captionSpacing, kAlignCentre, kFontBold);
  } else {
    DrawTracked(g, mLine1.c_str(), capX, capY, mSpec.captionSize, captionColour,
                mSpec.captionSpacing, kAlignCentre, kFontBold);
  }

  // Scale ticks.
  const IColor major = kLichen.WithAlpha(178), minor = kOlive.WithAlpha(140);
  // Twenty-five ticks 11.25 degrees apart span exactly 24 * 11.25 = 270 degrees. Every sixth is a
  // longer major tick, so the majors lie 67.5 degrees apart and mark both ends.
  for (int i = 0; i <= 24; ++i) {
    const float angle = static_cast<float>(i) * 11.25f - 135.f;
    if (i % 6 == 0)
      g.DrawRadialLine(major, cx, cy, angle, q + 3.2f, q + 6.1f, nullptr, 1.1f);
    else
      g.DrawRadialLine(minor, cx, cy, angle, q + 3.2f, q + 4.8f, nullptr, 0.7f);
  }

  // Track and value arc.
  const float trackWidth = large ? 4.2f : 3.f;
  g.DrawArc(kSand, cx, cy, q, -135.f, 135.f, nullptr, trackWidth);
  // A bipolar value below its default puts va before sa, so the ends are sorted before drawing.
  // Arcs of 0.6 degrees or less, about 0.2% of the range, are left out, so a knob at its start
  // shows a bare track.
  const float a1 = std::min(sa, va), a2 = std::max(sa, va);
  if (a2 - a1 > 0.6f) {
    const IColor arc = mMuted ? MixColour(kEmber, kCharcoal, 0.45) : active ? kEmberBright : kEmber;
    g.DrawArc(arc, cx, cy, q, a1, a2, nullptr, trackWidth);
  }

  // Shadow, rim and body.
  g.FillCircle(IColor(95, 0, 0, 0), cx, cy + 2.f, r + 2.f);
  g.FillCircle(kNight, cx, cy, r + 1.f);
  const IRECT square(cx - r, cy - r, cx + r, cy + r);
  g.PathClear();
  g.PathCircle(cx, cy, r);
  g.PathFill(MakeVerticalGradient(square, {{MixColour(kSlate, kIvory, 0.15), 0.f},
                                           {MixColour(kSlate, kInk, 0.25), 1.f}}));

  // Knurl.
  const IColor knurlLight = kMoss.WithAlpha(178), knurlDark = kNight.WithAlpha(204);
  for (int i = 0; i < 48; ++i)
    g.DrawRadialLine(i % 2 == 0 ? knurlLight : knurlDark, cx, cy, static_cast<float>(i) * 7.5f,
                     r - 3.8f, r - 0.6f, nullptr, 0.8f);

  // Cap with its edge and highlight.
  const float capR = r - 4.7f;
  g.PathClear();
  g.PathCircle(cx, cy, capR);
  // The gradient still spans the whole knob's square, not the smaller cap, so the cap shows only
  // the middle part of the ramp.
  g.PathFill(MakeVerticalGradient(square, {{MixColour(kSlate, kIvory, active ? 0.09 : 0.055), 0.f},
                                           {MixColour(kSlate, kCharcoal, 0.2), 1.f}}));
  g.DrawCircle(kNight.WithAlpha(165), cx, cy, capR, nullptr, 0.8f);
  g.DrawArc(kIvory.WithAlpha(35), cx, cy, r - 5.4f, -145.f, 5.f, nullptr, 0.8f);

  // Pointer and centre dot.
  g.DrawRadialLine(mMuted ? kStone : kIvory, cx, cy, va, r * 0.3f, r - 7.f, nullptr,
                   large ? 2.6f : 2.1f);
  g.FillCircle(active ? kEmberBright : kEmber, cx, cy, large ? 2.f : 1.35f);

  // Value text.
  const std::string value = ValueText();
  if (!value.empty()) {
    const IColor colour = (mMouseIsOver && mOverValueText) ? kEmberBright
                          : mMuted                         ? kOlive
                                                           : kCharcoal;
    g.DrawText(IText(mSpec.valueSize, colour, kFontRegular, EAlign::Center, EVAlign::Middle),
               value.c_str(), mSpec.valueRect);
  }
}

void OzariKnob::OnMouseOver(float x, float y, const IMouseMod& mod) {
  const bool over = mSpec.valueRect.Contains(x, y);
  if (over != mOverValueText) {
    mOverValueText = over;
    SetDirty(false);
  }
  IKnobControlBase::OnMouseOver(x, y, mod);
}

void OzariKnob::OnMouseOut() {
  mOverValueText = false;
  IKnobControlBase::OnMouseOut();
}

void OzariKnob::OnMouseDown(float x, float y, const IMouseMod& mod) {
  mPressX = x;
  mPressY = y;
  // A right press opens its own text box; only a left press on the value text waits to
  // see whether it becomes a click.
  mPressInValueText = !mod.R && mSpec.valueRect.Contains(x, y);
  mDragStarted = false;
  IKnobControlBase::OnMouseDown(x, y, mod);
}

// On the value text, movement is swallowed until the horizontal and vertical distances from the
// press add up to kValueTextDeadZone: 2 + 1 is still a click, 3 + 1 starts a drag. Once started,
// the drag stays one even if the pointer returns to the press point, so the release cannot open
// the text box. A press elsewhere drags from the first movement.
void OzariKnob::OnMouseDrag(float x, float y, float dX, float dY, const IMouseMod& mod) {
  if (mPressInValueText && !mDragStarted &&
      std::fabs(x - mPressX) + std::fabs(y - mPressY) < kValueTextDeadZone)
    return;
  mDragStarted = true;
  IKnobControlBase::OnMouseDrag(x, y, dX, dY, mod);
}

void OzariKnob::OnMouseUp(float x, float y, const IMouseMod& mod) {
  // The base handles the release before the text box opens, so its press is finished by the time a
  // value is typed.
  IKnobControlBase::OnMouseUp(x, y, mod);
  if (mPressInValueText && !mDragStarted) PromptUserInput(ValueEntryRECT());
  mPressInValueText = false;
}

void OzariKnob::OnMouseDblClick(float, float, const IMouseMod&) {
  // The begin and end calls bracket the reset so that the host sees one complete parameter
  // gesture.
  BeginInformHostOfParamChange();
  SetValueToDefault();
  EndInformHostOfParamChange();
}

}  // namespace ozariui
