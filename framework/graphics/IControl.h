#pragma once
// Controls: a rectangle in layout units, optional parameter bindings with normalised
// values, state flags, event handlers and a Draw method. The graphics context owns every
// attached control and calls these on the UI thread.

#include <functional>
#include <string>
#include <vector>

#include "framework/graphics/IGraphicsTypes.h"
#include "framework/plug/IEditorGraphics.h"

class IGraphics;
class IControl;
class IParam;
class IPluginBase;

using IActionFunction = std::function<void(IControl*)>;

class IControl : public IEditorControl {
 public:
  // One value slot bound to paramIdx (kNoParameter for none).
  explicit IControl(const IRECT& bounds, int paramIdx = kNoParameter,
                    IActionFunction action = nullptr);
  // Several value slots, one parameter index each.
  IControl(const IRECT& bounds, const std::vector<int>& params, IActionFunction action = nullptr);
  ~IControl() override = default;
  IControl(const IControl&) = delete;
  IControl& operator=(const IControl&) = delete;

  // ---- drawing
  virtual void Draw(IGraphics& g) = 0;
  // Asked once per frame for every visible control; the default reports the dirty flag.
  virtual bool IsDirty();
  // Marks the control for redraw. With triggerAction the value of slot valIdx (every bound
  // slot for -1) goes to the plug-in as a user edit, then the action function runs.
  void SetDirty(bool triggerAction = false, int valIdx = -1) override;
  void SetClean() { mDirty = false; }

  // ---- geometry (layout units)
  const IRECT& GetRECT() const { return mRECT; }
  // Moving a control also repaints the area it leaves.
  void SetRECT(const IRECT& r);
  // The area that takes the mouse; the drawing rectangle unless set apart.
  const IRECT& GetTargetRECT() const { return mTargetRECT; }
  void SetTargetRECT(const IRECT& r) { mTargetRECT = r; mDirty = true; }
  void SetTargetAndDrawRECTs(const IRECT& r) {
    SetRECT(r);
    mTargetRECT = r;
  }
  // Hit test in layout units; the default tests the target rectangle.
  virtual bool IsHit(float x, float y) const { return mTargetRECT.Contains(x, y); }

  // ---- values and parameters
  int NVals() const override { return static_cast<int>(mVals.size()); }
  int GetParamIdx(int valIdx = 0) const override;
  void SetParamIdx(int paramIdx, int valIdx = 0);
  // The bound parameter of a slot, or null (no binding, no graphics yet or out of range).
  const IParam* GetParam(int valIdx = 0) const;
  // Normalised value 0..1 of a slot (0 for a slot out of range).
  double GetValue(int valIdx = 0) const;
  // Clamped to 0..1; nothing is sent to the plug-in.
  void SetValue(double normalized, int valIdx = 0);
  void SetValueFromDelegate(double normalizedValue, int valIdx = 0) override;
  // Sets the slot (every slot for -1) to its parameter's default and sends it as an edit.
  virtual void SetValueToDefault(int valIdx = -1);

  // ---- identity and messages
  int GetTag() const override { return mTag; }
  void SetTag(int tag) { mTag = tag; }
  void OnMsgFromDelegate(int /*msgTag*/, int /*dataSize*/, const void* /*data*/) override {}

  // ---- state flags
  void Hide(bool hide) override;
  bool IsHidden() const override { return mHide; }
  // Disabled controls are drawn at 25 % opacity and take no mouse events.
  void SetDisabled(bool disabled);
  bool IsDisabled() const { return mDisabled; }
  void SetIgnoreMouse(bool ignore) { mIgnoreMouse = ignore; }
  bool GetIgnoreMouse() const { return mIgnoreMouse; }
  void SetTooltip(const char* text) { mTooltip = text ? text : ""; }
  const char* GetTooltip() const { return mTooltip.c_str(); }
  // A double click then arrives as a second OnMouseDown.
  void SetDblAsSingleClick(bool single) { mDblAsSingleClick = single; }
  bool GetMouseDblAsSingleClick() const { return mDblAsSingleClick; }
  bool GetMouseIsOver() const { return mMouseIsOver; }
  // Whether this control wants OnMouseOver/OnMouseOut calls (true by default).
  void SetWantsMouseOver(bool wants) { mWantsMouseOver = wants; }
  bool GetWantsMouseOver() const { return mWantsMouseOver; }

  void SetActionFunction(IActionFunction f) { mAction = std::move(f); }
  const IActionFunction& GetActionFunction() const { return mAction; }

  // ---- events; coordinates in layout units
  virtual void OnMouseDown(float x, float y, const IMouseMod& mod);
  virtual void OnMouseUp(float /*x*/, float /*y*/, const IMouseMod& /*mod*/) {}
  virtual void OnMouseDrag(float /*x*/, float /*y*/, float /*dX*/, float /*dY*/,
                           const IMouseMod& /*mod*/) {}
  // Default: every bound slot back to its default inside one edit gesture. Not called for
  // controls that take a double click as a single click (they get OnMouseDown).
  virtual void OnMouseDblClick(float x, float y, const IMouseMod& mod);
  virtual void OnMouseWheel(float /*x*/, float /*y*/, const IMouseMod& /*mod*/, float /*d*/) {}
  // Base hover handling: sets the mouse-over flag and requests a redraw.
  virtual void OnMouseOver(float x, float y, const IMouseMod& mod);
  // Base leave handling: clears the mouse-over flag and requests a redraw.
  virtual void OnMouseOut();

  // ---- value entry
  // Opens the framework's value entry for a slot in the rectangle: a menu of the display
  // texts for a parameter that has them, a text box otherwise.
  void PromptUserInput(const IRECT& bounds, int valIdx = 0);
  // Style and length limit (0: none) of the text box this control opens.
  void SetTextEntryStyle(const IText& text, int maxLength) {
    mTextEntryText = text;
    mTextEntryLength = maxLength;
  }
  const IText& GetTextEntryText() const { return mTextEntryText; }
  int GetTextEntryLength() const { return mTextEntryLength; }
  // The text committed with Enter. The default parses it in the parameter's plain units
  // and, when that succeeds, passes the normalised value to OnValueEntered; unparsable
  // text changes nothing.
  virtual void OnTextEntryCompletion(const char* text, int valIdx);
  // A value chosen in the menu or typed in the text box. The default, when the value
  // differs, sets it and sends it as one edit gesture.
  virtual void OnValueEntered(double normalized, int valIdx);

  // ---- lifetime hooks
  virtual void OnAttached() {}
  // The editor changed size or draw scale (layers are invalid by then).
  virtual void OnResize() {}

  // ---- context
  IGraphics* GetUI() const { return mGraphics; }
  // The plug-in, for edit gestures; null before the control is attached.
  IPluginBase* GetDelegate() const;
  // Edit gestures on the slot's parameter (nothing for an unbound slot).
  void BeginInformHostOfParamChange(int valIdx = 0);
  void EndInformHostOfParamChange(int valIdx = 0);
  // Sends the slot's current value to the plug-in as an edit, without redrawing.
  void SendValueToDelegate(int valIdx = 0);

 protected:
  // Called by IGraphics when the control is attached.
  friend class IGraphics;
  void SetGraphics(IGraphics* g) { mGraphics = g; }

  struct ValSlot {
    int paramIdx = kNoParameter;
    double value = 0.0;
  };
  std::vector<ValSlot> mVals;
  IRECT mRECT, mTargetRECT;
  int mTag = kNoTag;
  bool mDirty = true;
  bool mHide = false;
  bool mDisabled = false;
  bool mIgnoreMouse = false;
  bool mDblAsSingleClick = false;
  bool mMouseIsOver = false;
  bool mWantsMouseOver = true;
  std::string mTooltip;
  IActionFunction mAction;
  IText mTextEntryText;
  int mTextEntryLength = 0;

 private:
  IGraphics* mGraphics = nullptr;
};

// ---------------------------------------------------------------------------------------
// Rotary/linear drag base: turns vertical (or horizontal) drags into value changes.
class IKnobControlBase : public IControl {
 public:
  enum class EDirection { Vertical, Horizontal };
  static constexpr double kDefaultGearing = 4.0;

  IKnobControlBase(const IRECT& bounds, int paramIdx = kNoParameter,
                   EDirection direction = EDirection::Vertical, double gearing = kDefaultGearing);

  void SetGearing(double gearing) { mGearing = gearing; }
  double GetGearing() const { return mGearing; }
  void SetDirection(EDirection d) { mDirection = d; }
  // Hide the cursor during a drag and put it back where the press happened afterwards.
  void SetHideCursorOnDrag(bool hide) { mHideCursorOnDrag = hide; }
  // Shift or Ctrl: fine control.
  static bool IsFineControl(const IMouseMod& mod) { return mod.S || mod.C; }
  // Gearing in effect for the modifiers (ten times finer in fine control).
  double GearingFor(const IMouseMod& mod) const { return IsFineControl(mod) ? mGearing * 10.0 : mGearing; }
  // The value change one drag step of (dX, dY) makes: one full sweep takes `gearing`
  // target-rectangle heights (or widths) of travel; up and right raise the value.
  double DragDelta(float dX, float dY, double gearing) const;

  void OnMouseDown(float x, float y, const IMouseMod& mod) override;
  void OnMouseUp(float x, float y, const IMouseMod& mod) override;
  void OnMouseDrag(float x, float y, float dX, float dY, const IMouseMod& mod) override;
  void OnMouseWheel(float x, float y, const IMouseMod& mod, float d) override;

  bool IsMouseDown() const { return mMouseDown; }

 protected:
  EDirection mDirection;
  double mGearing;
  bool mHideCursorOnDrag = true;
  bool mMouseDown = false;
  double mMouseDragValue = 0.0;
};

// ---------------------------------------------------------------------------------------
// A filled rectangle (background panels).
class IPanelControl : public IControl {
 public:
  IPanelControl(const IRECT& bounds, const IPattern& pattern)
      : IControl(bounds), mPattern(pattern) {
    SetIgnoreMouse(true);
  }
  void Draw(IGraphics& g) override;
  void SetPattern(const IPattern& p) { mPattern = p; SetDirty(false); }

 private:
  IPattern mPattern;
};

// ---------------------------------------------------------------------------------------
// The corner resizer: a triangle in the bottom-right corner whose drag changes the draw
// scale (the layout stays) within the graphics' scale limits. IGraphics holds it apart
// from the control list, draws it last and offers it the mouse first.
class ICornerResizerControl : public IControl {
 public:
  // graphicsBounds: the editor's rectangle (0, 0, width, height); size: the triangle's side.
  ICornerResizerControl(const IRECT& graphicsBounds, float size,
                        const IColor& color = IColor(120, 163, 169, 178),
                        const IColor& mouseOverColor = COLOR_BLACK,
                        const IColor& dragColor = COLOR_BLACK);

  void Draw(IGraphics& g) override;
  bool IsHit(float x, float y) const override;
  void OnMouseDown(float x, float y, const IMouseMod& mod) override;
  void OnMouseUp(float x, float y, const IMouseMod& mod) override;
  void OnMouseDrag(float x, float y, float dX, float dY, const IMouseMod& mod) override;
  // Default: back to the size the resizer was created with, at draw scale 1.
  void OnMouseDblClick(float x, float y, const IMouseMod& mod) override;
  void OnMouseOver(float x, float y, const IMouseMod& mod) override;
  void OnMouseOut() override;
  // Follows the editor's new size.
  void OnResize() override;

  bool IsDragging() const { return mDragging; }
  float GetSize() const { return mSize; }

 protected:
  float mSize;
  IColor mColor, mMouseOverColor, mDragColor;
  float mInitialW, mInitialH;
  bool mDragging = false;
  // Drag start: pointer in pixels and the draw scale then.
  float mStartPxX = 0.f, mStartPxY = 0.f, mStartScale = 1.f;
};
