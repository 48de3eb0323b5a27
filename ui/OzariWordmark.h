#pragma once
// The maker's mark and the product name in the header band.

#include "framework/graphics/IControl.h"

namespace ozariui {

class OzariWordmark : public IControl {
 public:
  static constexpr IRECT kBounds{20.f, 14.f, 977.f, 74.f};

  explicit OzariWordmark(const IRECT& bounds = kBounds);

  void Draw(IGraphics& g) override;
};

}  // namespace ozariui
