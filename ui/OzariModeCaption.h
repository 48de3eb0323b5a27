#pragma once
// The two-line heading that names the current Mode's character and its two knobs.

#include "framework/graphics/IControl.h"

namespace ozariui {

struct ModeCaptionTexts {
  const char* title;
  const char* subtitle;
};

inline constexpr ModeCaptionTexts kModeCaptions[3] = {
    {"SOFT, EVOLVING BLOOMS", "BLOOM / emergence     DRIFT / movement"},
    {"DENSE, RADIANT SPACE", "RADIANCE / warmth     DEFINITION / early reflections"},
    {"CAPTURE. FEED. RESHAPE.", "ORBIT / movement     FREEZE / hold atmosphere"},
};

class OzariModeCaption : public IControl {
 public:
  static constexpr IRECT kBounds{390.f, 451.f, 970.f, 511.f};

  // Display only: bound to the Mode parameter, takes no mouse.
  explicit OzariModeCaption(int modeParamIdx, const IRECT& bounds = kBounds);

  void Draw(IGraphics& g) override;
  // The Mode the normalised value stands for (0..2, halves rounded away from zero).
  int Mode() const;
};

}  // namespace ozariui
