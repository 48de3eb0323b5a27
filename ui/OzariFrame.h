#pragma once
// The main panel's static artwork: the bone-to-ivory ramp with grain, its outline, the dark
// header band and the dividing rules, drawn once per scale into a cached layer.

#include "framework/graphics/IControl.h"
#include "framework/graphics/IGraphics.h"

namespace ozariui {

class OzariFrame : public IControl {
 public:
  static constexpr IRECT kBounds{0.f, 0.f, 1000.f, 550.f};
  static constexpr IRECT kPanel{12.f, 12.f, 988.f, 538.f};
  static constexpr IRECT kHeader{13.f, 13.f, 987.f, 75.f};

  explicit OzariFrame(const IRECT& bounds = kBounds);

  void Draw(IGraphics& g) override;

 private:
  void DrawFrame(IGraphics& g);

  ILayerPtr mLayer;
};

}  // namespace ozariui
