#pragma once
// Static artwork drawn once per size and scale: the layer is rebuilt only when the framework
// has invalidated it (first draw, resize, scale change), so it is never an enlarged bitmap.

#include <utility>

#include "framework/graphics/IGraphics.h"

namespace ozariui {

// Draws the owner's cached layer over its rectangle, first redrawing it with draw(g) when it
// is missing or no longer valid.
template <typename DrawFn>
void DrawCachedLayer(IGraphics& g, IControl& owner, ILayerPtr& layer, DrawFn&& draw) {
  if (!g.CheckLayer(layer)) {
    g.StartLayer(&owner, owner.GetRECT());
    std::forward<DrawFn>(draw)(g);
    layer = g.EndLayer();
  }
  g.DrawLayer(layer);
}

}  // namespace ozariui
