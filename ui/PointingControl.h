#pragma once
// A control that shows the pointing hand while hovered and redraws on hover changes: the
// shared hover behaviour of the switches and the drawer button.

#include "framework/graphics/IControl.h"
#include "framework/graphics/IGraphics.h"

namespace ozariui {

class PointingControl : public IControl {
 public:
  using IControl::IControl;

  void OnMouseOver(float x, float y, const IMouseMod& mod) override {
    if (IGraphics* g = GetUI()) g->SetMouseCursor(ECursor::Hand);
    IControl::OnMouseOver(x, y, mod);
  }
  void OnMouseOut() override {
    if (IGraphics* g = GetUI()) g->SetMouseCursor(ECursor::Arrow);
    IControl::OnMouseOut();
  }
};

}  // namespace ozariui
