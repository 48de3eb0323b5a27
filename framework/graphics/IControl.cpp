/*
 * Keeps each control's values as normalised slots and moves them to and from the plug-in. A user
 * edit stores with SetValue, then SetDirty(true) sends the slot through SendValueToDelegate and
 * runs the action; a value from the plug-in takes SetValueFromDelegate, which redraws but sends
 * nothing back. Calls that need the graphics or a parameter do nothing until the control is
 * attached. The knob base and the corner resizer build their dragging on these pieces.
 */
#include "framework/graphics/IControl.h"

#include <algorithm>

#include "framework/graphics/IGraphics.h"
#include "framework/plug/IParam.h"
#include "framework/plug/IPluginBase.h"

IControl::IControl(const IRECT& bounds, int paramIdx, IActionFunction action)
    : IControl(bounds, std::vector<int>{paramIdx}, std::move(action)) {}

IControl::IControl(const IRECT& bounds, const std::vector<int>& params, IActionFunction action)
    : mRECT(bounds), mTargetRECT(bounds), mAction(std::move(action)) {
  // Values start at 0 because parameters can't be read before the control is attached;
  // EditorSession's tick brings them up to date later.
  for (int p : params) mVals.push_back({p, 0.0});
  // An empty list still gets one unbound slot, so slot 0 exists for the default arguments.
  if (mVals.empty()) mVals.push_back({});
}

bool IControl::IsDirty() { return mDirty; }

void IControl::SetRECT(const IRECT& r) {
  // The old rectangle must be queued before it is overwritten on the next line. The mouse target
  // is not moved here; SetTargetAndDrawRECTs moves both.
  if (mGraphics && r != mRECT) mGraphics->mPendingRects.push_back(mRECT);
  mRECT = r;
  mDirty = true;
}

void IControl::SetDirty(bool triggerAction, int valIdx) {
  mDirty = true;
  if (!triggerAction) return;
  if (valIdx < 0) {
    for (int i = 0; i < NVals(); ++i) SendValueToDelegate(i);
  } else {
    SendValueToDelegate(valIdx);
  }
  // Runs once per call, after the values have gone out, and also for a control with no bound
  // parameter.
  if (mAction) mAction(this);
}

int IControl::GetParamIdx(int valIdx) const {
  if (valIdx < 0 || valIdx >= NVals()) return kNoParameter;
  return mVals[valIdx].paramIdx;
}

void IControl::SetParamIdx(int paramIdx, int valIdx) {
  if (valIdx < 0 || valIdx >= NVals()) return;
  mVals[valIdx].paramIdx = paramIdx;
  // Takes over the new parameter's value at once; before attachment GetParam is null and the old
  // value stays.
  if (const IParam* p = GetParam(valIdx)) mVals[valIdx].value = p->GetNormalized();
}

const IParam* IControl::GetParam(int valIdx) const {
  const int idx = GetParamIdx(valIdx);
  if (idx < 0 || !mGraphics) return nullptr;
  return mGraphics->GetDelegate().GetParam(idx);
}

double IControl::GetValue(int valIdx) const {
  if (valIdx < 0 || valIdx >= NVals()) return 0.0;
  return mVals[valIdx].value;
}

// Does not mark the control dirty, so callers that want a redraw follow it with SetDirty.
void IControl::SetValue(double normalized, int valIdx) {
  if (valIdx < 0 || valIdx >= NVals()) return;
  // NaN becomes 0 rather than poisoning the control.
  mVals[valIdx].value = normalized > 0.0 ? std::min(normalized, 1.0) : 0.0;
}

void IControl::SetValueFromDelegate(double normalizedValue, int valIdx) {
  if (valIdx < 0 || valIdx >= NVals()) return;
  // The comparison keeps an unchanged value from causing a redraw, and SetDirty(false) keeps a
  // host change from going back as a user edit.
  if (GetValue(valIdx) != normalizedValue) {
    SetValue(normalizedValue, valIdx);
    SetDirty(false);
  }
}

void IControl::SetValueToDefault(int valIdx) {
  const int first = valIdx < 0 ? 0 : valIdx;
  // With three slots, -1 covers 0 to 2, while 5 gives first 5 and last 2, so the loop does not
  // run. Slots without a parameter are skipped, and the action runs once for each slot reset.
  const int last = valIdx < 0 ? NVals() - 1 : std::min(valIdx, NVals() - 1);
  for (int i = first; i <= last; ++i) {
    if (const IParam* p = GetParam(i)) {
      SetValue(p->GetDefault(true), i);
      SetDirty(true, i);
    }
  }
}

void IControl::Hide(bool hide) {
  if (mHide == hide) return;
  mHide = hide;
  mDirty = true;
  if (hide && mGraphics) mGraphics->ControlRemoved(this);
}

void IControl::SetDisabled(bool disabled) {
  if (mDisabled == disabled) return;
  mDisabled = disabled;
  mDirty = true;
}

void IControl::OnMouseDown(float, float, const IMouseMod& mod) {
  // A right click on a bound control opens the value entry, centred on the control and
  // sized for the parameter's texts.
  if (mod.R && GetParam() && mGraphics)
    PromptUserInput(mGraphics->ValueEntryRECTAround(*this, mRECT));
}

void IControl::OnMouseDblClick(float, float, const IMouseMod&) {
  // All gestures open before the first value is sent and close after the last, so every value
  // falls inside its own parameter's gesture.
  for (int i = 0; i < NVals(); ++i) BeginInformHostOfParamChange(i);
  SetValueToDefault(-1);
  for (int i = 0; i < NVals(); ++i) EndInformHostOfParamChange(i);
}

void IControl::OnMouseOver(float, float, const IMouseMod&) {
  // Only the change of state asks for a redraw; further moves over the control cost nothing.
  if (!mMouseIsOver) {
    mMouseIsOver = true;
    SetDirty(false);
  }
}

void IControl::OnMouseOut() {
  if (mMouseIsOver) {
    mMouseIsOver = false;
    SetDirty(false);
  }
}

void IControl::PromptUserInput(const IRECT& bounds, int valIdx) {
  if (mGraphics) mGraphics->PromptUserInput(*this, bounds, valIdx);
}

void IControl::OnTextEntryCompletion(const char* text, int valIdx) {
  const IParam* p = GetParam(valIdx);
  double plain = 0.0;
  // Read as a host's typed text is: the plug-in's own reading where it gives one.
  if (!p || !text || !p->HostTextToValue(text, plain)) return;
  // The typed number is constrained in plain units first, then normalised.
  OnValueEntered(p->ToNormalized(p->Constrain(plain)), valIdx);
}

void IControl::OnValueEntered(double normalized, int valIdx) {
  // The gesture opens and closes even when the value is unchanged; only the sending is skipped.
  BeginInformHostOfParamChange(valIdx);
  if (normalized != GetValue(valIdx)) {
    SetValue(normalized, valIdx);
    SetDirty(true, valIdx);
  }
  EndInformHostOfParamChange(valIdx);
}

IPluginBase* IControl::GetDelegate() const {
  return mGraphics ? &mGraphics->GetDelegate() : nullptr;
}

void IControl::BeginInformHostOfParamChange(int valIdx) {
  const int idx = GetParamIdx(valIdx);
  if (idx < 0 || !mGraphics) return;
  // The graphics hear of the gesture before the plug-in does, and in EndInformHostOfParamChange
  // after it, so their bracket encloses the plug-in's.
  mGraphics->ControlGestureChanged(idx, true);
  mGraphics->GetDelegate().BeginInformHostOfParamChange(idx);
}

void IControl::EndInformHostOfParamChange(int valIdx) {
  const int idx = GetParamIdx(valIdx);
  if (idx < 0 || !mGraphics) return;
  mGraphics->GetDelegate().EndInformHostOfParamChange(idx);
  mGraphics->ControlGestureChanged(idx, false);
}

void IControl::SendValueToDelegate(int valIdx) {
  const int idx = GetParamIdx(valIdx);
  // The GetParam test also stops an index for which the plug-in returns no parameter.
  if (idx >= 0 && mGraphics && GetParam(valIdx)) {
    mGraphics->BeforeValueFromControl(idx);
    mGraphics->GetDelegate().SendParameterValueFromUI(idx, GetValue(valIdx));
  }
}

// ---------------------------------------------------------------------------------------

IKnobControlBase::IKnobControlBase(const IRECT& bounds, int paramIdx, EDirection direction,
                                   double gearing)
    : IControl(bounds, paramIdx), mDirection(direction), mGearing(gearing) {}

// With a target 100 units high and gearing 4, dragging up 40 gives -40 / -100 / 4 = 0.1. A gearing
// of zero or less, or a target without extent, gives 0 instead of a division by zero.
double IKnobControlBase::DragDelta(float dX, float dY, double gearing) const {
  if (gearing <= 0.0) return 0.0;
  if (mDirection == EDirection::Vertical) {
    const double span = mTargetRECT.T - mTargetRECT.B;  // negative: up raises
    return span != 0.0 ? dY / span / gearing : 0.0;
  }
  const double span = mTargetRECT.R - mTargetRECT.L;
  return span != 0.0 ? dX / span / gearing : 0.0;
}

void IKnobControlBase::OnMouseDown(float x, float y, const IMouseMod& mod) {
  mMouseDown = true;
  // The drag starts from the value shown at the press; later steps add to this running total.
  mMouseDragValue = GetValue();
  if (mHideCursorOnDrag && GetUI()) GetUI()->HideMouseCursor(true, true);
  IControl::OnMouseDown(x, y, mod);
}

void IKnobControlBase::OnMouseUp(float, float, const IMouseMod&) {
  if (mHideCursorOnDrag && GetUI()) GetUI()->HideMouseCursor(false);
  mMouseDown = false;
  SetDirty(false);
}

void IKnobControlBase::OnMouseDrag(float, float, float dX, float dY, const IMouseMod& mod) {
  // The total is clamped at every step, so overshoot is not saved up: 0.95 plus 0.1 stops at 1.0,
  // and a step of -0.1 then gives 0.9 at once. It is kept apart from the slot, so a slot value
  // altered between steps does not disturb the drag.
  mMouseDragValue = std::clamp(mMouseDragValue + DragDelta(dX, dY, GearingFor(mod)), 0.0, 1.0);
  SetValue(mMouseDragValue);
  SetDirty(true);
}

void IKnobControlBase::OnMouseWheel(float, float, const IMouseMod& mod, float d) {
  const double step = IsFineControl(mod) ? 0.001 : 0.01;
  // Each wheel event is a complete gesture of its own. One unit of d moves the value by 0.01, or
  // 0.001 in fine control, and SetValue clamps the sum.
  BeginInformHostOfParamChange();
  SetValue(GetValue() + d * step);
  SetDirty(true);
  EndInformHostOfParamChange();
}

// ---------------------------------------------------------------------------------------

void IPanelControl::Draw(IGraphics& g) { g.FillRect(mPattern, mRECT); }

// ---------------------------------------------------------------------------------------

ICornerResizerControl::ICornerResizerControl(const IRECT& graphicsBounds, float size,
                                             const IColor& color, const IColor& mouseOverColor,
                                             const IColor& dragColor)
    : IControl(IRECT(graphicsBounds.R - size, graphicsBounds.B - size, graphicsBounds.R,
                     graphicsBounds.B)),
      mSize(size),
      mColor(color),
      mMouseOverColor(mouseOverColor),
      mDragColor(dragColor),
      mInitialW(graphicsBounds.W()),
      mInitialH(graphicsBounds.H()) {}

void ICornerResizerControl::Draw(IGraphics& g) {
  const IColor& c = mDragging ? mDragColor : (mMouseIsOver ? mMouseOverColor : mColor);
  g.FillTriangle(c, mRECT.L, mRECT.B, mRECT.R, mRECT.T, mRECT.R, mRECT.B);
}

// With a side of 20, a point 5 right and 5 down from the square's corner sums to 10 and misses; 15
// right and 10 down sums to 25 and hits.
bool ICornerResizerControl::IsHit(float x, float y) const {
  // The lower-right triangle of the square.
  return mRECT.Contains(x, y) && (x - mRECT.L) + (y - mRECT.T) >= mSize;
}

void ICornerResizerControl::OnMouseDown(float x, float y, const IMouseMod&) {
  IGraphics* g = GetUI();
  if (!g) return;
  mDragging = true;
  g->UpdateWorkArea();
  mStartScale = g->GetDrawScale();
  // Stored in pixels because layout coordinates of a still pointer change as the drag alters the
  // scale.
  mStartPxX = x * mStartScale;
  mStartPxY = y * mStartScale;
  SetDirty(false);
}

void ICornerResizerControl::OnMouseUp(float, float, const IMouseMod&) {
  mDragging = false;
  SetDirty(false);
}

void ICornerResizerControl::OnMouseDrag(float x, float y, float, float, const IMouseMod&) {
  IGraphics* g = GetUI();
  // The start position is a divisor below, so zero or negative values end the drag step here.
  if (!g || !mDragging || mStartPxX <= 0.f || mStartPxY <= 0.f) return;
  // Pixel position now, from layout units at the current scale.
  const float s = g->GetDrawScale();
  // The axis that grew more decides. From a start of (800, 600) at scale 1, a pointer at pixel
  // (880, 630) gives 1.1 and 1.05, so the scale becomes 1.1. At that scale the same pointer reads
  // 800 layout units, 800 * 1.1 is 880 again, and the ratio holds steady.
  const float ratio = std::max(x * s / mStartPxX, y * s / mStartPxY);
  const float scale = std::clamp(mStartScale * ratio, g->GetMinScale(), g->GetMaxScale());
  // Avoids a resize when the scale is unchanged, as when the drag goes on past a limit.
  if (scale != s)
    g->Resize(static_cast<int>(g->WidthLayout()), static_cast<int>(g->HeightLayout()), scale);
}

void ICornerResizerControl::OnMouseDblClick(float, float, const IMouseMod&) {
  if (IGraphics* g = GetUI())
    g->Resize(static_cast<int>(mInitialW), static_cast<int>(mInitialH), 1.f);
}

void ICornerResizerControl::OnMouseOver(float x, float y, const IMouseMod& mod) {
  IControl::OnMouseOver(x, y, mod);
}

void ICornerResizerControl::OnMouseOut() { IControl::OnMouseOut(); }

void ICornerResizerControl::OnResize() {
  if (IGraphics* g = GetUI()) {
    const IRECT b = g->GetBounds();
    // Drawing and hit areas move together and the side keeps its layout size. The initial width
    // and height stay as they were, so a double click still returns to the size at creation.
    SetTargetAndDrawRECTs(IRECT(b.R - mSize, b.B - mSize, b.R, b.B));
  }
}
