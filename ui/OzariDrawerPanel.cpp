/*
 * Paints the drawer's static background through DrawCachedLayer, with DrawPanel as the painter,
 * and fits each section heading to its column by measuring it before it is drawn.
 */
#include "ui/OzariDrawerPanel.h"

#include <algorithm>
#include <cstring>

#include "ui/CachedLayer.h"
#include "ui/Theme.h"

namespace ozariui {

using namespace Theme;

float DrawerHeadingSpacing(float w, int n, float x0, float x1) {
  constexpr float kSpacing = 0.6f;
  // Only the n - 1 gaps between letters count, and n > 1 also keeps the division from dividing by
  // zero. For 15 letters 118 wide in the column 849..968, 14 * 0.6 + 118 = 126.4 exceeds 119, so
  // the spacing drops to 1 / 14, about 0.07.
  if (n > 1 && static_cast<float>(n - 1) * kSpacing + w > x1 - x0)
    return std::max(0.f, (x1 - x0 - w) / static_cast<float>(n - 1));
  return kSpacing;
}

OzariDrawerPanel::OzariDrawerPanel(const IRECT& bounds) : IControl(bounds) {
  SetIgnoreMouse(true);
}

void OzariDrawerPanel::Draw(IGraphics& g) {
  DrawCachedLayer(g, *this, mLayer, [this](IGraphics& lg) { DrawPanel(lg); });
}

void OzariDrawerPanel::DrawPanel(IGraphics& g) {
  g.FillRoundRect(MakeVerticalGradient(kPanel, {{kBone, 0.f}, {kIvory, 1.f}}), kPanel, 5.f);
  DrawGrain(g, IRECT(13.f, 549.f, 987.f, 747.f), 596813u, 105.f, 3);
  g.DrawRoundRect(kSand, kPanel, 5.f);
  g.DrawLine(kIvory, 17.f, 549.f, 983.f, 549.f);
  for (const DrawerHeading& h : kDrawerHeadings) {
    const float w = MeasureTracked(g, h.caption, 12.f, 0.f, kFontBold);
    const int n = static_cast<int>(std::strlen(h.caption));
    const float spacing = DrawerHeadingSpacing(w, n, h.x0, h.x1);
    DrawTracked(g, h.caption, h.x0, 566.f, 12.f, kLichen, spacing, kAlignLeft, kFontBold);
    g.DrawLine(kSand, h.x0, 578.f, h.x1, 578.f);
  }
}

}  // namespace ozariui
