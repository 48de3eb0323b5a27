#pragma once
// The 16-line late reverberation network inside every mode voice: the shared feedback
// network with a short allpass in every line and a 16-point Hadamard feedback matrix.

#include "engine/FeedbackNetwork.h"

struct LateNetworkTraits {
  static constexpr int kLines = 16;
  static constexpr bool kHasAllpasses = true;
  // Output-side polarity per line, scaled so the 16-point Hadamard is orthonormal.
  static constexpr float kSigns[16] = {-0.25f, 0.25f,  -0.25f, 0.25f,  -0.25f, -0.25f,
                                       -0.25f, -0.25f, -0.25f, -0.25f, -0.25f, -0.25f,
                                       0.25f,  -0.25f, 0.25f,  -0.25f};
  // 16.08 ms .. 74.23 ms, spread so that no two lines share a low common multiple.
  static void baseDelaysSeconds(double out[16]);

  static constexpr double kInitialDelayScale = 1.0;
  static constexpr double kInitialDecaySeconds = 1.8;
  static constexpr double kInitialDampRefSeconds = 0.75;
  static constexpr double kInitialDampFloor = 0.28;
  static constexpr double kInitialBassMultiplier = 1.3;
  static constexpr double kInitialDepthMs = 0.35;
  static constexpr double kInitialRateHz = 0.5;
};

extern template class FeedbackNetwork<LateNetworkTraits>;

class LateNetwork : public FeedbackNetwork<LateNetworkTraits> {};
