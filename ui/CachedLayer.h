#pragma once
// Static artwork drawn once per size and scale: the layer is rebuilt only when the framework
// has invalidated it (first draw, resize, scale change), so it is never an enlarged bitmap.

#include <utility>

#include "framework/graphics/IGraphics.h"

namespace ozariui {

// Draws the owner's cached layer over the rectangle r, first redrawing it with draw(g) when
// it is missing or no longer valid.
template <typename DrawFn>
void DrawCachedLayer(IGraphics& g, IControl& owner, const IRECT& r, ILayerPtr& layer,
                     DrawFn&& draw) {
  if (!g.CheckLayer(layer)) {
    g.StartLayer(&owner, r);
    std::forward<DrawFn>(draw)(g);
    layer = g.EndLayer();
  }
  g.DrawLayer(layer);
}

// The same over the owner's rectangle.
template <typename DrawFn>
void DrawCachedLayer(IGraphics& g, IControl& owner, ILayerPtr& layer, DrawFn&& draw) {
  DrawCachedLayer(g, owner, owner.GetRECT(), layer, std::forward<DrawFn>(draw));
}

}  // namespace ozariui
