#pragma once
// The drawer's background: the bone-to-ivory ramp with grain, an outline and the four
// section headings, all drawn once into a cached layer.

#include "framework/graphics/IControl.h"
#include "framework/graphics/IGraphics.h"

namespace ozariui {

struct DrawerHeading {
  const char* caption;
  float x0, x1;  // left end of the text and right end of its underline
};

inline constexpr DrawerHeading kDrawerHeadings[] = {
    {"EVOLUTION", 30.f, 362.f},
    {"SPACE", 386.f, 552.f},
    {"PERFORMANCE", 576.f, 825.f},
    {"ECLIPSE CAPTURE", 849.f, 968.f},
};

// Letter spacing of a heading of n characters and untracked width w in the column x0..x1:
// 0.6, or less (never below 0) when that would overrun the column.
float DrawerHeadingSpacing(float w, int n, float x0, float x1);

class OzariDrawerPanel : public IControl {
 public:
  static constexpr IRECT kBounds{0.f, 544.f, 1000.f, 760.f};
  static constexpr IRECT kPanel{12.f, 548.f, 988.f, 748.f};

  explicit OzariDrawerPanel(const IRECT& bounds = kBounds);

  void Draw(IGraphics& g) override;

 private:
  void DrawPanel(IGraphics& g);

  ILayerPtr mLayer;
};

}  // namespace ozariui
