#pragma once
// The rounded body the on/off switches share: ember gradient when on, iron when off.

#include "framework/graphics/IGraphicsTypes.h"

class IGraphics;

namespace ozariui {

struct SwitchBodyColours {
  IColor top, bottom, border;
};

SwitchBodyColours SwitchBodyColoursFor(bool on, bool hovered);

// Fills the body (corner radius 3) with its vertical gradient and draws its 1-unit border.
void DrawSwitchBody(IGraphics& g, const IRECT& body, bool on, bool hovered);

}  // namespace ozariui
