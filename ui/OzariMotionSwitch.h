#pragma once
// The MOTION switch: flips a plug-in flag (no parameter) that lets the sun dial's clouds
// drift, then runs its action so the dial redraws.

#include <functional>

#include "ui/PointingControl.h"

namespace ozariui {

class OzariMotionSwitch : public PointingControl {
 public:
  static constexpr IRECT kBounds{30.f, 720.f, 200.f, 744.f};

  // flag: the plug-in's motion flag (not owned; may be null: the switch then shows off and
  // a click only runs the action).
  OzariMotionSwitch(bool* flag, std::function<void()> action, const IRECT& bounds = kBounds);

  void Draw(IGraphics& g) override;
  // A left click flips the flag; a right click is ignored.
  void OnMouseDown(float x, float y, const IMouseMod& mod) override;
  void OnMouseDblClick(float, float, const IMouseMod&) override {}

  bool IsOn() const { return mFlag && *mFlag; }
  IRECT BodyRECT() const {
    const float m = mRECT.MH();
    return IRECT(mRECT.L + 72.f, m - 9.f, mRECT.L + 118.f, m + 9.f);
  }

 private:
  bool* mFlag;
  std::function<void()> mOnFlip;
};

}  // namespace ozariui
