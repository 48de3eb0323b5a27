#pragma once
// The rotary control of every continuous parameter: caption, 270-degree scale, value arc,
// knurled knob with pointer, and the value as text. Dragged vertically, reset by double
// click, stepped by the wheel (the knob base's steps); a click on the value text opens a
// text box.

#include <string>

#include "framework/graphics/IControl.h"
#include "ui/KnobSlotSpec.h"

namespace ozariui {

// The knob's value text for parameter paramIdx at a plain value (taken to the row's range
// and step first); "" for a parameter outside the table.
std::string KnobValueText(int paramIdx, double plain);

class OzariKnob : public IKnobControlBase {
 public:
  static constexpr int kMaxCaption = 23;
  static constexpr int kMaxValueText = 31;
  static constexpr float kValueTextDeadZone = 4.f;  // layout units of travel

  OzariKnob(int paramIdx, const char* caption, const KnobSlotSpec& spec, bool bipolar = false);

  void Draw(IGraphics& g) override;

  void OnMouseOver(float x, float y, const IMouseMod& mod) override;
  void OnMouseOut() override;
  void OnMouseDown(float x, float y, const IMouseMod& mod) override;
  void OnMouseDrag(float x, float y, float dX, float dY, const IMouseMod& mod) override;
  void OnMouseUp(float x, float y, const IMouseMod& mod) override;
  void OnMouseDblClick(float x, float y, const IMouseMod& mod) override;

  bool SetMuted(bool muted) override;
  bool IsMuted() const { return mMuted; }

  // The value text of the bound parameter's current value.
  std::string ValueText() const;
  const KnobSlotSpec& GetSpec() const { return mSpec; }
  const std::string& CaptionLine1() const { return mLine1; }
  const std::string& CaptionLine2() const { return mLine2; }
  // Where a left click opens the value entry.
  IRECT ValueEntryRECT() const { return mSpec.valueRect.GetPadded(-6.f, -2.f, 6.f, 2.f); }
  // Where a right click opens the text box: centred on the control, as wide as the longest
  // value text at the entry's font (the framework's rule for a right click).
  IRECT RightClickEntryRECT() const;

 private:
  bool IsActive() const { return mMouseIsOver || mMouseDown; }
  // Normalised value where the value arc starts.
  double ArcStart() const;

  KnobSlotSpec mSpec;
  std::string mLine1, mLine2;
  bool mBipolar;
  bool mOverValueText = false;
  bool mPressInValueText = false;
  bool mDragStarted = false;
  float mPressX = 0.f, mPressY = 0.f;
  bool mMuted = false;
};

}  // namespace ozariui
