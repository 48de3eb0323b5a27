/*
 * Handles the double click through the attached graphics context; without one it does nothing.
 */
#include "ui/OzariCornerResizer.h"

#include "framework/graphics/IGraphics.h"

namespace ozariui {

void OzariCornerResizer::OnMouseDblClick(float, float, const IMouseMod&) {
  if (IGraphics* g = GetUI())
    g->Resize(static_cast<int>(g->WidthLayout()), static_cast<int>(g->HeightLayout()), 1.f);
}

}  // namespace ozariui
