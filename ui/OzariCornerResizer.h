#pragma once
// The editor's corner resizer: dragging changes the draw scale (the layout stays); a double
// click returns to scale 1.0 at the editor's current layout size, so an open drawer stays
// open (the framework's resizer would go back to the size it was created with).

#include "framework/graphics/IControl.h"

namespace ozariui {

class OzariCornerResizer : public ICornerResizerControl {
 public:
  using ICornerResizerControl::ICornerResizerControl;
  void OnMouseDblClick(float x, float y, const IMouseMod& mod) override;
};

}  // namespace ozariui
